// The compiler, pattern by pattern against the exact program it must produce.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "rx.h"
#include "rx_program.h"

namespace {

// Upper-case two-digit hex with one space between bytes and none before the first: bytes 6 and 0
// give "06 00"; two holds a space, two digits and the terminator.
std::string hex_of(const unsigned char *bytes, int n) {
    std::string s;
    char two[4];
    for (int i = 0; i < n; i++) {
        snprintf(two, sizeof two, i ? " %02X" : "%02X", bytes[i]);
        s += two;
    }
    return s;
}

// 4096 bytes hold every listing here; rx_dump cuts longer text to a terminated prefix.
std::string dump(const regex_program &r) {
    char text[4096];
    rx_dump(&r, text, sizeof text);
    return text;
}

// The programs worked out by hand, byte for byte.
struct compile_case {
    std::string pattern;
    // Written as hex_of prints it, so a mismatch shows both programs in one form.
    const char *code; // hex bytes
    std::string pool;
    int captures;
    // 1 only for "^", where the pattern opens with '^'.
    int anchored;
};

// Each pool holds the pattern's literal and set bytes in order of appearance, as '?&', 'subject='
// then '&'.
const compile_case byte_cases[] = {
    {"[?&]subject=([^&]*)", "06 00 04 00 02 03 02 08 06 01 0A 06 05 0A 01 00 07 01 07 00 00",
     "?&subject=&", 1, 0},
    {"ab+|c", "06 00 01 0D 11 03 00 01 0B 06 03 01 01 00 00 03 02 01 00 07 00 00", "abc", 0, 0},
    {"(a|b)c", "06 00 06 01 01 07 0B 03 00 01 00 03 01 01 00 07 01 03 02 01 07 00 00", "abc", 1, 0},
    {"^", "06 00 08 07 00 00", "", 0, 1},
};

TEST(RxCompile, ProgramsByteForByte) {
    for (const auto &c : byte_cases) {
        regex_program r;
        const char *error = rx_compile(&r, 0, c.pattern.c_str());
        // The listing in the trace lets a failing byte comparison be read instruction by
        // instruction.
        SCOPED_TRACE("pattern '" + c.pattern + "'\n" + dump(r));
        EXPECT_EQ(error, nullptr) << error;
        EXPECT_EQ(hex_of(r.code, r.code_size), c.code);
        // Built from data_size, not strlen, since a pool may hold NUL bytes.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.data), r.data_size), c.pool);
        EXPECT_EQ(r.capture_count, c.captures);
        EXPECT_EQ(r.anchored_at_start, c.anchored);
    }
}

// The rest as rx_dump lists them, which a reader can check by eye: offset,
// instruction, operands and the pool bytes that an instruction refers to.
struct listing_case {
    std::string pattern;
    int captures;
    // 1 only when '^' opens the pattern, even as ^*; a^b and a|^* stay 0.
    int anchored;
    // The listing ends with the whole pool; ']' right after '[' closes an empty set, braces stay
    // literal, an unknown escape such as \w gives its letter, a second '?' wraps an OPTIONAL, and
    // '*?' and '+?' become lazy forms.
    const char *listing;
};

// Each jump operand is an offset from its own instruction: STAR 6 at 5 in abc* resumes at 11, past
// the END closing its body, and BRANCH 15 19 at 2 in a|b|c tries the next alternative at 17 and
// goes on at 21. EXACT, ANY_OF and ANY_BUT carry a pool offset and a length; a literal run is
// split before a quantifier so only its last byte repeats, as 'ab' then STAR over 'c'.
const listing_case listing_cases[] = {
    {"", 0, 0,
     "  0 OPEN 0\n"
     "  2 CLOSE 0\n"
     "  4 END\n"
     "pool ''\n"},
    {"[?&]cc=([^&]*)", 1, 0,
     "  0 OPEN 0\n"
     "  2 ANY_OF 0 2 '?&'\n"
     "  5 EXACT 2 3 'cc='\n"
     "  8 OPEN 1\n"
     " 10 STAR 6\n"
     " 12 ANY_BUT 5 1 '&'\n"
     " 15 END\n"
     " 16 CLOSE 1\n"
     " 18 CLOSE 0\n"
     " 20 END\n"
     "pool '?&cc=&'\n"},
    {"a|b|c", 0, 0,
     "  0 OPEN 0\n"
     "  2 BRANCH 15 19\n"
     "  5 BRANCH 7 11\n"
     "  8 EXACT 0 1 'a'\n"
     " 11 END\n"
     " 12 EXACT 1 1 'b'\n"
     " 15 END\n"
     " 16 END\n"
     " 17 EXACT 2 1 'c'\n"
     " 20 END\n"
     " 21 CLOSE 0\n"
     " 23 END\n"
     "pool 'abc'\n"},
    {"abc*", 0, 0,
     "  0 OPEN 0\n"
     "  2 EXACT 0 2 'ab'\n"
     "  5 STAR 6\n"
     "  7 EXACT 2 1 'c'\n"
     " 10 END\n"
     " 11 CLOSE 0\n"
     " 13 END\n"
     "pool 'abc'\n"},
    {"colou?r", 0, 0,
     "  0 OPEN 0\n"
     "  2 EXACT 0 4 'colo'\n"
     "  5 OPTIONAL 6\n"
     "  7 EXACT 4 1 'u'\n"
     " 10 END\n"
     " 11 EXACT 5 1 'r'\n"
     " 14 CLOSE 0\n"
     " 16 END\n"
     "pool 'colour'\n"},
    {"x??", 0, 0,
     "  0 OPEN 0\n"
     "  2 OPTIONAL 9\n"
     "  4 OPTIONAL 6\n"
     "  6 EXACT 0 1 'x'\n"
     "  9 END\n"
     " 10 END\n"
     " 11 CLOSE 0\n"
     " 13 END\n"
     "pool 'x'\n"},
    {"a*?", 0, 0,
     "  0 OPEN 0\n"
     "  2 STAR_LAZY 6\n"
     "  4 EXACT 0 1 'a'\n"
     "  7 END\n"
     "  8 CLOSE 0\n"
     " 10 END\n"
     "pool 'a'\n"},
    {"a+?", 0, 0,
     "  0 OPEN 0\n"
     "  2 PLUS_LAZY 6\n"
     "  4 EXACT 0 1 'a'\n"
     "  7 END\n"
     "  8 CLOSE 0\n"
     " 10 END\n"
     "pool 'a'\n"},
    {"*", 0, 0,
     "  0 OPEN 0\n"
     "  2 STAR 3\n"
     "  4 END\n"
     "  5 CLOSE 0\n"
     "  7 END\n"
     "pool ''\n"},
    {"x(ab)?", 1, 0,
     "  0 OPEN 0\n"
     "  2 EXACT 0 1 'x'\n"
     "  5 OPTIONAL 10\n"
     "  7 OPEN 1\n"
     "  9 EXACT 1 2 'ab'\n"
     " 12 CLOSE 1\n"
     " 14 END\n"
     " 15 CLOSE 0\n"
     " 17 END\n"
     "pool 'xab'\n"},
    {"\\d+\\s*\\S", 0, 0,
     "  0 OPEN 0\n"
     "  2 PLUS 4\n"
     "  4 DIGIT\n"
     "  5 END\n"
     "  6 STAR 4\n"
     "  8 SPACE\n"
     "  9 END\n"
     " 10 NON_SPACE\n"
     " 11 CLOSE 0\n"
     " 13 END\n"
     "pool ''\n"},
    {"[]a]", 0, 0,
     "  0 OPEN 0\n"
     "  2 ANY_OF 0 0 ''\n"
     "  5 EXACT 0 2 'a]'\n"
     "  8 CLOSE 0\n"
     " 10 END\n"
     "pool 'a]'\n"},
    {"[a-z]", 0, 0,
     "  0 OPEN 0\n"
     "  2 ANY_OF 0 3 'a-z'\n"
     "  5 CLOSE 0\n"
     "  7 END\n"
     "pool 'a-z'\n"},
    {"a{2}", 0, 0,
     "  0 OPEN 0\n"
     "  2 EXACT 0 4 'a{2}'\n"
     "  5 CLOSE 0\n"
     "  7 END\n"
     "pool 'a{2}'\n"},
    {"[a\\s\\0\\d-]", 0, 0,
     "  0 OPEN 0\n"
     "  2 ANY_OF 0 8 'a\\x00\\x0f\\x00\\x00\\x00\\x11-'\n"
     "  5 CLOSE 0\n"
     "  7 END\n"
     "pool 'a\\x00\\x0f\\x00\\x00\\x00\\x11-'\n"},
    {"[a\\]]", 0, 0,
     "  0 OPEN 0\n"
     "  2 ANY_OF 0 2 'a]'\n"
     "  5 CLOSE 0\n"
     "  7 END\n"
     "pool 'a]'\n"},
    {"[^]", 0, 0,
     "  0 OPEN 0\n"
     "  2 ANY_BUT 0 0 ''\n"
     "  5 CLOSE 0\n"
     "  7 END\n"
     "pool ''\n"},
    {"\\.\\n\\0", 0, 0,
     "  0 OPEN 0\n"
     "  2 EXACT 0 1 '.'\n"
     "  5 EXACT 1 1 '\\x0a'\n"
     "  8 EXACT 2 1 '\\x00'\n"
     " 11 CLOSE 0\n"
     " 13 END\n"
     "pool '.\\x0a\\x00'\n"},
    {"\\\xE9[\\\xE9]", 0, 0,
     "  0 OPEN 0\n"
     "  2 EXACT 0 1 '\\xe9'\n"
     "  5 ANY_OF 1 1 '\\xe9'\n"
     "  8 CLOSE 0\n"
     " 10 END\n"
     "pool '\\xe9\\xe9'\n"},
    {"a^b", 0, 0,
     "  0 OPEN 0\n"
     "  2 EXACT 0 1 'a'\n"
     "  5 BOL\n"
     "  6 EXACT 1 1 'b'\n"
     "  9 CLOSE 0\n"
     " 11 END\n"
     "pool 'ab'\n"},
    {"^a", 0, 1,
     "  0 OPEN 0\n"
     "  2 BOL\n"
     "  3 EXACT 0 1 'a'\n"
     "  6 CLOSE 0\n"
     "  8 END\n"
     "pool 'a'\n"},
    {"a^*", 0, 0,
     "  0 OPEN 0\n"
     "  2 STAR 7\n"
     "  4 EXACT 0 1 'a'\n"
     "  7 BOL\n"
     "  8 END\n"
     "  9 CLOSE 0\n"
     " 11 END\n"
     "pool 'a'\n"},
    {"^*", 0, 1,
     "  0 OPEN 0\n"
     "  2 STAR 4\n"
     "  4 BOL\n"
     "  5 END\n"
     "  6 CLOSE 0\n"
     "  8 END\n"
     "pool ''\n"},
    {"\\w\\b\\x", 0, 0,
     "  0 OPEN 0\n"
     "  2 EXACT 0 1 'w'\n"
     "  5 EXACT 1 1 'b'\n"
     "  8 EXACT 2 1 'x'\n"
     " 11 CLOSE 0\n"
     " 13 END\n"
     "pool 'wbx'\n"},
    // A quantifier right after '|' has an empty body, as at the start of a level.
    {"a|*", 0, 0,
     "  0 OPEN 0\n"
     "  2 BRANCH 7 11\n"
     "  5 EXACT 0 1 'a'\n"
     "  8 END\n"
     "  9 STAR 3\n"
     " 11 END\n"
     " 12 END\n"
     " 13 CLOSE 0\n"
     " 15 END\n"
     "pool 'a'\n"},
    {"a|^*", 0, 0,
     "  0 OPEN 0\n"
     "  2 BRANCH 7 12\n"
     "  5 EXACT 0 1 'a'\n"
     "  8 END\n"
     "  9 STAR 4\n"
     " 11 BOL\n"
     " 12 END\n"
     " 13 END\n"
     " 14 CLOSE 0\n"
     " 16 END\n"
     "pool 'a'\n"},
    // A second quantifier on a split run wraps the first: 'ab', then (c*)*.
    {"abc**", 0, 0,
     "  0 OPEN 0\n"
     "  2 EXACT 0 2 'ab'\n"
     "  5 STAR 9\n"
     "  7 STAR 6\n"
     "  9 EXACT 2 1 'c'\n"
     " 12 END\n"
     " 13 END\n"
     " 14 CLOSE 0\n"
     " 16 END\n"
     "pool 'abc'\n"},
    {"(a)(b)", 2, 0,
     "  0 OPEN 0\n"
     "  2 OPEN 1\n"
     "  4 EXACT 0 1 'a'\n"
     "  7 CLOSE 1\n"
     "  9 OPEN 2\n"
     " 11 EXACT 1 1 'b'\n"
     " 14 CLOSE 2\n"
     " 16 CLOSE 0\n"
     " 18 END\n"
     "pool 'ab'\n"},
};

// The listing of the field pattern '[?&]NAME=([^&]*)': the field patterns
// differ only in the literal's length and the pool position of the set after
// it. The hand-written '[?&]cc=' listing above pins this down.
std::string field_listing(const std::string &name) {
    // The code offsets never change with the name, since an EXACT instruction takes three bytes
    // whatever its length; only the literal, its length and the later set's pool offset do.
    const std::string literal = name + "=";
    // For "bcc" the literal "bcc=" is 4 bytes, so after is 6 and the pool reads '?&bcc=&'.
    const int after = 2 + static_cast<int>(literal.size()); // the pool position of '&'
    char text[512];
    snprintf(text, sizeof text,
             "  0 OPEN 0\n"
             "  2 ANY_OF 0 2 '?&'\n"
             "  5 EXACT 2 %d '%s'\n"
             "  8 OPEN 1\n"
             " 10 STAR 6\n"
             " 12 ANY_BUT %d 1 '&'\n"
             " 15 END\n"
             " 16 CLOSE 1\n"
             " 18 CLOSE 0\n"
             " 20 END\n"
             "pool '?&%s&'\n",
             static_cast<int>(literal.size()), literal.c_str(), after, literal.c_str());
    return text;
}

// Compiled with RX_IGNORE_CASE, yet the pool keeps the name as written.
TEST(RxCompile, FieldPatternsAsListed) {
    for (const char *name : {"cc", "bcc", "body", "to", "subject"}) {
        regex_program r;
        std::string pattern = std::string("[?&]") + name + "=([^&]*)";
        SCOPED_TRACE("pattern '" + pattern + "'");
        ASSERT_EQ(rx_compile(&r, RX_IGNORE_CASE, pattern.c_str()), nullptr);
        EXPECT_EQ(dump(r), field_listing(name));
        EXPECT_EQ(r.capture_count, 1);
    }
}

// Every listing is checked under both options, and the options value is kept in r.options.
TEST(RxCompile, ProgramsAsListed) {
    for (const auto &c : listing_cases) {
        // The option changes how literals are compared, not the program.
        for (int options : {0, RX_IGNORE_CASE}) {
            regex_program r;
            SCOPED_TRACE("pattern '" + c.pattern + "', options " + std::to_string(options));
            EXPECT_EQ(rx_compile(&r, options, c.pattern.c_str()), nullptr);
            EXPECT_EQ(dump(r), c.listing);
            EXPECT_EQ(r.capture_count, c.captures);
            EXPECT_EQ(r.anchored_at_start, c.anchored);
            EXPECT_EQ(r.options, options);
        }
    }
}

struct error_case {
    std::string pattern;
    const char *message;
};

// The frame of OPEN 0, CLOSE 0 and END takes five code bytes and each '.' one, so 251 dots make
// 256 bytes (see Limits) and 252 are refused; each () takes four, so 126 nested pairs need 509
// bytes.
TEST(RxCompile, Errors) {
    const error_case errors[] = {
        {"(a", "No closing bracket"},
        {"((a)", "No closing bracket"},
        {"[a", "No closing ']' bracket"},
        {"[a\\", "No closing ']' bracket"},
        {")", "Unbalanced brackets"},
        {"a)b", "Unbalanced brackets"},
        {"a|b)c", "Unbalanced brackets"},
        {std::string(252, '.'), "RE is too long (code overflow)"},
        {std::string(257, 'a'), "RE is too long (data overflow)"},
        // 256 pool bytes in one run or set: the length operand cannot hold it.
        {std::string(256, 'a'), "RE is too long (data overflow)"},
        {"[" + std::string(256, 'a') + "]", "RE is too long (data overflow)"},
        // The data overflow comes first; the missing ')' is recorded last.
        {"(" + std::string(300, 'a'), "No closing bracket"},
        // Fewer than three free code bytes at the end beat every other error.
        {"(" + std::string(300, '.'), "RE is too long (code overflow)"},
        {std::string(100000, '('), "RE is too long (code overflow)"},
        {std::string(100000, '(') + std::string(100000, ')'), "RE is too long (code overflow)"},
        {std::string(126, '(') + std::string(126, ')'), "RE is too long (code overflow)"},
    };
    for (const auto &e : errors) {
        regex_program r;
        // Only 40 bytes of the pattern go into the trace, since some run to 200000 bytes.
        SCOPED_TRACE("pattern '" + e.pattern.substr(0, 40) + "' of " +
                     std::to_string(e.pattern.size()) + " bytes");
        const char *got = rx_compile(&r, 0, e.pattern.c_str());
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, e.message);
        // Even a refused compile must leave both sizes within their capacities.
        EXPECT_LE(r.code_size, code_capacity);
        EXPECT_LE(r.data_size, data_capacity);
    }
}

TEST(RxCompile, Limits) {
    regex_program r;
    // 251 + 5 = 256 code bytes, the largest program this file lets pass.
    EXPECT_EQ(rx_compile(&r, 0, std::string(251, '.').c_str()), nullptr);
    EXPECT_EQ(r.code_size, 256);
    // 255 literal bytes still fit the one EXACT instruction at offset 2; the Errors table refuses
    // 256.
    EXPECT_EQ(rx_compile(&r, 0, std::string(255, 'a').c_str()), nullptr);
    EXPECT_EQ(hex_of(r.code + 2, 3), "03 00 FF");
    // As many groups as a program can hold all compile and all get a number.
    std::string groups;
    // Each () costs four code bytes, OPEN n and CLOSE n, so max_groups pairs must compile and be
    // numbered.
    for (int i = 0; i < max_groups; i++) groups += "()";
    EXPECT_EQ(rx_compile(&r, 0, groups.c_str()), nullptr);
    EXPECT_EQ(r.capture_count, max_groups);
    // One pair more is refused, whatever message it gives.
    EXPECT_NE(rx_compile(&r, 0, (groups + "()").c_str()), nullptr);
}

TEST(RxCompile, DumpListsInstructionsAndPool) {
    regex_program r;
    ASSERT_EQ(rx_compile(&r, 0, "[?&]subject=([^&]*)"), nullptr);
    EXPECT_EQ(dump(r), "  0 OPEN 0\n"
                       "  2 ANY_OF 0 2 '?&'\n"
                       "  5 EXACT 2 8 'subject='\n"
                       "  8 OPEN 1\n"
                       " 10 STAR 6\n"
                       " 12 ANY_BUT 10 1 '&'\n"
                       " 15 END\n"
                       " 16 CLOSE 1\n"
                       " 18 CLOSE 0\n"
                       " 20 END\n"
                       "pool '?&subject=&'\n");
    char small[8];
    // rx_dump returns the length the whole listing needs, more than the buffer, and still writes a
    // terminated prefix of sizeof small - 1 bytes.
    EXPECT_GT(rx_dump(&r, small, sizeof small), sizeof small);
    EXPECT_STREQ(small, "  0 OPE");
}

} // namespace
