// The backtracking matcher of rx and its entry point rx_match.
//
// match() runs instructions until an OP_END (a match) or the first instruction
// that fails. Alternatives, repetition bodies and continuations are nested runs
// that always start at a later instruction, so the nesting is bounded by the
// program's length, never by the subject's; the iterations of a repetition are
// a loop.

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rx.h"
#include "rx_program.h"

static const char msg_no_match[] = "No match";
static const char msg_string_small[] = "RX_STRING: buffer size too small";
static const char msg_int_size[] = "RX_INT: unsupported size";
static const char msg_int_failed[] = "RX_INT: capture failed";
static const char msg_float_size[] = "RX_FLOAT: unsupported size";
static const char msg_float_failed[] = "RX_FLOAT: capture failed";
static const char msg_unknown_type[] = "Unknown type, expected RX_(INT|FLOAT|STRING)";

void rx_fail(const char *condition) {
    fflush(stdout);
    fprintf(stderr, "rx: assertion failed: %s\n", condition);
    abort();
}

// tolower of the default locale, which the system never changes: only A to Z
// fold. Inline, since a literal run compares one byte at a time.
static inline int fold(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Compares n bytes without regard to ASCII letter case; 0 when they agree.
static int casecmp(const unsigned char *a, const unsigned char *b, int n) {
    for (int i = 0; i < n; i++) {
        if (a[i] == b[i] && a[i] != 0) continue;
        int d = fold(a[i]) - fold(b[i]);
        if (d != 0) return d;
        if (a[i] == 0) return 0;
    }
    return 0;
}

static bool class_has(int op, unsigned char c) {
    switch (op) {
    case OP_SPACE:
        return isspace(c) != 0;
    case OP_NON_SPACE:
        return isspace(c) == 0;
    case OP_DIGIT:
        return c >= '0' && c <= '9';
    default: // 0: the escaped NUL
        return c == 0;
    }
}

// Whether c is a member of the set at pc. Members are unsigned bytes; a zero
// byte introduces a pair that stands for a class (its opcode) or for NUL (0).
static bool set_has(const regex_program *r, int pc, unsigned char c) {
    const unsigned char *m = r->data + r->code[pc + 1];
    const unsigned char *end = m + r->code[pc + 2];
    for (; m < end; m++) {
        if (*m != 0) {
            if (*m == c) return true;
        } else if (m + 1 < end) {
            m++;
            if (class_has(*m, c)) return true;
        } else if (c == 0) {
            return true;
        }
    }
    return false;
}

// Whether the one-byte instruction at pc accepts c (see is_single_byte).
static bool accepts(const regex_program *r, int pc, unsigned char c) {
    switch (r->code[pc]) {
    case OP_ANY:
        return true;
    case OP_EXACT:
        if (r->options & RX_IGNORE_CASE) return fold(c) == fold(r->data[r->code[pc + 1]]);
        return c == r->data[r->code[pc + 1]];
    case OP_ANY_OF:
        return set_has(r, pc, c);
    case OP_ANY_BUT:
        return !set_has(r, pc, c);
    default:
        return class_has(r->code[pc], c);
    }
}

// The jump of a repetition whose body is one instruction of body_length
// bytes: past the repetition's own bytes, the body and its OP_END.
constexpr int single_body_jump(int body_length) {
    return repeat_length + body_length + one_byte_length;
}

// Whether the body of the repetition at pc is one instruction that consumes
// exactly one byte; such a body runs in a tight loop.
static bool is_single_byte(const regex_program *r, int pc) {
    int body = pc + repeat_length;
    int jump = r->code[pc + 1];
    switch (r->code[body]) {
    case OP_ANY:
    case OP_SPACE:
    case OP_NON_SPACE:
    case OP_DIGIT:
        return jump == single_body_jump(one_byte_length);
    case OP_EXACT:
        return r->code[body + 2] == 1 && jump == single_body_jump(pool_length);
    case OP_ANY_OF:
        return r->code[body + 2] > 0 && jump == single_body_jump(pool_length);
    case OP_ANY_BUT:
        return jump == single_body_jump(pool_length);
    default:
        return false;
    }
}

// How many bytes from pos on the one-byte body at pc accepts in a row.
static int run_length(const regex_program *r, int pc, const unsigned char *s, int len, int pos) {
    int body = pc + 2;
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
        if (match(r, pc + 2, s, len, pos, nullptr) != nullptr || *pos == before) break;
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
        if (match(r, pc + 2, s, len, pos, nullptr) != nullptr) break;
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
            if (match(r, pc + 3, s, len, pos, caps) != nullptr) {
                *pos = saved;
                if (match(r, pc + r->code[pc + 1], s, len, pos, caps) != nullptr)
                    return msg_no_match;
            }
            pc += r->code[pc + 2];
            break;
        }
        case OP_ANY:
            if (*pos >= len) return msg_no_match;
            (*pos)++;
            pc += 1;
            break;
        case OP_EXACT: {
            int n = r->code[pc + 2];
            const unsigned char *lit = r->data + r->code[pc + 1];
            if (n > len - *pos) return msg_no_match;
            int differ = (r->options & RX_IGNORE_CASE)
                             ? casecmp(s + *pos, lit, n)
                             : memcmp(s + *pos, lit, static_cast<size_t>(n));
            if (differ != 0) return msg_no_match;
            *pos += n;
            pc += 3;
            break;
        }
        case OP_ANY_OF:
            if (*pos >= len || !set_has(r, pc, s[*pos])) return msg_no_match;
            (*pos)++;
            pc += 3;
            break;
        case OP_ANY_BUT:
            if (*pos >= len || set_has(r, pc, s[*pos])) return msg_no_match;
            (*pos)++;
            pc += 3;
            break;
        case OP_OPEN:
            if (caps) {
                caps[r->code[pc + 1]].start = reinterpret_cast<const char *>(s) + *pos;
                caps[r->code[pc + 1]].len = -1;
            }
            pc += 2;
            break;
        case OP_CLOSE:
            if (caps) {
                capture_span *c = &caps[r->code[pc + 1]];
                c->len = static_cast<int32_t>(reinterpret_cast<const char *>(s) + *pos - c->start);
            }
            pc += 2;
            break;
        case OP_BOL:
            if (*pos != 0) return msg_no_match;
            pc += 1;
            break;
        case OP_EOL:
            if (*pos != len) return msg_no_match;
            pc += 1;
            break;
        case OP_PLUS:
        case OP_PLUS_LAZY:
            // The first iteration is the plus's own, with the capture array.
            if (match(r, pc + 2, s, len, pos, caps) != nullptr) return msg_no_match;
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
            if (match(r, pc + 2, s, len, pos, caps) != nullptr) *pos = saved;
            pc += r->code[pc + 1];
            break;
        }
        case OP_SPACE:
        case OP_NON_SPACE:
        case OP_DIGIT:
            if (*pos >= len || !class_has(op, s[*pos])) return msg_no_match;
            (*pos)++;
            pc += 1;
            break;
        default:
            printf("unknown cmd (%d) at %d\n", op, pc);
            rx_fail("op <= OP_DIGIT");
        }
    }
}

const char *rx_run(const regex_program *r, int pc, const char *subject, int length, int *pos,
                   capture_span *caps) {
    return match(r, pc, reinterpret_cast<const unsigned char *>(subject), length, pos, caps);
}

// How common a byte is in the text that patterns meet (links, queries, mail):
// 0 for the most common, higher for rarer ones. The search looks for the
// rarest byte that a match must hold at a fixed place.
struct byte_rarity {
    unsigned char rank[256];
    constexpr byte_rarity() : rank() {
        const char common[] = "e&=%t+ao0i 2n1sr.3hl5d4c6u978m-fpgw_yb@ACDEBFvk/:"
                              "TSIOMNRLHPGUWYVKxjqzJXQZ";
        for (int c = 0; c < 256; c++) rank[c] = 255;
        for (int i = 0; common[i]; i++)
            rank[static_cast<unsigned char>(common[i])] = static_cast<unsigned char>(i);
    }
};
static constexpr byte_rarity rarity;

// The straight-line start of a program: the one-byte steps (literal runs,
// sets, classes, '.') that every run from the first instruction takes, in
// order, before its first branch, repetition or anchor. Captures between them
// are passed over. A start position at which these steps fail cannot begin a
// match, and every run that could begin one takes the same steps, so skipping
// such positions changes no result and no capture.
constexpr int max_start_steps = 16;
constexpr int max_places = 16;
constexpr int max_start_marks = 4;
constexpr int short_subject = 256;

// A place of the start whose byte can only be one of one or two values (the
// same one twice for a single value).
struct place {
    int offset; // from the start position
    int rank;   // how rare its more common value is (see byte_rarity)
    unsigned char value[2];
};

// A place that memchr searches for. The place found for each value is kept
// until the search passes it. The fields are plain scalars, so that a copy
// in the search loop can live in registers.
struct anchor {
    bool used; // whether there is such a place
    int count; // values that may still occur: value0 (and value1 when 2)
    int offset;
    unsigned char value0, value1;
    int next0, next1; // where each value occurs next (-1: not looked for yet)
    int found;        // the start position that the last search gave
    int backoff;      // searches of the second anchor that did not pay ...
    int wait;         // ... and how many chances to let pass before the next
    int finds;        // as the first anchor: finds since position since
    int since;
};

struct start_filter {
    int length; // bytes the start covers
    // The places, and the steps that are not made of places: sets of more
    // than two members, classes, '.'.
    int places;
    place place_at[max_places];
    int steps;
    int step_pc[max_start_steps];
    int step_offset[max_start_steps];
    // The captures that the start opens and closes, in order, and where the
    // program goes on after it (0: the start is run again by the matcher).
    int marks;
    int mark_pc[max_start_marks];
    int mark_offset[max_start_marks];
    int end_pc;
    bool short_subject; // the anchor is the first byte's place, found word by word
    anchor first;       // the rarest place
    anchor second;      // the rarest place with other values
};

static inline int upper(int c) {
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

// The place at offset whose byte is v0 or v1.
static inline place make_place(int offset, unsigned char v0, unsigned char v1) {
    int r0 = rarity.rank[v0];
    int r1 = rarity.rank[v1];
    // One value is worth a little more than an equally rare pair, which needs
    // two searches.
    return place{offset, 2 * (r0 < r1 ? r0 : r1) + (v0 == v1), {v0, v1}};
}

static void set_anchor(anchor *a, const place *p) {
    a->used = p != nullptr;
    a->count = p ? (p->value[0] == p->value[1] ? 1 : 2) : 0;
    a->offset = p ? p->offset : 0;
    a->value0 = p ? p->value[0] : 0;
    a->value1 = p ? p->value[1] : 0;
    a->next0 = a->next1 = -1;
    a->found = -1;
    a->backoff = 1;
    a->wait = 0;
    a->finds = 0;
    a->since = 0;
}

// Fills f with the start of r. With rarest, the two anchors are the rarest
// places (with different values); without, which suits short subjects, a
// literal run stays one step and the only anchor is the first byte's place,
// when it has one.
static void find_start(const regex_program *r, start_filter *f, bool rarest) {
    // The counts live in locals while the loop runs: it reads the program
    // that the compiler has just written, and should wait on nothing else.
    int length = 0;
    int places = 0;
    int steps = 0;
    place lead = {};
    bool has_lead = false; // the first byte is a place
    bool fold_case = r->options & RX_IGNORE_CASE;
    const unsigned char *code = r->code;
    // Every program begins with OPEN 0.
    f->mark_pc[0] = 0;
    f->mark_offset[0] = 0;
    int marks = 1;
    int pc = capture_length;
    for (; pc < r->code_size && steps < max_start_steps;) {
        int op = code[pc];
        if (op == OP_OPEN || op == OP_CLOSE) {
            if (marks < max_start_marks) {
                f->mark_pc[marks] = pc;
                f->mark_offset[marks] = length;
            }
            marks++;
            pc += capture_length;
            continue;
        }
        int width = 1;
        bool as_places = false;
        if (op == OP_EXACT) {
            width = code[pc + 2];
            const unsigned char *lit = r->data + code[pc + 1];
            // A caseless comparison stops at a NUL in both texts, so a run
            // holding one is left to the comparison itself.
            as_places = rarest && places + width <= max_places;
            if (!rarest && length == 0 && width > 0) {
                unsigned char v = fold_case ? static_cast<unsigned char>(fold(lit[0])) : lit[0];
                lead = make_place(0, v, fold_case ? static_cast<unsigned char>(upper(v)) : v);
                has_lead = true;
            }
            int before = places;
            for (int i = 0; as_places && i < width; i++) {
                unsigned char v = lit[i];
                if (v == 0) {
                    places = before;
                    as_places = false;
                    break;
                }
                unsigned char other = v;
                if (fold_case) {
                    v = static_cast<unsigned char>(fold(v));
                    other = static_cast<unsigned char>(upper(v));
                }
                f->place_at[places++] = make_place(length + i, v, other);
            }
        } else if (op == OP_ANY_OF) {
            const unsigned char *m = r->data + code[pc + 1];
            int n = code[pc + 2];
            // Plain members only: a zero byte would introduce a class.
            as_places = n >= 1 && n <= 2 && m[0] != 0 && m[n - 1] != 0 && places < max_places;
            if (as_places) f->place_at[places++] = make_place(length, m[0], m[n - 1]);
            if (as_places && length == 0) {
                // Made again rather than read back from the array just written.
                lead = make_place(0, m[0], m[n - 1]);
                has_lead = true;
            }
        } else if (op != OP_ANY && op != OP_ANY_BUT && op != OP_SPACE && op != OP_NON_SPACE &&
                   op != OP_DIGIT) {
            break;
        }
        if (!as_places) {
            f->step_pc[steps] = pc;
            f->step_offset[steps] = length;
            steps++;
        }
        length += width;
        pc += op == OP_EXACT || op == OP_ANY_OF || op == OP_ANY_BUT ? pool_length : one_byte_length;
    }
    f->length = length;
    f->places = places;
    f->steps = steps;
    f->marks = marks;
    f->short_subject = !rarest;
    f->end_pc = marks <= max_start_marks ? pc : 0;
    const place *first = nullptr;
    const place *second = nullptr;
    if (!rarest) {
        if (has_lead) first = &lead;
    } else {
        for (const place *p = f->place_at; p < f->place_at + places; p++) {
            if (!first || p->rank > first->rank) {
                if (first && (first->value[0] != p->value[0] || first->value[1] != p->value[1]))
                    second = first;
                first = p;
            } else if ((!second || p->rank > second->rank) &&
                       (first->value[0] != p->value[0] || first->value[1] != p->value[1])) {
                second = p;
            }
        }
    }
    set_anchor(&f->first, first);
    set_anchor(&f->second, second);
}

// Whether the start holds at position at: every place, then the other steps.
static inline bool start_holds(const regex_program *r, const start_filter *f,
                               const unsigned char *s, int len, int at) {
    if (f->length > len - at) return false;
    const unsigned char *p = s + at;
    for (int i = 0; i < f->places; i++) {
        unsigned char c = p[f->place_at[i].offset];
        if (c != f->place_at[i].value[0] && c != f->place_at[i].value[1]) return false;
    }
    for (int i = 0; i < f->steps; i++) {
        int pc = f->step_pc[i];
        const unsigned char *q = p + f->step_offset[i];
        if (r->code[pc] == OP_EXACT) {
            int n = r->code[pc + 2];
            const unsigned char *lit = r->data + r->code[pc + 1];
            if ((r->options & RX_IGNORE_CASE) ? casecmp(q, lit, n) != 0
                                              : memcmp(q, lit, static_cast<size_t>(n)) != 0)
                return false;
        } else if (!accepts(r, pc, *q)) {
            return false;
        }
    }
    return true;
}

// Where value occurs first in s[at, len), or -1.
static inline int find_byte(const unsigned char *s, int len, int at, unsigned char value) {
    if (at >= len) return -1;
    const void *hit = memchr(s + at, value, static_cast<size_t>(len - at));
    return hit ? static_cast<int>(static_cast<const unsigned char *>(hit) - s) : -1;
}

// Where v0 or v1 occurs first in s[at, len), or -1: eight bytes at a time
// in a 64-bit word, which on a short subject costs less than two memchr
// calls and their set-up. A word holds a wanted byte exactly when the word
// XOR that byte repeated has a zero byte, and (x - 0x01..) & ~x & 0x80..
// is nonzero exactly then.
static inline int find_either(const unsigned char *s, int len, int at, unsigned char v0,
                              unsigned char v1) {
    const uint64_t ones = UINT64_C(0x0101010101010101);
    const uint64_t highs = UINT64_C(0x8080808080808080);
    const uint64_t p0 = ones * v0;
    const uint64_t p1 = ones * v1;
    int i = at;
    for (; i <= len - 8; i += 8) {
        uint64_t w;
        memcpy(&w, s + i, sizeof w);
        uint64_t x0 = w ^ p0;
        uint64_t x1 = w ^ p1;
        if ((((x0 - ones) & ~x0) | ((x1 - ones) & ~x1)) & highs) break;
    }
    for (; i < len; i++)
        if (s[i] == v0 || s[i] == v1) return i;
    return -1;
}

// The first start position at or after from whose anchor place holds one of
// the anchor's values, or len. A value that does not occur again is dropped.
static inline int anchor_next(anchor *a, const unsigned char *s, int len, int from) {
    int at = from + a->offset;
    if (a->count == 2 && a->next1 < at) {
        a->next1 = find_byte(s, len, at, a->value1);
        if (a->next1 < 0) a->count = 1;
    }
    if (a->count >= 1 && a->next0 < at) {
        a->next0 = find_byte(s, len, at, a->value0);
        if (a->next0 < 0) {
            a->value0 = a->value1;
            a->next0 = a->next1;
            a->count--;
        }
    }
    if (a->count == 0) return a->found = len;
    int nearest = a->next0;
    if (a->count == 2 && a->next1 < nearest) nearest = a->next1;
    return a->found = nearest - a->offset;
}

// A search of the second anchor pays when it skips at least this far.
constexpr int worthwhile_skip = 64;
constexpr int max_backoff = 64;

// Runs the program from position *pos where the start holds, as match() from
// the first instruction would: the start's captures are set as its steps
// would set them, and the matcher takes over after its last step.
static const char *match_after_start(const regex_program *r, const start_filter *f,
                                     const unsigned char *s, int len, int *pos,
                                     capture_span *caps) {
    const char *at = reinterpret_cast<const char *>(s) + *pos;
    for (int i = 0; i < f->marks; i++) {
        capture_span *c = &caps[r->code[f->mark_pc[i] + 1]];
        if (r->code[f->mark_pc[i]] == OP_OPEN) {
            c->start = at + f->mark_offset[i];
            c->len = -1;
        } else {
            c->len = static_cast<int32_t>(at + f->mark_offset[i] - c->start);
        }
    }
    *pos += f->length;
    return match(r, f->end_pc, s, len, pos, caps);
}

// Whether the program matches at candidate c, where the start holds: the
// matcher resumes after the start when the start has steps.
static bool matches_at(const regex_program *r, const start_filter *f, const unsigned char *s,
                       int len, int c, capture_span *caps) {
    int pos = c;
    const char *result =
        f->end_pc ? match_after_start(r, f, s, len, &pos, caps) : match(r, 0, s, len, &pos, caps);
    return result == nullptr;
}

// Tries the program at every start position where the start holds, from
// the first on, until it matches; returns null on a match or "No match".
//
// Positions come from the anchors. The first one is searched with memchr;
// the second one only while searching it pays, that is skips far past the
// first anchor's finds, and a search that does not pay makes it sit out
// twice as many chances as before the next one (its place is checked with
// the start anyway). When the second anchor turns out the rarer one on this
// subject (one search of it skips more than the first one's finds lie apart,
// on average), the two change roles. Without an anchor every position is a
// candidate.
static const char *search(const regex_program *r, const start_filter *f, const unsigned char *s,
                          int len, capture_span *caps) {
    anchor a = f->first;
    anchor b = f->second;
    if (f->short_subject) {
        // One anchor, looked for word by word.
        for (int from = 0; from < len;) {
            int c = from;
            if (a.used) {
                int hit = find_either(s, len, from + a.offset, a.value0, a.value1);
                if (hit < 0) break;
                c = hit - a.offset;
            }
            if (start_holds(r, f, s, len, c) && matches_at(r, f, s, len, c, caps)) return nullptr;
            from = c + 1;
        }
        return msg_no_match;
    }
    for (int from = 0; from < len;) {
        int c = from;
        while (a.used) {
            c = anchor_next(&a, s, len, from);
            if (c >= len || !b.used) break;
            a.finds++;
            if (b.found < c) {
                if (b.wait > 0) {
                    b.wait--;
                } else {
                    long long skip = anchor_next(&b, s, len, c) - c;
                    if (skip * a.finds > c - a.since) {
                        anchor rarer = b;
                        b = a;
                        a = rarer;
                        a.finds = 0;
                        a.since = c;
                        b.backoff = 1;
                        b.wait = 0;
                    } else if (skip < worthwhile_skip) {
                        b.wait = b.backoff;
                        if (b.backoff < max_backoff) b.backoff *= 2;
                    } else {
                        b.backoff = 1;
                    }
                }
            }
            if (b.found <= c && a.found <= c) break; // the start is checked there
            from = a.found > b.found ? a.found : b.found;
            c = len;
            if (from >= len) break;
        }
        if (c >= len) break;
        if (start_holds(r, f, s, len, c) && matches_at(r, f, s, len, c, caps)) return nullptr;
        from = c + 1;
    }
    return msg_no_match;
}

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

// Converts one capture; a span that no pass closed converts as the empty text.
static const char *convert(const capture_span *span, int type, int size, void *dest) {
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
        start_filter f;
        // On a short subject the first byte's values are searched for; a
        // longer one pays for finding the rarest places.
        find_start(&r, &f, length >= short_subject);
        result = search(&r, &f, s, length, caps);
    }
    if (result) return result;

    va_list args;
    va_start(args, length);
    for (int i = 1; i <= r.capture_count; i++) {
        int type = va_arg(args, int);
        int size = va_arg(args, int);
        void *dest = va_arg(args, void *);
        result = convert(&caps[i], type, size, dest);
    }
    va_end(args);
    return result;
}
