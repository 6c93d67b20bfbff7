// The matcher and rx_match: (pattern, options, subject) to outcome and captures.

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "rx.h"
#include "rx_plain_search.h"
#include "rx_program.h"

namespace {

const char *const no_match = "No match";

// What trying every start position in turn gives, without the shortcuts of
// rx_match: the message (null for a match, else the compile error or "No
// match"), the whole match ("-" for none, "error" when the pattern does not
// compile), and every group's string as rx_match converts it.
struct plain_result {
    const char *message;
    std::string whole;
    std::vector<std::string> groups;
};

plain_result plain_search(const std::string &pattern, int options, const std::string &subject) {
    regex_program r;
    if (const char *error = rx_compile(&r, options, pattern.c_str())) return {error, "error", {}};
    capture_span caps[capture_capacity];
    int start = 0, pos = 0;
    if (!rx_plain_search(&r, subject.data(), static_cast<int>(subject.size()), caps, &start, &pos))
        return {no_match, "-", {}};
    plain_result found{
        nullptr, subject.substr(static_cast<size_t>(start), static_cast<size_t>(pos - start)), {}};
    for (int i = 1; i <= r.capture_count; i++)
        found.groups.push_back(
            caps[i].len < 0 ? "" : std::string(caps[i].start, static_cast<size_t>(caps[i].len)));
    return found;
}

struct match_case {
    std::string pattern;
    int options;
    std::string subject;
    std::string whole;  // the whole match, "-" for none
    std::string group1; // group 1 as a string, when the pattern has groups
};

const std::string ws = " \t\n\v\f\r";

const match_case cases[] = {
    {"a*a", 0, "aaa", "aaa", ""},
    {"(a|ab)c", 0, "abc", "-", ""},
    {"(ab|a)c", 0, "abc", "abc", "ab"},
    {"(a*)a", 0, "aa", "aa", "a"},
    {"(a*|b)a", 0, "aa", "-", ""},
    {"a*?", 0, "aaa", "a", ""},
    {"a+?", 0, "aaa", "aa", ""},
    {"a*?a", 0, "aaa", "aa", ""},
    {"a*?b.c", 0, "abaabxc", "aabxc", ""},
    {"(.)+", 0, "abc", "abc", "a"},
    {"(.)*x", 0, "abcx", "abcx", ""},
    {"(a)x|ay", 0, "ay", "ay", "a"},
    {"(a)|b", 0, "b", "b", ""},
    {"x(a)*", 0, "xaa", "xaa", ""},
    {"abcd", 0, "abc", "-", ""},
    {"[]", 0, "abc", "-", ""},
    {"[^]", 0, "a", "a", ""},
    {"^a[^]", 0, "a", "-", ""},
    {"ab", RX_IGNORE_CASE, "xAB", "AB", ""},
    {"(ab)", RX_IGNORE_CASE, "xAB", "AB", "AB"},
    {"[a]", RX_IGNORE_CASE, "A", "-", ""},
    {"\\d+", RX_IGNORE_CASE,
     "x\xD9\xB3"
     "12",
     "12", ""},
    {"$", 0, "abc", "-", ""},
    {"c$", 0, "abc", "c", ""},
    {"b$", 0, "ab\n", "-", ""},
    {"a^", 0, "aa", "-", ""},
    {std::string("a.b", 3), 0, std::string("a\0b", 3), std::string("a\0b", 3), ""},
    {"a[^x]b", 0, std::string("a\0b", 3), std::string("a\0b", 3), ""},
    {"^a|b", 0, "xb", "-", ""},
    {"a|^b", 0, "ab", "a", ""},
    {"", 0, "", "-", ""},
    {"a*", 0, "", "-", ""},
    {"^", 0, "", "", ""},
    {"^$", 0, "", "", ""},
    {"^a*", 0, "", "", ""},
    {"a*", 0, "baa", "", ""},
    {"[?&]subject=([^&]*)", RX_IGNORE_CASE, "?Subject=Hello&body=x", "?Subject=Hello", "Hello"},
    {"[?&]cc=([^&]*)", RX_IGNORE_CASE, "?bcc=x&cc=y", "&cc=y", "y"},
    {"[?&]subject=([^&]*)", RX_IGNORE_CASE, "?subject=a?cc=b", "?subject=a?cc=b", "a?cc=b"},
    // Bodies that consume nothing end their loop.
    {"()*x", 0, "x", "x", ""},
    {"(a*)*", 0, "aaa", "aaa", ""},
    {"(^)*a", 0, "ba", "a", ""},
    {"*", 0, "x", "", ""},
    {"a**", 0, "aaa", "aaa", ""},
    {"(a?)+", 0, "aa", "aa", "a"},
    {"(a?)+?b", 0, "aab", "aab", "a"},
    {"()+x", 0, "x", "x", ""},
    {"(a*)*?b", 0, "ab", "ab", ""},
    {"a|*", 0, "b", "", ""},
    {"x|^*y", 0, "y", "y", ""},
    {"abc**", 0, "xabccc", "abccc", ""},
    {"abc*+d", 0, "abccd abd", "abccd", ""},
    // Class escapes inside sets; members above 0x7F compare unsigned.
    {"[\\d]+", 0, "ab123c", "123", ""},
    {"[^\\d]+", 0, "12ab3", "ab", ""},
    {"[\\s]+", 0, "a" + ws + "b", ws, ""},
    {"[\\S]+", 0, "  a\xF0\x9F\x98\x80 b", "a\xF0\x9F\x98\x80", ""},
    {"[\\0]", 0, std::string("a\0", 2), std::string("\0", 1), ""},
    {"[x\\0]+", 0, std::string("ax\0x", 4), std::string("x\0x", 3), ""},
    {"[\xE9]", 0, "caf\xE9", "\xE9", ""},
    {"[^\xE9]+", 0, "\xE9\xE8\xE9", "\xE8", ""},
    {"\\s+", 0, "a" + ws + "b", ws, ""},
    {"\\S+", 0, ws + "\x80\xFF", "\x80\xFF", ""},
    {"\\d+", 0,
     "\xB2"
     "7",
     "7", ""},
    {"(\\d)\\d", 0, "42", "42", "4"},
};

TEST(RxMatch, Table) {
    for (const auto &c : cases) {
        SCOPED_TRACE("pattern '" + c.pattern + "' subject '" + c.subject + "'");
        // The subject in a buffer of exactly its length: no terminator to lean on.
        std::vector<char> subject(c.subject.begin(), c.subject.end());
        const char *data = subject.empty() ? "" : subject.data();
        int len = static_cast<int>(subject.size());
        EXPECT_EQ(plain_search(c.pattern, c.options, c.subject).whole, c.whole);

        regex_program r;
        ASSERT_EQ(rx_compile(&r, c.options, c.pattern.c_str()), nullptr);
        std::vector<char> buffers(static_cast<size_t>(r.capture_count + 1) * 64, 'Z');
        const char *got;
        if (r.capture_count == 0)
            got = rx_match(c.options, c.pattern.c_str(), data, len);
        else if (r.capture_count == 1)
            got = rx_match(c.options, c.pattern.c_str(), data, len, RX_STRING, 64, buffers.data());
        else
            got = rx_match(c.options, c.pattern.c_str(), data, len, RX_STRING, 64, buffers.data(),
                           RX_STRING, 64, buffers.data() + 64);
        if (c.whole == "-") {
            EXPECT_STREQ(got, no_match);
            // A search that finds nothing writes nothing of the caller's.
            if (r.capture_count > 0) {
                EXPECT_EQ(buffers, std::vector<char>(buffers.size(), 'Z'));
            }
        } else {
            EXPECT_EQ(got, nullptr) << got;
            if (r.capture_count > 0) {
                EXPECT_STREQ(buffers.data(), c.group1.c_str());
            }
        }
    }
}

TEST(RxMatch, SearchesEveryStartPositionOnce) {
    // The first-byte shortcut agrees with the plain search on subjects where
    // the possible first bytes occur often, rarely and not at all.
    const char *patterns[] = {"[?&]to=([^&]*)", "a+b", "\\d\\d", "[xyz]q", "\\sx", "(b)c"};
    const char *subjects[] = {"",     "?&&?to=&to=1", "aaab",      "x1y22",     "zzzq",
                              " \tx", "abcbc",        "&to&to=&&", "\341a\341b"};
    for (const char *p : patterns) {
        for (const char *s : subjects) {
            for (int options : {0, RX_IGNORE_CASE}) {
                SCOPED_TRACE(std::string(p) + " on " + s);
                plain_result plain = plain_search(p, options, s);
                std::string expect_group = plain.groups.empty() ? "" : plain.groups[0];
                char group[32] = "";
                const char *got =
                    rx_match(options, p, s, static_cast<int>(strlen(s)), RX_STRING, 32, group);
                EXPECT_EQ(got == nullptr, plain.message == nullptr);
                EXPECT_EQ(group, got ? "" : expect_group);
            }
        }
    }
}

TEST(RxMatch, SearchShortcutsAgreeWithThePlainSearch) {
    // rx_match skips start positions by the rarest bytes of the program's
    // straight-line start and by the start itself; on random patterns and
    // subjects it must give what trying every position gives: the result,
    // every group, the error text.
    const char atoms[][6] = {"a",   "b",    "A",    "&",    "?", "=",   "x", ".", "\\d",
                             "\\s", "[?&]", "[^&]", "[ab]", "(", ")",   "|", "*", "+",
                             "?",   "*?",   "+?",   "^",    "$", "sub", "j"};
    const char bytes[] = "aAbB?&=xj1 s";
    unsigned seed = 12345;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    constexpr int groups_passed = 10;
    int matched = 0;
    for (int round = 0; round < 20000; round++) {
        std::string pattern;
        for (unsigned n = 1 + next(8); n > 0; n--) pattern += atoms[next(std::size(atoms))];
        std::string subject;
        for (unsigned n = next(24); n > 0; n--) subject += bytes[next(sizeof bytes - 1)];
        // Every eighth subject is long: the search then looks for the rarest
        // bytes of the start, which come densely, sparsely or not at all.
        if (round % 8 == 0) {
            std::string piece = subject;
            while (subject.size() < 300) {
                subject +=
                    next(4) ? piece : std::string(40 + next(200), bytes[next(sizeof bytes - 1)]);
                if (next(3) == 0) subject += bytes[next(sizeof bytes - 1)];
            }
            // and holds the pattern's own letters near its end, in either case.
            std::string text;
            for (char c : pattern)
                if (isalnum(static_cast<unsigned char>(c)) || c == '&' || c == '?' || c == '=')
                    text += next(2) ? static_cast<char>(toupper(c)) : c;
            subject.insert(subject.size() - next(20), text);
        }
        int options = static_cast<int>(next(2));
        SCOPED_TRACE("pattern '" + pattern + "' on '" + subject + "', options " +
                     std::to_string(options));
        plain_result plain = plain_search(pattern, options, subject);
        if (plain.groups.size() > groups_passed) continue;
        char got[groups_passed][32] = {};
        const char *result =
            rx_match(options, pattern.c_str(), subject.data(), static_cast<int>(subject.size()),
                     RX_STRING, 32, got[0], RX_STRING, 32, got[1], RX_STRING, 32, got[2], RX_STRING,
                     32, got[3], RX_STRING, 32, got[4], RX_STRING, 32, got[5], RX_STRING, 32,
                     got[6], RX_STRING, 32, got[7], RX_STRING, 32, got[8], RX_STRING, 32, got[9]);
        if (plain.message) {
            ASSERT_STREQ(result, plain.message);
            continue;
        }
        ASSERT_EQ(result, nullptr) << result;
        matched++;
        for (size_t i = 0; i < plain.groups.size(); i++)
            ASSERT_EQ(got[i], plain.groups[i]) << "group " << i + 1;
    }
    EXPECT_GT(matched, 2000); // the table is no pile of errors
}

TEST(RxMatch, Messages) {
    char buf[8] = "keep";
    int value = 7;
    // A compile error comes first and reads no triple, even for an empty subject.
    EXPECT_STREQ(rx_match(0, "(a", "", 0), "No closing bracket");
    EXPECT_STREQ(rx_match(0, "a", "b", 1), no_match);
    EXPECT_STREQ(rx_match(0, "(b)", "abc", 3, 3, 4, &value),
                 "Unknown type, expected RX_(INT|FLOAT|STRING)");
    EXPECT_STREQ(rx_match(0, "(b)", "abc", 3, RX_INT, 3, &value), "RX_INT: unsupported size");
    EXPECT_STREQ(rx_match(0, "(b)", "abc", 3, RX_FLOAT, 2, &value), "RX_FLOAT: unsupported size");
    EXPECT_STREQ(rx_match(0, "(x)", "x", 1, RX_INT, 4, &value), "RX_INT: capture failed");
    EXPECT_STREQ(rx_match(0, "(x)", "x", 1, RX_FLOAT, 8, &value), "RX_FLOAT: capture failed");
    EXPECT_EQ(value, 7);
    EXPECT_STREQ(rx_match(0, "(abc)", "abc", 3, RX_STRING, 3, buf),
                 "RX_STRING: buffer size too small");
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(rx_match(0, "(abc)", "abc", 3, RX_STRING, 4, buf), nullptr);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(rx_match(0, "a()", "a", 1, RX_STRING, 1, buf), nullptr);
    EXPECT_STREQ(buf, "");
    // Every group is converted; the last one's result is returned.
    char small[2] = "k", large[8] = "";
    EXPECT_EQ(rx_match(0, "(ab)(cd)", "abcd", 4, RX_STRING, 2, small, RX_STRING, 8, large),
              nullptr);
    EXPECT_STREQ(small, "k");
    EXPECT_STREQ(large, "cd");
    EXPECT_STREQ(rx_match(0, "(ab)(cd)", "abcd", 4, RX_STRING, 8, large, RX_STRING, 2, small),
                 "RX_STRING: buffer size too small");
    EXPECT_STREQ(large, "ab");
}

TEST(RxMatch, MissingOrNegativeSubjectIsEmpty) {
    // Anchored patterns run the matcher on the empty subject, whose loops and
    // memchr must not see a null pointer or a negative length.
    struct {
        const char *pattern;
        bool matches;
    } empty_cases[] = {{"^[^&]*", true}, {"^.*", true}, {"^a*", true},
                       {"^(x*)$", true}, {"^a", false}, {"a*", false}};
    const char text[] = "abc&";
    for (const auto &c : empty_cases) {
        for (int length : {0, -1, -100}) {
            for (const char *subject : {static_cast<const char *>(nullptr), text}) {
                if (subject == text && length == 0) continue;
                SCOPED_TRACE(std::string(c.pattern) + " length " + std::to_string(length));
                char group[4] = "k";
                const char *got = rx_match(0, c.pattern, subject, length, RX_STRING, 4, group);
                EXPECT_EQ(got == nullptr, c.matches) << (got ? got : "");
            }
        }
    }
}

// A number capture read into a destination of the given size, which starts
// out as 99: the value read (as int64_t or double), or 99 when it was left alone.
const char *capture_number(const char *pattern, const std::string &subject, int type, int size,
                           int64_t *as_int, double *as_double) {
    // The subject without a terminator, so a scan past the capture would show.
    std::vector<char> bytes(subject.begin(), subject.end());
    int8_t i8 = 99;
    int16_t i16 = 99;
    int32_t i32 = 99;
    int64_t i64 = 99;
    float f = 99;
    double d = 99;
    void *out = type == RX_FLOAT ? (size == 4 ? static_cast<void *>(&f) : &d)
                : size == 1      ? static_cast<void *>(&i8)
                : size == 2      ? static_cast<void *>(&i16)
                : size == 4      ? static_cast<void *>(&i32)
                                 : &i64;
    const char *result =
        rx_match(0, pattern, bytes.data(), static_cast<int>(bytes.size()), type, size, out);
    *as_int = size == 1 ? i8 : size == 2 ? i16 : size == 4 ? i32 : i64;
    *as_double = size == 4 ? static_cast<double>(f) : d;
    return result;
}

// A number capture: the expected value, or 99 where the destination must be
// left alone, and the message (null for success).
template <typename T> struct number_case {
    const char *pattern;
    std::string subject;
    int size;
    T value;
    const char *error;
};

void expect_value(int64_t got, int64_t want) {
    EXPECT_EQ(got, want);
}

void expect_value(double got, double want) {
    if (std::isinf(want))
        EXPECT_EQ(got, want);
    else
        EXPECT_NEAR(got, want, std::fabs(want) * 1e-6);
}

// Runs every case as an RX_INT capture (T int64_t) or an RX_FLOAT one (T double).
template <typename T> void check_numbers(const std::vector<number_case<T>> &numbers) {
    constexpr bool floating = std::is_floating_point<T>::value;
    for (const auto &c : numbers) {
        SCOPED_TRACE(std::string(c.pattern) + " on '" + c.subject.substr(0, 20) + "', size " +
                     std::to_string(c.size));
        int64_t as_int;
        double as_double;
        const char *got = capture_number(c.pattern, c.subject, floating ? RX_FLOAT : RX_INT, c.size,
                                         &as_int, &as_double);
        if (c.error)
            EXPECT_STREQ(got, c.error);
        else
            EXPECT_EQ(got, nullptr) << got;
        if constexpr (floating)
            expect_value(as_double, c.value);
        else
            expect_value(as_int, c.value);
    }
}

TEST(RxMatch, IntegerCaptures) {
    const char *failed = "RX_INT: capture failed";
    check_numbers<int64_t>({
        {"(\\d+)", "ab123c", 1, 123, nullptr},
        {"(\\d+)", "ab123c", 2, 123, nullptr},
        {"(\\d+)", "ab123c", 4, 123, nullptr},
        {"(\\d+)", "ab123c", 8, 123, nullptr},
        {"(\\d)\\d", "42", 4, 4, nullptr},
        {"(.*)", " \t-17kg", 4, -17, nullptr},
        {"(.*)", "+5", 4, 5, nullptr},
        {"(.*)", "-128", 1, -128, nullptr},
        {"(.*)", "-32768", 2, -32768, nullptr},
        {"(.*)", "-9223372036854775808", 8, INT64_MIN, nullptr},
        {"(.*)", "9223372036854775807", 8, INT64_MAX, nullptr},
        {"x(\\d*)", "x", 4, 99, failed},                    // empty capture
        {"(.*)", "-", 4, 99, failed},                       // a sign without digits
        {"(.*)", "  ", 4, 99, failed},                      // white space only
        {"(.*)", "128", 1, 99, failed},                     // out of range
        {"(.*)", "-129", 1, 99, failed},                    //
        {"(.*)", "2147483648", 4, 99, failed},              //
        {"(.*)", "9223372036854775808", 8, 99, failed},     //
        {"(.*)", "99999999999999999999999", 8, 99, failed}, //
        {"( +)\\d+", "  42", 4, 99, failed},                // the digits lie after the capture
        {"(\\d+)", "12", 3, 99, "RX_INT: unsupported size"},
    });
}

TEST(RxMatch, FloatCaptures) {
    const char *failed = "RX_FLOAT: capture failed";
    check_numbers<double>({
        {"(\\d+)", "ab123c", 8, 123.0, nullptr},
        {"(\\d+)", "ab123c", 4, 123.0, nullptr},
        {"(.*)", " -2.5e1x", 8, -25.0, nullptr},
        {"(.*)", "inf", 8, INFINITY, nullptr},
        {"(\\d)\\d", "75", 8, 7.0, nullptr},
        {"(.*)", std::string(120, '1') + "e-100", 8, 1.111111111111e19, nullptr},
        {"(.*)", "1e400", 8, 99, failed},
        {"(.*)", "1e39", 4, 99, failed},
        {"x(\\d*)", "x", 8, 99, failed},
        {"(.*)", ".", 8, 99, failed},
        {"(.*)", std::string(200, '1'), 8, 99, failed}, // cannot be read whole
        {"(\\d+)", "12", 2, 99, "RX_FLOAT: unsupported size"},
    });
}

TEST(RxMatch, EveryGroupThatFitsGetsItsSpan) {
    // 62 nested groups around one byte fill the program to 254 bytes.
    std::string pattern = std::string(max_groups, '(') + "." + std::string(max_groups, ')');
    char out[max_groups][2] = {};
#define T(i) RX_STRING, 2, out[(i)]
#define T10(i)                                                                                     \
    T((i)), T((i) + 1), T((i) + 2), T((i) + 3), T((i) + 4), T((i) + 5), T((i) + 6), T((i) + 7),    \
        T((i) + 8), T((i) + 9)
    static_assert(max_groups == 62, "the call below passes 62 triples");
    const char *got = rx_match(0, pattern.c_str(), "ax", 2, T10(0), T10(10), T10(20), T10(30),
                               T10(40), T10(50), T(60), T(61));
#undef T10
#undef T
    ASSERT_EQ(got, nullptr);
    for (int i = 0; i < max_groups; i++) EXPECT_STREQ(out[i], "a") << "group " << i + 1;
    regex_program r;
    EXPECT_EQ(rx_compile(&r, 0, pattern.c_str()), nullptr);
    EXPECT_EQ(r.code_size, 254);
}

void *long_capture(void *result) {
    constexpr size_t body_length = size_t{32} * 1024;
    std::string query = "?body=" + std::string(body_length, 'x') + "&cc=y";
    static char value[40 * 1024];
    *static_cast<const char **>(result) =
        rx_match(RX_IGNORE_CASE, "[?&]body=([^&]*)", query.data(), static_cast<int>(query.size()),
                 RX_STRING, static_cast<int>(sizeof value), value);
    if (!*static_cast<const char **>(result) && strlen(value) != body_length)
        *static_cast<const char **>(result) = "wrong length";
    return nullptr;
}

TEST(RxMatch, LongCaptureOnASmallStack) {
    // The loops iterate; they do not recurse once per byte.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, size_t{256} * 1024);
    pthread_t thread;
    const char *result = "not run";
    ASSERT_EQ(pthread_create(&thread, &attr, long_capture, &result), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(result, nullptr) << result;
}

TEST(RxMatchDeathTest, DamagedProgramsStopTheProcess) {
    regex_program r;
    ASSERT_EQ(rx_compile(&r, 0, "ab"), nullptr);
    int pos = 0;
    regex_program cut = r;
    cut.code_size = 3; // the run ends before its OP_END
    EXPECT_DEATH(rx_run(&cut, 0, "ab", 2, &pos, nullptr), "rx: .*pc < r->code_size");
    regex_program bad = r;
    bad.code[2] = 99;
    // The opcode goes to standard output; show it where the death test looks.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            rx_run(&bad, 0, "ab", 2, &pos, nullptr);
        },
        "unknown cmd \\(99\\) at 2");
}

} // namespace
