// What the Windows launch decides from the address and the registered command
// alone. Kept apart from the system calls, so it builds and is tested on every
// platform. The address is the link's, and hostile: nothing here reads past a
// terminator or writes past what it allocates.
#pragma once

#include <cstddef>

// A URL scheme and its terminator; a longer one is not started directly.
constexpr size_t scheme_capacity = 64;
// CreateProcessA's command line, terminator included.
constexpr size_t command_line_capacity = 32767;

// Copies address's scheme, the text before its first ':' (a letter, then
// letters, digits, '+', '-' or '.'), into scheme. False when it has none.
bool address_scheme(const char *address, char (&scheme)[scheme_capacity]);

// The registered command as the shell reads it: the address in place of each
// %1, %0 and %L (or %l), %* (the shell's parameters, of which there are none)
// dropped and %% made one '%'. A new heap string. Null when the command has no
// place for the address (a COM or DelegateExecute handler), when it is unquoted
// with a space before its first ".exe" (another program could be started),
// when the address holds a '"', white space or a control byte or ends in '\'
// (any would change how the program splits its command line), when the result
// would not fit command_line_capacity, or when memory runs out.
char *fill_command(const char *command, const char *address);

// Whether a span %NAME% of address has a NAME for which defined(NAME, length)
// is true. Every text between two neighbouring '%' signs is tried, since the
// shell's expansion may start at any '%'.
bool names_a_variable(const char *address, bool (*defined)(const char *name, size_t length));
