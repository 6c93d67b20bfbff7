// The pattern compiler of rx: one left-to-right pass that appends instructions.
// A quantifier, and a '|', wraps the code already emitted for its atom or its
// alternative: it moves that code up and puts the repetition or the branch in
// front.

#include <cstring>

#include "rx_program.h"

static const char msg_code_overflow[] = "RE is too long (code overflow)";
static const char msg_data_overflow[] = "RE is too long (data overflow)";
static const char msg_jump[] = "Jump offset is too big";
static const char msg_no_set_close[] = "No closing ']' bracket";
static const char msg_no_close[] = "No closing bracket";
static const char msg_unbalanced[] = "Unbalanced brackets";

// At this many open groups the code is full for certain (every open group has
// already emitted two bytes), so the compile's outcome is settled.
constexpr int max_nesting = 127;
static_assert(2 + 2 * max_nesting >= code_capacity, "nesting bound must imply a full code");

static inline void emit(regex_program *r, int byte) {
    if (r->code_size >= code_capacity) {
        r->error = msg_code_overflow;
        return;
    }
    r->code[r->code_size++] = static_cast<unsigned char>(byte);
}

static bool store(regex_program *r, int byte) {
    if (r->data_size >= data_capacity) {
        r->error = msg_data_overflow;
        return false;
    }
    r->data[r->data_size++] = static_cast<unsigned char>(byte);
    return true;
}

// The instructions that emit3 writes, each of three bytes.
constexpr int three_bytes = length_of(OP_EXACT);
static_assert(length_of(OP_ANY_OF) == three_bytes && length_of(OP_ANY_BUT) == three_bytes &&
                  length_of(OP_BRANCH) == three_bytes,
              "emit3 writes three bytes");

// Appends a three-byte instruction; near the limit byte by byte, so that what
// fits is kept and the overflow recorded as for single bytes.
static inline void emit3(regex_program *r, int op, int a, int b) {
    if (r->code_size > code_capacity - three_bytes) {
        emit(r, op);
        emit(r, a);
        emit(r, b);
        return;
    }
    unsigned char *at = r->code + r->code_size;
    at[0] = static_cast<unsigned char>(op);
    at[1] = static_cast<unsigned char>(a);
    at[2] = static_cast<unsigned char>(b);
    r->code_size += three_bytes;
}

// Appends an instruction that refers to pool bytes [pos, data_size). A length
// operand holds at most operand_max, so a run or set that took the whole pool
// is an overflow rather than a wrapped length.
static void emit_pool_ref(regex_program *r, int op, int pos) {
    int len = r->data_size - pos;
    if (len > operand_max) r->error = msg_data_overflow;
    emit3(r, op, pos, len);
}

// The bytes that end a literal run: the metacharacters and the quantifiers.
struct meta_table {
    bool ends_run[256];
    constexpr meta_table() : ends_run() {
        for (const char *c = "|.^$()[\\*+?"; *c; c++)
            ends_run[static_cast<unsigned char>(*c)] = true;
        ends_run[0] = true; // the terminator ends a run too
    }
};
static constexpr meta_table meta;

static bool is_meta(unsigned char c) {
    return meta.ends_run[c];
}

// An escape decodes to a byte value in its low eight bits, or to a class: its
// opcode above them, with the low bits zero.
constexpr int escape_class_shift = 8;
constexpr int escape_byte_mask = 0xff;

static int escape_byte(int e) {
    return e & escape_byte_mask;
}

static int escape_class(int e) {
    return e >> escape_class_shift;
}

// Decodes the byte after a backslash (see escape_byte and escape_class). A
// backslash at the very end stands for 0.
static int get_escape_char(const char **cursor) {
    unsigned char c = static_cast<unsigned char>(**cursor);
    if (c == 0) return 0;
    (*cursor)++;
    switch (c) {
    case '0':
        return 0;
    case 'n':
        return 10;
    case 'r':
        return 13;
    case 't':
        return 9;
    case 's':
        return OP_SPACE << escape_class_shift;
    case 'S':
        return OP_NON_SPACE << escape_class_shift;
    case 'd':
        return OP_DIGIT << escape_class_shift;
    default:
        return c;
    }
}

// Writes into the jump byte the distance from the opcode at offset to the end
// of the code.
static void set_jump_offset(regex_program *r, int jump_pos, int offset) {
    RX_CHECK(offset < r->code_size);
    int distance = r->code_size - offset;
    if (distance > operand_max)
        r->error = msg_jump;
    else
        r->code[jump_pos] = static_cast<unsigned char>(distance);
}

// Wraps the code from *atom_start on in the repetition op. A literal run of
// several bytes gives up its last byte to the repetition; the level's atom
// start then follows the repetition, so a second quantifier wraps the first.
static void quantifier(regex_program *r, int *atom_start, int op) {
    // The repetition and the end of its body; a run's last byte moves into an
    // instruction of its own.
    static_assert(length_of(OP_PLUS) == length_of(OP_STAR) &&
                      length_of(OP_STAR_LAZY) == length_of(OP_STAR) &&
                      length_of(OP_PLUS_LAZY) == length_of(OP_STAR) &&
                      length_of(OP_OPTIONAL) == length_of(OP_STAR),
                  "every repetition is as long as OP_STAR");
    constexpr int wrap = length_of(OP_STAR) + length_of(OP_END);
    if (r->code_size > code_capacity - wrap) {
        r->error = msg_code_overflow;
        return;
    }
    int start = *atom_start;
    if (start != r->code_size && r->code[start] == OP_EXACT && r->code[start + 2] > 1) {
        if (r->code_size > code_capacity - wrap - length_of(OP_EXACT)) {
            r->error = msg_code_overflow;
            return;
        }
        r->code[start + 2]--;
        int last = r->code[start + 1] + r->code[start + 2];
        start = r->code_size;
        emit3(r, OP_EXACT, last, 1);
        *atom_start = start;
    }
    emit(r, OP_END);
    memmove(r->code + start + length_of(OP_STAR), r->code + start,
            static_cast<size_t>(r->code_size - start));
    r->code_size += length_of(OP_STAR);
    r->code[start] = static_cast<unsigned char>(op);
    set_jump_offset(r, start + 1, start);
}

// Closes the last alternative of a level whose newest branch has its second
// jump at p (0: the level has no branch).
static void fixup_branch(regex_program *r, int p) {
    if (p == 0) return;
    emit(r, OP_END);
    set_jump_offset(r, p, p - 2);
}

// Compiles a set from just after its '[' through its ']' into the pool and one
// OP_ANY_OF or OP_ANY_BUT.
static void compile_set(regex_program *r, const char **cursor) {
    int pos = r->data_size;
    int op = OP_ANY_OF;
    if (**cursor == '^') {
        op = OP_ANY_BUT;
        (*cursor)++;
    }
    for (;;) {
        unsigned char c = static_cast<unsigned char>(**cursor);
        if (c == 0) {
            r->error = msg_no_set_close;
            return;
        }
        (*cursor)++;
        if (c == ']') {
            emit_pool_ref(r, op, pos);
            return;
        }
        if (c != '\\') {
            store(r, c);
            continue;
        }
        // A class or NUL is stored as a zero byte and its opcode (0 for NUL).
        int e = get_escape_char(cursor);
        if (escape_byte(e))
            store(r, escape_byte(e));
        else if (store(r, 0))
            store(r, escape_class(e));
    }
}

static void compile_level(regex_program *r, const char **cursor, int depth);

// Compiles a group whose '(' was just taken. Returns false when the pattern
// ended inside it, which ends every enclosing level too.
static bool compile_group(regex_program *r, const char **cursor, int depth) {
    if (depth >= max_nesting) {
        // The code is full, so the compile ends in a code overflow whatever
        // follows; stop here instead of recursing once per '('.
        r->error = msg_code_overflow;
        *cursor += strlen(*cursor);
        return false;
    }
    int n = ++r->capture_count;
    emit(r, OP_OPEN);
    emit(r, n);
    compile_level(r, cursor, depth + 1);
    if (**cursor != ')') {
        r->error = msg_no_close;
        return false;
    }
    (*cursor)++;
    emit(r, OP_CLOSE);
    emit(r, n);
    return true;
}

// Compiles one level, the whole pattern or the inside of a group, up to the
// terminating NUL or a ')' that it leaves for the enclosing group.
static void compile_level(regex_program *r, const char **cursor, int depth) {
    int level_start = r->code_size;
    int atom_start = r->code_size;
    int pending_branch = 0;
    for (;;) {
        unsigned char c = static_cast<unsigned char>(**cursor);
        if (c == 0) return; // the caller closes the last alternative
        (*cursor)++;
        switch (c) {
        case '.':
            atom_start = r->code_size;
            emit(r, OP_ANY);
            break;
        case '^':
            emit(r, OP_BOL);
            break;
        case '$':
            emit(r, OP_EOL);
            break;
        case '(':
            atom_start = r->code_size;
            if (!compile_group(r, cursor, depth)) return;
            break;
        case ')':
            (*cursor)--;
            fixup_branch(r, pending_branch);
            if (depth == 0) r->error = msg_unbalanced;
            return;
        case '*':
        case '+': {
            bool lazy = **cursor == '?';
            if (lazy) (*cursor)++;
            int op = c == '*' ? (lazy ? OP_STAR_LAZY : OP_STAR) : (lazy ? OP_PLUS_LAZY : OP_PLUS);
            quantifier(r, &atom_start, op);
            break;
        }
        case '?':
            quantifier(r, &atom_start, OP_OPTIONAL);
            break;
        case '[':
            atom_start = r->code_size;
            compile_set(r, cursor);
            break;
        case '\\': {
            atom_start = r->code_size;
            int e = get_escape_char(cursor);
            if (escape_class(e)) {
                emit(r, escape_class(e));
            } else {
                emit3(r, OP_EXACT, r->data_size, 1);
                store(r, e);
            }
            break;
        }
        case '|':
            fixup_branch(r, pending_branch);
            if (r->code_size + length_of(OP_BRANCH) + length_of(OP_END) > code_capacity) {
                r->error = msg_code_overflow;
                break;
            }
            emit(r, OP_END);
            memmove(r->code + level_start + length_of(OP_BRANCH), r->code + level_start,
                    static_cast<size_t>(r->code_size - level_start));
            r->code_size += length_of(OP_BRANCH);
            r->code[level_start] = OP_BRANCH;
            set_jump_offset(r, level_start + 1, level_start);
            r->code[level_start + 2] = operand_max; // placeholder until the next '|' or the end
            pending_branch = level_start + 2;
            // A quantifier right after '|' has no atom of its own, as at the
            // start of a level.
            atom_start = r->code_size;
            break;
        default: {
            (*cursor)--;
            atom_start = r->code_size;
            // The run reaches up to the next metacharacter; bytes beyond the
            // pool are dropped with an overflow.
            int pos = r->data_size;
            const unsigned char *run = reinterpret_cast<const unsigned char *>(*cursor);
            // Copied as it is scanned: runs are short, and a memcpy call
            // would cost more.
            int n = 0;
            int kept = 0;
            unsigned char *data = r->data + pos;
            for (; !is_meta(run[n]); n++)
                if (pos + kept < data_capacity) data[kept++] = run[n];
            r->data_size += kept;
            if (kept < n) r->error = msg_data_overflow;
            *cursor += n;
            // A quantifier that follows takes the run's last byte (quantifier()).
            emit_pool_ref(r, OP_EXACT, pos);
            break;
        }
        }
    }
}

static void start_program(regex_program *r, int options, const char *pattern) {
    r->options = options;
    r->error = nullptr;
    r->data_size = 0;
    r->capture_count = 0;
    r->anchored_at_start = pattern[0] == '^';
    r->code[0] = OP_OPEN;
    r->code[1] = 0;
    r->code_size = 2;
}

static const char *end_program(regex_program *r) {
    static const unsigned char tail[] = {OP_CLOSE, 0, OP_END};
    for (unsigned char byte : tail) {
        if (r->code_size >= code_capacity) return msg_code_overflow;
        r->code[r->code_size++] = byte;
    }
    return r->error;
}

const char *rx_compile(regex_program *r, int options, const char *pattern) {
    if (!pattern) pattern = "";
    start_program(r, options, pattern);
    const char *cursor = pattern;
    if (*cursor) compile_level(r, &cursor, 0);
    // A top level with alternatives has its branch right after the program's
    // OPEN; its last operand counts the alternatives.
    constexpr int branch = length_of(OP_OPEN);
    if (r->code_size > branch && r->code[branch] == OP_BRANCH) fixup_branch(r, branch + 2);
    return end_program(r);
}
