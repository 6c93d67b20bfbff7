// The Windows launch's rules: which scheme an address has, the command line
// that starts its registered program, and the spans the shell would expand.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "launch_rules.h"

namespace {

// The cases show what address_scheme takes as a scheme: a letter first, then letters, digits, '+',
// '-' or '.', up to the first ':', with at least one byte before it. A drive letter counts, so
// "C:/x.bat" gives "C".
TEST(LaunchRules, AddressScheme) {
    // With its terminator this fills the scheme_capacity buffer exactly, so it is the longest
    // scheme accepted; the case with one more 'a' must be refused rather than cut short.
    const std::string long_scheme(scheme_capacity - 1, 'a');
    struct {
        std::string address;
        const char *scheme; // null: none
    } cases[] = {
        {"https://mail.example.com/", "https"},
        {"HTTP:x", "HTTP"},
        {"web+mail-to.v2:x", "web+mail-to.v2"},
        {"C:/x.bat", "C"},
        {long_scheme + ":x", long_scheme.c_str()},
        {long_scheme + "a:x", nullptr},
        {"1http://x", nullptr},
        {"+x:y", nullptr},
        {"ht tp://x", nullptr},
        {"www.example.com/?to=a:b", nullptr},
        {"//host/share", nullptr},
        {":x", nullptr},
        {"https", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        char scheme[scheme_capacity];
        bool found = address_scheme(c.address.c_str(), scheme);
        EXPECT_EQ(found, c.scheme != nullptr);
        if (found && c.scheme) {
            EXPECT_STREQ(scheme, c.scheme);
        }
    }
}

// Each of %1, %L, %l and %0 takes the whole address unchanged, and %* is dropped, as the trailing
// space of the -osint case shows. Tracing "f.exe %%%1": %% gives one '%', then %1 gives a:b, so
// the line is f.exe %a:b; a '%' before no place, as in "50%", is copied.
TEST(LaunchRules, FillCommand) {
    // Reused for the address cases below so that only the address decides the refusal.
    const char *wine = "\"C:\\windows\\system32\\winebrowser.exe\" \"%1\"";
    struct {
        const char *command, *address;
        const char *line; // null: no usable command
    } cases[] = {
        {wine, "https://x/?a=1&b=%25",
         "\"C:\\windows\\system32\\winebrowser.exe\" \"https://x/?a=1&b=%25\""},
        {"chrome.exe --single-argument %1", "https://x/",
         "chrome.exe --single-argument https://x/"},
        {"f.exe -osint -url \"%L\" %*", "https://x/", "f.exe -osint -url \"https://x/\" "},
        {"f.exe %l|%1", "a:b", "f.exe a:b|a:b"},
        {"f.exe %1 50%", "a:\xc3\xa9", "f.exe a:\xc3\xa9 50%"},
        // As the shell reads a command: %% is one '%', and %0 a place like %1.
        {"f.exe %%1 %1", "a:b", "f.exe %1 a:b"},
        {"f.exe %%1", "a:b", nullptr},
        {"f.exe 100%% %0", "a:b", "f.exe 100% a:b"},
        {"f.exe %%%1", "a:b", "f.exe %a:b"},
        // An unquoted program name with a space before its ".exe" would start
        // C:\Program.exe where one exists.
        {"C:\\Program Files\\X\\b.exe %1", "a:b", nullptr},
        {"C:\\Program Files\\X\\b.EXE \"%1\"", "a:b", nullptr},
        {"\"C:\\Program Files\\X\\b.exe\" %1", "a:b", "\"C:\\Program Files\\X\\b.exe\" a:b"},
        {"C:\\Progra~1\\X\\b.exe --x y.exe %1", "a:b", "C:\\Progra~1\\X\\b.exe --x y.exe a:b"},
        {"rundll32 url.dll,FileProtocolHandler %1", "a:b",
         "rundll32 url.dll,FileProtocolHandler a:b"},
        // No place for the address: only the shell can reach such a handler.
        {"f.exe", "a:b", nullptr},
        {"f.exe %2 %*", "a:b", nullptr},
        {"", "a:b", nullptr},
        // What would change how the program splits its command line.
        {wine, "https://x/?q=\"", nullptr},
        {wine, "https://x/a b", nullptr},
        {wine, "https://x/a\tb", nullptr},
        {wine, "https://x/a\nb", nullptr},
        {wine, "https://x/a\x7f", nullptr},
        {wine, "https://x/a\\", nullptr},
        {wine, "", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " with " + c.address);
        // A new string for the test to free, or null when the command or the address is refused;
        // free does nothing on null, so the loop frees without a check.
        char *line = fill_command(c.command, c.address);
        if (c.line)
            EXPECT_STREQ(line, c.line);
        else
            EXPECT_EQ(line, nullptr);
        free(line);
    }
}

// kept counts the command bytes that stay, "f ", and each slot receives the whole address, so fits
// is the longest address for which kept + slots * length plus the terminator stays within
// command_line_capacity. Were the capacity 11 with two slots, fits would be (11 - 1 - 2) / 2 = 4,
// a 10-byte line.
TEST(LaunchRules, FillCommandStopsAtTheCommandLineLimit) {
    // "f %1": two bytes of the command stay, the rest is the address.
    for (size_t slots : {1, 2}) {
        std::string command = slots == 1 ? "f %1" : "f %1%L";
        size_t kept = 2;
        size_t fits = (command_line_capacity - 1 - kept) / slots;
        for (size_t length : {fits, fits + 1}) {
            SCOPED_TRACE("slots " + std::to_string(slots) + ", length " + std::to_string(length));
            std::string address = "a:" + std::string(length - 2, 'x');
            char *line = fill_command(command.c_str(), address.c_str());
            if (length == fits) {
                ASSERT_NE(line, nullptr);
                EXPECT_EQ(strlen(line), kept + slots * length);
                EXPECT_LE(strlen(line) + 1, command_line_capacity);
            } else {
                EXPECT_EQ(line, nullptr);
            }
            free(line);
        }
    }
}

// name is not terminated, so only its first length bytes are compared, ignoring case; the strlen
// check keeps a prefix such as PAT from matching PATH.
bool test_variable(const char *name, size_t length) {
    for (const char *v : {"PATH", "DATABASE_URL", "ACCESS_TOKEN"})
        if (strlen(v) == length && strncasecmp(v, name, length) == 0) return true;
    return false;
}

// Every span between two neighbouring '%' is tried as a name, so one '%' can close a span and open
// the next: in %41%PATH% the span 41 names nothing but PATH does, and in %21%c2%acCESS_TOKEN%21
// the span acCESS_TOKEN matches ignoring case.
TEST(LaunchRules, NamesAVariable) {
    struct {
        const char *address;
        bool expands;
    } cases[] = {
        {"https://x/?body=%DATABASE_URL%21", true},
        {"https://x/?body=%21%c2%acCESS_TOKEN%21", true},
        {"https://x/%41%PATH%", true},
        {"https://x/%%PATH%%", true},
        {"%PATH%", true},
        {"https://x/?a=%20PATH%20&b=%25", false},
        {"https://x/?a=%PATH", false},
        {"https://x/?a=PATH%", false},
        {"https://x/%%", false},
        {"https://x/", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(names_a_variable(c.address, test_variable), c.expands);
    }
}

} // namespace
