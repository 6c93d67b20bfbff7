// libFuzzer target for the Windows launch's rules: the input is a registered
// command, a NUL, then the address.
//
// Checked besides memory safety: a command line fits CreateProcessA's limit,
// holds the address, and is never made for an address that could change how
// the program splits it, nor from an unquoted command with a space before its
// first ".exe"; a scheme is a prefix of the address.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launch_rules.h"

constexpr size_t max_input = 40000; // past the command line's limit

static void check(bool ok) {
    if (!ok) abort();
}

static bool every_name(const char *, size_t) {
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > max_input) return 0;
    std::string input(reinterpret_cast<const char *>(data), size);
    size_t nul = input.find('\0');
    if (nul == std::string::npos) return 0;
    std::string command = input.substr(0, nul);
    std::string address = input.substr(nul + 1);
    address.resize(strlen(address.c_str()));

    char scheme[scheme_capacity];
    if (address_scheme(address.c_str(), scheme)) {
        size_t n = strlen(scheme);
        check(n > 0 && n < scheme_capacity && address.compare(0, n, scheme) == 0 &&
              address[n] == ':');
    }

    char *line = fill_command(command.c_str(), address.c_str());
    if (line) {
        check(strlen(line) < command_line_capacity);
        check(strstr(line, address.c_str()) != nullptr);
        check(address.find_first_of("\" \t\r\n") == std::string::npos && address.back() != '\\');
        std::string lower = command;
        for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        size_t exe = lower.find(".exe");
        check(command[0] == '"' || exe == std::string::npos ||
              command.find(' ') == std::string::npos || command.find(' ') > exe);
    }
    free(line);

    // With every name defined, a span exists exactly when two '%' signs enclose
    // at least one byte.
    size_t first = address.find('%');
    bool span = false;
    for (size_t at = first; at != std::string::npos && !span;) {
        size_t next = address.find('%', at + 1);
        if (next == std::string::npos) break;
        span = next > at + 1;
        at = next;
    }
    check(names_a_variable(address.c_str(), every_name) == span);
    return 0;
}
