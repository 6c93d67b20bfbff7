#include "template_rule.h"

#include <cstring>

static bool continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

size_t next_character(const char *s, bool *control) {
    const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
    unsigned char b = u[0];
    *control = false;
    if (b < 0x80) {
        *control = b < 0x20 || b == 0x7F;
        return 1;
    }
    // The length a lead byte announces, and the range its second byte must lie
    // in so that the sequence is neither overlong, a surrogate nor past U+10FFFF.
    size_t n = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    }
    // A NUL is no continuation byte, so nothing past the terminator is read.
    bool valid = n > 0 && u[1] >= low && u[1] <= high;
    for (size_t i = 2; valid && i < n; i++) valid = continuation(u[i]);
    if (!valid) {
        *control = b <= 0x9F; // a C1 byte on its own
        return 1;
    }
    if (n == 2) *control = b == 0xC2 && u[1] <= 0x9F;
    if (n == 3 && b == 0xE2) {
        *control = (u[1] == 0x80 && u[2] >= 0xAA && u[2] <= 0xAE) || // U+202A to U+202E
                   (u[1] == 0x81 && u[2] >= 0xA6 && u[2] <= 0xA9);   // U+2066 to U+2069
    }
    return n;
}

// Whether line begins with prefix, ASCII letters in any case.
static bool begins_with(const char *line, const char *prefix) {
    for (; *prefix; line++, prefix++) {
        char c = *line;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != *prefix) return false;
    }
    return true;
}

template_verdict check_template(const char *line, size_t *control_at) {
    const char *start = line;
    if (strncmp(line, "\xEF\xBB\xBF", 3) == 0) line += 3;
    for (const char *s = line; *s;) {
        bool control;
        size_t n = next_character(s, &control);
        if (control) {
            if (control_at) *control_at = static_cast<size_t>(s - start);
            return template_control;
        }
        s += n;
    }
    // The host is the template's own text: a placeholder there would let the
    // link choose where the address goes.
    const char *host = begins_with(line, "https://")  ? line + 8
                       : begins_with(line, "http://") ? line + 7
                                                      : nullptr;
    if (!host) return template_not_web;
    size_t n = strcspn(host, "/?#");
    if (n == 0 || memchr(host, '%', n)) return template_not_web;
    if (!strstr(line, "%RECI%") && !strstr(line, "%URL%")) return template_no_placeholder;
    return template_usable;
}
