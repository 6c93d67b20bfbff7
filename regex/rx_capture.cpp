// The typed captures of rx: the text of a capture as a string, an integer or
// a floating-point number.

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "rx.h"
#include "rx_program.h"

static const char msg_string_small[] = "RX_STRING: buffer size too small";
static const char msg_int_size[] = "RX_INT: unsupported size";
static const char msg_int_failed[] = "RX_INT: capture failed";
static const char msg_float_size[] = "RX_FLOAT: unsupported size";
static const char msg_float_failed[] = "RX_FLOAT: capture failed";
static const char msg_unknown_type[] = "Unknown type, expected RX_(INT|FLOAT|STRING)";

// Reads a signed decimal integer of the given size from [p, end): leading white
// space, an optional sign and at least one digit, within the type's range.
static bool scan_int(const unsigned char *p, const unsigned char *end, int size, void *out) {
    while (p < end && isspace(*p)) p++;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    uint64_t max = (UINT64_C(1) << (8 * size - 1)) - 1 + (negative ? 1 : 0);
    uint64_t value = 0;
    const unsigned char *digits = p;
    for (; p < end && *p >= '0' && *p <= '9'; p++) {
        unsigned digit = *p - '0';
        if (value > (max - digit) / 10) return false;
        value = value * 10 + digit;
    }
    if (p == digits) return false;
    // Two's complement negation in unsigned arithmetic, then narrowed.
    uint64_t bits = negative ? 0 - value : value;
    switch (size) {
    case 1: {
        int8_t v = static_cast<int8_t>(bits);
        memcpy(out, &v, sizeof v);
        break;
    }
    case 2: {
        int16_t v = static_cast<int16_t>(bits);
        memcpy(out, &v, sizeof v);
        break;
    }
    case 4: {
        int32_t v = static_cast<int32_t>(bits);
        memcpy(out, &v, sizeof v);
        break;
    }
    default: {
        int64_t v = static_cast<int64_t>(bits);
        memcpy(out, &v, sizeof v);
        break;
    }
    }
    return true;
}

// Reads a floating-point number from [p, end) through a bounded copy. A number
// longer than the copy cannot be read whole and counts as a failure.
static bool scan_float(const unsigned char *p, const unsigned char *end, int size, void *out) {
    enum { copy_capacity = 128 };
    while (p < end && isspace(*p)) p++;
    size_t n = static_cast<size_t>(end - p);
    bool cut = n >= copy_capacity;
    if (cut) n = copy_capacity - 1;
    char copy[copy_capacity];
    memcpy(copy, p, n);
    copy[n] = 0;
    char *stop = nullptr;
    errno = 0;
    if (size == 4) {
        float v = strtof(copy, &stop);
        if (stop == copy || (errno == ERANGE && std::isinf(v))) return false;
        if (cut && stop == copy + n) return false;
        memcpy(out, &v, sizeof v);
    } else {
        double v = strtod(copy, &stop);
        if (stop == copy || (errno == ERANGE && std::isinf(v))) return false;
        if (cut && stop == copy + n) return false;
        memcpy(out, &v, sizeof v);
    }
    return true;
}

const char *rx_convert(const capture_span *span, int type, int size, void *dest) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(span->start);
    int n = span->len < 0 ? 0 : span->len;
    switch (type) {
    case RX_STRING:
        if (size <= n) return msg_string_small;
        if (n > 0) memcpy(dest, p, static_cast<size_t>(n));
        static_cast<char *>(dest)[n] = 0;
        return nullptr;
    case RX_INT:
        if (size != 1 && size != 2 && size != 4 && size != 8) return msg_int_size;
        return n > 0 && scan_int(p, p + n, size, dest) ? nullptr : msg_int_failed;
    case RX_FLOAT:
        if (size != 4 && size != 8) return msg_float_size;
        return n > 0 && scan_float(p, p + n, size, dest) ? nullptr : msg_float_failed;
    default:
        return msg_unknown_type;
    }
}
