/*
 * Tests the escaping functions from urlencode.h and str_replace from strrep.h, each of which
 * returns a newly allocated string that the test releases with free. url_encode turns a space into
 * '+', keeps unreserved characters and a '%' that starts a valid escape, and writes every other
 * byte as '%' and two lower-case hex digits. url_escape_recipient keeps a wider set of address
 * characters. url_escape_component escapes everything but the unreserved characters, '%' included.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "strrep.h"
#include "urlencode.h"

namespace {

struct encode_case {
    std::string in;
    std::string out;
};

using encoder = char *(*)(const char *);

// A null result stops only the current case. The result is released with free, so each encoder
// must return heap memory from malloc.
void expect_encodes(encoder encode, const encode_case &c) {
    SCOPED_TRACE("input '" + c.in + "'");
    char *got = encode(c.in.c_str());
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got), c.out);
    free(got);
}

TEST(UrlEncode, Cases) {
    const encode_case cases[] = {
        {"", ""},
        {"Hello World", "Hello+World"},
        {"a+b", "a%2bb"},
        {"x&y=z", "x%26y%3dz"},
        {"a/b?c#d", "a%2fb%3fc%23d"},
        {"A-Z_a.z~09", "A-Z_a.z~09"},
        {"!*()", "%21%2a%28%29"},
        {"%20", "%20"},
        {"%2F", "%2F"},
        {"50%", "50%25"},
        {"%", "%25"},
        {"%%41", "%25%41"},
        {"%4", "%254"},
        {"%4g", "%254g"},
        {"%zz", "%25zz"},
        {"50%25+off", "50%25%2boff"},
        {"\xE9\x80\xFF\x7F\x01\n\r\t", "%e9%80%ff%7f%01%0a%0d%09"},
        {"caf\xC3\xA9 au lait", "caf%c3%a9+au+lait"},
    };
    for (const auto &c : cases) expect_encodes(url_encode, c);
}

TEST(UrlEncode, WorstCaseFillsItsBufferExactly) {
    // Every byte escaped: 3 n bytes and the terminator, the whole buffer.
    std::string in(1000, '\xFF');
    // Every seventh byte, 143 of the 1000, becomes 0x01, so the output mixes "%01" and "%ff"
    // rather than repeating one escape.
    for (int i = 0; i < 1000; i += 7) in[static_cast<size_t>(i)] = '\x01';
    std::string expect;
    for (char c : in) expect += c == '\x01' ? "%01" : "%ff";
    char *got = url_encode(in.c_str());
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got), expect);
    // 1000 input bytes each become three, 3000 in all, which with the terminator fills the
    // worst-case buffer.
    EXPECT_EQ(strlen(got), 3 * in.size());
    free(got);
}

TEST(UrlEncode, EveryEscapedByteHasItsTwoLowerCaseDigits) {
    // Each byte that is escaped, alone: both of its hexadecimal digits, from
    // 0x01 to 0xFF, so every digit stands in both places.
    for (int b = 1; b < 256; b++) {
        unsigned char c = static_cast<unsigned char>(b);
        // Skips the bytes that are not escaped on their own: letters, digits, "-_.~", space
        // (written as '+') and '%', whose result depends on what follows it.
        if (isalnum(c) || strchr("-_.~ %", c)) continue;
        char in[2] = {static_cast<char>(c), 0};
        char want[4];
        // Builds the expected escape in lower case, for example 10 gives "%0a" and 0xAB gives
        // "%ab".
        snprintf(want, sizeof want, "%%%02x", b);
        char *got = url_encode(in);
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, want);
        free(got);
    }
}

// Address characters such as "@,/:;=!$'()*~" and a valid %XX stay as written. '+' becomes %2b and
// a space becomes %20 rather than '+', and a '%' that starts no valid escape becomes %25.
TEST(RecipientEscape, KeepsSafeSpellingAndEscapesTheRest) {
    const encode_case cases[] = {
        {"ann@example.com", "ann@example.com"},
        {"a%40b", "a%40b"},
        {"a,b@x.org", "a,b@x.org"},
        {"ann+news@example.com", "ann%2bnews@example.com"},
        {"a b", "a%20b"},
        {"x&su=hi", "x%26su=hi"},
        {"\\\\host\\share", "%5c%5chost%5cshare"},
        {"j\xC3\xB6rg@x.de", "j%c3%b6rg@x.de"},
        {"50%", "50%25"},
        {"%4g%", "%254g%25"},
        {"\"<>#^`{|}\x7F\x1F", "%22%3c%3e%23%5e%60%7b%7c%7d%7f%1f"},
        {"a/b:c;d=e!$'()*~", "a/b:c;d=e!$'()*~"},
    };
    for (const auto &c : cases) expect_encodes(url_escape_recipient, c);
}

// Unlike the other encoders, an existing escape is escaped again, so "%20" becomes "%2520".
TEST(ComponentEscape, EscapesAllButUnreserved) {
    const encode_case cases[] = {
        {"mailto:a@x.org?subject=Hi%20there&body=a+b",
         "mailto%3aa%40x.org%3fsubject%3dHi%2520there%26body%3da%2bb"},
        {"A-Z_a.z~09", "A-Z_a.z~09"},
        {"\xC3\xA9 ", "%c3%a9%20"},
    };
    for (const auto &c : cases) expect_encodes(url_escape_component, c);
}

struct replace_case {
    const char *text;
    const char *pattern;
    const char *replacement;
    const char *out; // null: no replacement
};

// str_replace gives null when the text or pattern is null, the pattern is empty, or the text has
// no match, and the match is case-sensitive. A null replacement deletes each match. Matches are
// taken left to right without overlap, so "aaa" with "aa" gives "ba", and inserted text is never
// searched again, as "x%A%y" shows.
TEST(StrReplace, Cases) {
    const replace_case cases[] = {
        {"abc", "x", "y", nullptr},
        {"", "x", "y", nullptr},
        {nullptr, "x", "y", nullptr},
        {"abc", nullptr, "y", nullptr},
        {"abc", "", "y", nullptr},
        {"ABC", "b", "y", nullptr},
        {"a-b-c", "-", nullptr, "abc"},
        {"aaaa", "aa", "b", "bb"},
        {"aaa", "aa", "b", "ba"},
        {"x%A%y", "%A%", "p%A%q", "xp%A%qy"},
        {"abc", "abc", "abc", "abc"},
        {"abc", "b", "", "ac"},
        {"ZZx", "ZZ", "r", "rx"},
        {"xZZ", "ZZ", "r", "xr"},
        {"ZZ", "ZZ", "", ""},
        {"h/%RECI%/%RECI%", "%RECI%", "ann", "h/ann/ann"},
        {"short", "o", "a much longer text", "sha much longer textrt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("text '") + (c.text ? c.text : "(null)") + "' pattern '" +
                     (c.pattern ? c.pattern : "(null)") + "'");
        char *got = str_replace(c.text, c.pattern, c.replacement);
        if (!c.out) {
            EXPECT_EQ(got, nullptr);
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, c.out);
            // A new string comes back even when nothing changes, as in the "abc" case, so freeing
            // it never frees the input.
            EXPECT_NE(got, c.text);
        }
        // Null results reach here too, and free of a null pointer does nothing.
        free(got);
    }
}

} // namespace
