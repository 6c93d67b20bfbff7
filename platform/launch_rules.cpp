#include "launch_rules.h"

#include <cstdlib>
#include <cstring>

bool address_scheme(const char *address, char (&scheme)[scheme_capacity]) {
    size_t n = 0;
    for (; address[n] && address[n] != ':'; n++) {
        unsigned char c = static_cast<unsigned char>(address[n]);
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (n + 1 >= scheme_capacity || !(letter || (n > 0 && other))) return false;
        scheme[n] = static_cast<char>(c);
    }
    if (n == 0 || address[n] != ':') return false;
    scheme[n] = 0;
    return true;
}

// Whether the command's pair at s is a place for the address: %1 or %0, or %L
// for its long name.
static bool address_slot(const char *s) {
    return s[0] == '%' && (s[1] == '1' || s[1] == '0' || s[1] == 'L' || s[1] == 'l');
}

// Whether the command's pair at s is "%%", which the shell reads as one '%'.
static bool percent_pair(const char *s) {
    return s[0] == '%' && s[1] == '%';
}

// Whether an unquoted command has a space before its first ".exe": CreateProcess
// would then try the text before that space as a program first, so that
// C:\Program Files\X\b.exe starts a C:\Program.exe that happens to exist.
static bool ambiguous_program(const char *command) {
    if (command[0] == '"') return false;
    for (const char *s = command; *s; s++) {
        if (s[0] == '.' && (s[1] | 0x20) == 'e' && (s[2] | 0x20) == 'x' && (s[3] | 0x20) == 'e')
            return memchr(command, ' ', static_cast<size_t>(s - command)) != nullptr;
    }
    return false;
}

static bool no_parameters(const char *s) {
    return s[0] == '%' && s[1] == '*';
}

char *fill_command(const char *command, const char *address) {
    size_t length = 0;
    for (; address[length]; length++) {
        unsigned char c = static_cast<unsigned char>(address[length]);
        if (c == '"' || c <= ' ' || c == 0x7f) return nullptr;
    }
    if (length == 0 || address[length - 1] == '\\') return nullptr;

    if (ambiguous_program(command)) return nullptr;

    size_t slots = 0, kept = 0;
    for (const char *s = command; *s; s++) {
        if (address_slot(s) || no_parameters(s) || percent_pair(s)) {
            slots += address_slot(s);
            kept += percent_pair(s);
            s++;
        } else {
            kept++;
        }
    }
    if (slots == 0 || kept >= command_line_capacity) return nullptr;
    if (length > (command_line_capacity - 1 - kept) / slots) return nullptr;

    char *line = static_cast<char *>(malloc(kept + slots * length + 1));
    if (!line) return nullptr;
    char *out = line;
    for (const char *s = command; *s; s++) {
        if (address_slot(s)) {
            memcpy(out, address, length);
            out += length;
            s++;
        } else if (no_parameters(s)) {
            s++;
        } else if (percent_pair(s)) {
            *out++ = '%';
            s++;
        } else {
            *out++ = *s;
        }
    }
    *out = 0;
    return line;
}

bool names_a_variable(const char *address, bool (*defined)(const char *name, size_t length)) {
    for (const char *open = strchr(address, '%'); open; open = strchr(open + 1, '%')) {
        const char *close = strchr(open + 1, '%');
        if (!close) break;
        size_t n = static_cast<size_t>(close - open - 1);
        if (n > 0 && defined(open + 1, n)) return true;
    }
    return false;
}
