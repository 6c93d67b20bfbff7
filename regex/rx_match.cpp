// The backtracking matcher of rx, and its entry point rx_match: compile, ask
// the start search where a match can begin, match there, convert the captures.
//
// match() runs instructions until an OP_END (a match) or the first instruction
// that fails. Alternatives, repetition bodies and continuations are nested runs
// that always start at a later instruction, so the nesting is bounded by the
// program's length, never by the subject's; the iterations of a repetition are
// a loop.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rx.h"
#include "rx_program.h"
#include "rx_start.h"

static const char msg_no_match[] = "No match";

// Whether the body of the repetition at pc is one instruction that takes
// exactly one byte; such a body runs in a tight loop.
static bool is_single_byte(const regex_program *r, int pc) {
    int body = pc + length_of(OP_STAR);
    return takes_one_byte(r, body) &&
           r->code[pc + 1] == length_of(OP_STAR) + length_of(r->code[body]) + length_of(OP_END);
}

// How many bytes from pos on the one-byte body at pc accepts in a row.
static int run_length(const regex_program *r, int pc, const unsigned char *s, int len, int pos) {
    int body = pc + length_of(OP_STAR);
    if (r->code[body] == OP_ANY) return len - pos;
    if (r->code[body] == OP_ANY_BUT && r->code[body + 2] == 1 && r->data[r->code[body + 1]] != 0) {
        const void *stop =
            memchr(s + pos, r->data[r->code[body + 1]], static_cast<size_t>(len - pos));
        return stop ? static_cast<int>(static_cast<const unsigned char *>(stop) - s) - pos
                    : len - pos;
    }
    int end = pos;
    while (end < len && accepts(r, body, s[end])) end++;
    return end - pos;
}

static const char *match(const regex_program *r, int pc, const unsigned char *s, int len, int *pos,
                         capture_span *caps);

static bool continuation_matches(const regex_program *r, int pc, const unsigned char *s, int len,
                                 int at) {
    return match(r, pc + r->code[pc + 1], s, len, &at, nullptr) == nullptr;
}

// Greedy iteration behind OP_STAR and OP_PLUS: iterates while the body matches
// and settles on the last iteration after which the continuation matched, or on
// the entry position. An iteration that does not move ends the loop, since
// every later one would stand at the same place.
//
// A body of one single-byte instruction takes a shortcut. Such a body matches
// at most once per byte and always moves by one, so the iterations end exactly
// where the run of accepted bytes ends, k bytes on, and iteration i stands at
// *pos + i. Iterating would try the continuation after each of them and keep
// the last success; trying from *pos + k back to *pos + 1 and stopping at the
// first success finds that same position. The continuation is run without the
// capture array, as during iteration, so nothing differs but the order of
// the tries.
static void loop_greedy(const regex_program *r, int pc, const unsigned char *s, int len, int *pos) {
    int chosen = *pos;
    if (is_single_byte(r, pc)) {
        for (int k = run_length(r, pc, s, len, *pos); k > 0; k--) {
            if (continuation_matches(r, pc, s, len, *pos + k)) {
                chosen = *pos + k;
                break;
            }
        }
        *pos = chosen;
        return;
    }
    for (;;) {
        int before = *pos;
        if (match(r, pc + length_of(OP_STAR), s, len, pos, nullptr) != nullptr || *pos == before)
            break;
        int noted = *pos;
        if (continuation_matches(r, pc, s, len, noted)) chosen = noted;
        *pos = noted;
    }
    *pos = chosen;
}

// Lazy iteration behind OP_STAR_LAZY and OP_PLUS_LAZY: runs the body, then
// stops at the first iteration after which the continuation matches; when
// none does, it ends after the last iteration of the body.
static void loop_non_greedy(const regex_program *r, int pc, const unsigned char *s, int len,
                            int *pos) {
    int chosen = *pos;
    for (;;) {
        int before = *pos;
        if (match(r, pc + length_of(OP_STAR), s, len, pos, nullptr) != nullptr) break;
        chosen = *pos;
        if (chosen == before || continuation_matches(r, pc, s, len, chosen)) break;
    }
    *pos = chosen;
}

// Runs the program from pc against s[*pos, len) until an OP_END (null, with
// *pos at the end of the match) or the first instruction that fails.
static const char *match(const regex_program *r, int pc, const unsigned char *s, int len, int *pos,
                         capture_span *caps) {
    for (;;) {
        RX_CHECK(pc < r->code_size);
        // clang-format off
        RX_CHECK(pc < (int) (sizeof(r->code) / sizeof(r->code[0])));
        // clang-format on
        int op = r->code[pc];
        switch (op) {
        case OP_END:
            return nullptr;
        case OP_BRANCH: {
            int saved = *pos;
            if (match(r, pc + length_of(OP_BRANCH), s, len, pos, caps) != nullptr) {
                *pos = saved;
                if (match(r, pc + r->code[pc + 1], s, len, pos, caps) != nullptr)
                    return msg_no_match;
            }
            pc += r->code[pc + 2];
            break;
        }
        case OP_EXACT: {
            int n = r->code[pc + 2];
            if (n > len - *pos || run_differs(r, pc, s + *pos) != 0) return msg_no_match;
            *pos += n;
            pc += length_of(OP_EXACT);
            break;
        }
        case OP_OPEN:
            if (caps) {
                caps[r->code[pc + 1]].start = reinterpret_cast<const char *>(s) + *pos;
                caps[r->code[pc + 1]].len = -1;
            }
            pc += length_of(OP_OPEN);
            break;
        case OP_CLOSE:
            if (caps) {
                capture_span *c = &caps[r->code[pc + 1]];
                c->len = static_cast<int32_t>(reinterpret_cast<const char *>(s) + *pos - c->start);
            }
            pc += length_of(OP_CLOSE);
            break;
        case OP_BOL:
            if (*pos != 0) return msg_no_match;
            pc += length_of(OP_BOL);
            break;
        case OP_EOL:
            if (*pos != len) return msg_no_match;
            pc += length_of(OP_EOL);
            break;
        case OP_PLUS:
        case OP_PLUS_LAZY:
            // The first iteration is the plus's own, with the capture array.
            if (match(r, pc + length_of(OP_PLUS), s, len, pos, caps) != nullptr)
                return msg_no_match;
            [[fallthrough]];
        case OP_STAR:
        case OP_STAR_LAZY:
            if (op == OP_STAR || op == OP_PLUS)
                loop_greedy(r, pc, s, len, pos);
            else
                loop_non_greedy(r, pc, s, len, pos);
            pc += r->code[pc + 1];
            break;
        case OP_OPTIONAL: {
            int saved = *pos;
            if (match(r, pc + length_of(OP_OPTIONAL), s, len, pos, caps) != nullptr) *pos = saved;
            pc += r->code[pc + 1];
            break;
        }
        default:
            // Every instruction that takes one byte, as the table says it
            // accepts it.
            if (op >= OP_COUNT || kind_of(op) != kind_byte) {
                printf("unknown cmd (%d) at %d\n", op, pc);
                rx_fail("op <= OP_DIGIT");
            }
            if (*pos >= len || !accepts(r, pc, s[*pos])) return msg_no_match;
            (*pos)++;
            pc += length_of(op);
            break;
        }
    }
}

const char *rx_run(const regex_program *r, int pc, const char *subject, int length, int *pos,
                   capture_span *caps) {
    return match(r, pc, reinterpret_cast<const unsigned char *>(subject), length, pos, caps);
}

// Tries the program at every position where a match can begin, from the
// first on, until it matches; returns null on a match or "No match".
static const char *search(const regex_program *r, const unsigned char *s, int len,
                          capture_span *caps) {
    start_search starts;
    start_search_begin(&starts, r, s, len);
    for (int at = next_start(&starts, 0); at < len; at = next_start(&starts, at + 1)) {
        // The matcher goes on after the start, which the search found to
        // hold, or runs it again from the first instruction.
        int pos = at;
        int pc = resume_after_start(&starts, at, caps, &pos);
        if (match(r, pc, s, len, &pos, caps) == nullptr) return nullptr;
    }
    return msg_no_match;
}

const char *rx_match(int options, const char *pattern, const char *subject, int length, ...) {
    regex_program r;
    const char *error = rx_compile(&r, options, pattern);
    if (error) return error;
    // A missing subject or a negative length is the empty subject, held as a
    // real string so that no null pointer reaches the byte loops or memchr.
    if (!subject || length < 0) {
        subject = "";
        length = 0;
    }
    // A program without error holds at most max_groups groups.
    RX_CHECK(r.capture_count < capture_capacity);

    capture_span caps[capture_capacity];
    for (int i = 0; i <= r.capture_count; i++) caps[i] = capture_span{subject, -1};

    const unsigned char *s = reinterpret_cast<const unsigned char *>(subject);
    const char *result = msg_no_match;
    if (r.anchored_at_start) {
        int pos = 0;
        result = match(&r, 0, s, length, &pos, caps);
    } else if (length > 0) {
        result = search(&r, s, length, caps);
    }
    if (result) return result;

    va_list args;
    va_start(args, length);
    for (int i = 1; i <= r.capture_count; i++) {
        int type = va_arg(args, int);
        int size = va_arg(args, int);
        void *dest = va_arg(args, void *);
        result = rx_convert(&caps[i], type, size, dest);
    }
    va_end(args);
    return result;
}
