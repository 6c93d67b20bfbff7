// The compiled form of rx, and the one description of its instructions that
// the compiler, the matcher, the start search and the dumper read.
//
// A program is at most 256 instruction bytes with a pool of 256 literal and set
// bytes beside it. An instruction is an opcode byte and up to two one-byte
// operands; every jump is a forward distance counted from the opcode byte.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "rx.h"

constexpr int code_capacity = 256;
constexpr int data_capacity = 256;
// The largest value of a one-byte operand: a pool position or length, a
// capture number, a jump distance.
constexpr int operand_max = 255;

enum : unsigned char {
    OP_END,       // ends the sub-program being run, with success
    OP_BRANCH,    // jump to second alternative, jump past both
    OP_ANY,       // any one byte
    OP_EXACT,     // pool position, length: these bytes in order
    OP_ANY_OF,    // pool position, length: one byte among the members
    OP_ANY_BUT,   // pool position, length: one byte not among them
    OP_OPEN,      // capture number: the capture starts here
    OP_CLOSE,     // capture number: the capture ends here
    OP_BOL,       // the beginning of the subject
    OP_EOL,       // the end of the subject
    OP_STAR,      // jump past the body: zero or more, greedy
    OP_PLUS,      // jump past the body: one or more, greedy
    OP_STAR_LAZY, // jump past the body: zero or more, lazy
    OP_PLUS_LAZY, // jump past the body: one or more, lazy
    OP_OPTIONAL,  // jump past the body: once or not at all
    OP_SPACE,     // one white-space byte
    OP_NON_SPACE, // one byte that is not white space
    OP_DIGIT,     // one byte '0' to '9'
    OP_COUNT
};

// What an instruction does at the current position.
enum instruction_kind : unsigned char {
    kind_end,      // ends a run with success
    kind_branch,   // tries its first alternative, else the second
    kind_byte,     // takes one byte that it accepts (see accepts)
    kind_run,      // takes its pool bytes in order
    kind_capture,  // notes the position for a capture; takes nothing
    kind_position, // holds only at one position; takes nothing
    kind_repeat,   // runs the body after its operand, ended by an OP_END
};

struct instruction {
    const char *name;     // as the dumper lists it
    unsigned char length; // bytes, opcode included; the others are operands
    instruction_kind kind;
    bool pool; // the operands are a pool position and a length
};

constexpr instruction instructions[] = {
    {"END", 1, kind_end, false},          {"BRANCH", 3, kind_branch, false},
    {"ANY", 1, kind_byte, false},         {"EXACT", 3, kind_run, true},
    {"ANY_OF", 3, kind_byte, true},       {"ANY_BUT", 3, kind_byte, true},
    {"OPEN", 2, kind_capture, false},     {"CLOSE", 2, kind_capture, false},
    {"BOL", 1, kind_position, false},     {"EOL", 1, kind_position, false},
    {"STAR", 2, kind_repeat, false},      {"PLUS", 2, kind_repeat, false},
    {"STAR_LAZY", 2, kind_repeat, false}, {"PLUS_LAZY", 2, kind_repeat, false},
    {"OPTIONAL", 2, kind_repeat, false},  {"SPACE", 1, kind_byte, false},
    {"NON_SPACE", 1, kind_byte, false},   {"DIGIT", 1, kind_byte, false},
};
static_assert(std::size(instructions) == OP_COUNT, "one description per opcode");

constexpr int length_of(int op) {
    return instructions[op].length;
}

constexpr instruction_kind kind_of(int op) {
    return instructions[op].kind;
}

// Every group costs its open and close, and a program has an open, a close
// and an end of its own, so no program that fits can hold more groups than
// this.
constexpr int max_groups =
    (code_capacity - 2 * length_of(OP_OPEN) - length_of(OP_END)) / (2 * length_of(OP_OPEN));
constexpr int capture_capacity = max_groups + 1;

struct regex_program {
    unsigned char code[code_capacity];
    unsigned char data[data_capacity];
    int32_t code_size;
    int32_t data_size;
    int32_t capture_count;
    int32_t anchored_at_start;
    int32_t options;
    const char *error;
};

struct capture_span {
    const char *start;
    int32_t len; // negative while no pass has closed the capture
};

// tolower of the default locale, which the system never changes: only A to Z
// fold. Inline, since a literal run compares one byte at a time.
inline int fold(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Whether the class (an opcode of kind_byte without operands, or 0 for NUL)
// holds c.
inline bool class_has(int op, unsigned char c) {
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
inline bool set_has(const regex_program *r, int pc, unsigned char c) {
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

// Whether the instruction at pc, of kind_byte or a one-byte OP_EXACT,
// accepts c.
inline bool accepts(const regex_program *r, int pc, unsigned char c) {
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

// Whether the instruction at pc always takes exactly one byte.
inline bool takes_one_byte(const regex_program *r, int pc) {
    int op = r->code[pc];
    return kind_of(op) == kind_byte || (op == OP_EXACT && r->code[pc + 2] == 1);
}

// Compares n bytes without regard to ASCII letter case; 0 when they agree. It
// stops at a NUL in both texts, as strncasecmp does.
int rx_casecmp(const unsigned char *a, const unsigned char *b, int n);

// Compares the literal run of the OP_EXACT at pc with the same number of
// bytes at s, which the caller has checked are there; 0 when they agree.
inline int run_differs(const regex_program *r, int pc, const unsigned char *s) {
    const unsigned char *lit = r->data + r->code[pc + 1];
    int n = r->code[pc + 2];
    if (r->options & RX_IGNORE_CASE) return rx_casecmp(s, lit, n);
    return memcmp(s, lit, static_cast<size_t>(n));
}

// Sets up r and compiles pattern into it; returns null or a compile error.
const char *rx_compile(regex_program *r, int options, const char *pattern);

// Runs r from instruction pc against subject[*pos, length); returns null on a
// match, with *pos at its end, or "No match". caps may be null; otherwise it
// has an entry for every capture number in the program.
const char *rx_run(const regex_program *r, int pc, const char *subject, int length, int *pos,
                   capture_span *caps);

// Converts the text of a capture to the type (RX_STRING, RX_INT, RX_FLOAT) of
// the given size at dest; returns null or the conversion's message. A span
// that no pass closed converts as the empty text.
const char *rx_convert(const capture_span *span, int type, int size, void *dest);

// Writes a readable listing of the program (one instruction a line, then the
// pool) into out, cut to size bytes; returns the length it needed.
size_t rx_dump(const regex_program *r, char *out, size_t size);

// Ends the process over a damaged program, naming the condition and the module.
[[noreturn]] void rx_fail(const char *condition);
#define RX_CHECK(cond) ((cond) ? (void)0 : rx_fail(#cond))
