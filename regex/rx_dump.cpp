// A readable listing of a compiled rx program, for tests and debugging.

#include <cstdarg>
#include <cstdio>

#include "rx_program.h"

// Lists a compiled rx program as text: each instruction's offset, name and operand bytes, the
// quoted pool bytes of instructions that refer to the pool, and finally the whole pool. All output
// goes through put, which counts every byte but stores only what fits, so rx_dump returns the full
// length, as snprintf does.
struct dump_buffer {
    char *out;
    size_t size;
    size_t used;
};

static void put(dump_buffer *b, const char *format, ...) {
    char line[64];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // Each piece is cut to 63 bytes by line. Bytes past size - 1 are counted but not stored,
    // leaving room for the terminator.
    for (int i = 0; i < n && line[i]; i++, b->used++)
        if (b->used + 1 < b->size) b->out[b->used] = line[i];
}

static void put_byte(dump_buffer *b, unsigned char c) {
    // Quote and backslash are escaped too, so the quoted runs stay unambiguous.
    if (c >= 0x20 && c < 0x7f && c != '\\' && c != '\'')
        put(b, "%c", c);
    else
        put(b, "\\x%02x", c);
}

size_t rx_dump(const regex_program *r, char *out, size_t size) {
    dump_buffer b{out, size, 0};
    for (int pc = 0; pc < r->code_size;) {
        int op = r->code[pc];
        // An opcode beyond the table is shown as ?N and skipped one byte at a time.
        if (op >= OP_COUNT) {
            put(&b, "%3d ?%d\n", pc, op);
            pc++;
            continue;
        }
        put(&b, "%3d %s", pc, instructions[op].name);
        int n = length_of(op) - 1;
        for (int i = 1; i <= n && pc + i < r->code_size; i++) put(&b, " %d", r->code[pc + i]);
        if (instructions[op].pool && pc + 2 < r->code_size) {
            put(&b, " '");
            // The bound on the index keeps a bad offset from reading past the pool.
            for (int i = 0; i < r->code[pc + 2] && r->code[pc + 1] + i < data_capacity; i++)
                put_byte(&b, r->data[r->code[pc + 1] + i]);
            put(&b, "'");
        }
        put(&b, "\n");
        pc += length_of(op);
    }
    put(&b, "pool '");
    for (int i = 0; i < r->data_size; i++) put_byte(&b, r->data[i]);
    put(&b, "'\n");
    // With size 0 nothing is written; otherwise the NUL goes right after the stored text.
    if (size > 0) out[b.used < size ? b.used : size - 1] = 0;
    return b.used;
}
