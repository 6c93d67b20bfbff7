// The query fields: what the link gives and what the template line becomes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handler.h"
#include "mail_fields.h"

namespace {

// The test link's body: all of it after "&body=".
const std::string test_body = strstr(test_link, "&body=") + strlen("&body=");

// Expected values as extract_mail_fields leaves them, still percent-encoded, so "50%25+off" stays
// as written.
struct extract_case {
    std::string link;
    std::string subject, body, cc, bcc, to;
};

TEST(MailFields, Extraction) {
    // A name matches ignoring case and only after '?' or '&', so xsubject is skipped; the first
    // occurrence wins; a value runs to the next '&', so "a?cc=b" is all subject while "?cc=b"
    // inside it still yields cc.
    const extract_case cases[] = {
        {test_link, "Hello", test_body, "", "", ""},
        {"mailto:ann?Subject=Hi", "Hi", "", "", "", ""},
        {"mailto:ann?SUBJECT=Hi&BoDy=b", "Hi", "b", "", "", ""},
        {"mailto:ann?bcc=x&cc=y", "", "", "y", "x", ""},
        {"mailto:ann?subject=one&subject=two", "one", "", "", "", ""},
        {"mailto:ann?subject=&body=b", "", "b", "", "", ""},
        {"mailto:ann?subject&body=b", "", "b", "", "", ""},
        {"mailto:ann", "", "", "", "", ""},
        {"mailto:ann?body=50%25+off", "", "50%25+off", "", "", ""},
        {"mailto:ann?subject=Good day", "Good day", "", "", "", ""},
        {"mailto:ann?subject=a?cc=b", "a?cc=b", "", "b", "", ""},
        {"mailto:a@x.org?to=b@x.org&To=c", "", "", "", "", "b@x.org"},
        {"mailto:ann?xsubject=no&subject=yes", "yes", "", "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        // q is the offset of the first '?', or the link's length when there is none, so
        // "mailto:ann" passes its terminator as the query and every field comes out empty.
        size_t q = strcspn(c.link.c_str(), "?");
        field_set set = extract_mail_fields(c.link.c_str(), c.link.c_str() + q);
        // The four slots hold subject, body, cc and bcc in that order; EXPECT_STREQ against ""
        // also proves an absent field is an empty string, not null.
        EXPECT_STREQ(set.fields[0].field_value, c.subject.c_str());
        EXPECT_STREQ(set.fields[1].field_value, c.body.c_str());
        EXPECT_STREQ(set.fields[2].field_value, c.cc.c_str());
        EXPECT_STREQ(set.fields[3].field_value, c.bcc.c_str());
        EXPECT_STREQ(set.to_value, c.to.c_str());
        release_mail_fields(&set);
    }
}

// Each field's text is its placeholder between '%' signs; the two entries after the fields, at
// url_index and recipient_index, are fixed texts.
TEST(MailFields, PlaceholderTextsFollowTheFieldTable) {
    for (unsigned int i = 0; i < mail_field_count; i++)
        EXPECT_EQ(placeholder_texts[i], "%" + std::string(mail_fields[i].placeholder) + "%");
    EXPECT_STREQ(placeholder_texts[url_index], "%URL%");
    EXPECT_STREQ(placeholder_texts[recipient_index], "%RECI%");
}

struct fill_case {
    std::string link;
    std::string line;
    std::string address; // "" for nothing launched
    // Only refusals name a status; the default covers every successful case.
    compose_status status = compose_ok;
};

// Field values keep a '%' that starts two hex digits and encode any other, so "%CC%" gives
// "%CC%25" and "%RECI%" gives "%25RECI%25"; '+', '?' and '=' are encoded and a space becomes '+'.
// %URL% encodes the whole link, its '%' too, so "%25" becomes "%2525". "to" joins the recipient
// with a comma, first occurrence only. Lowercase placeholders stay as written, and a template with
// neither %RECI% nor %URL% gives compose_no_recipient.
const fill_case fill_cases[] = {
    {test_link, "https://h/%RECI%?s=%SUBJ%&b=%BODY%&c=%CC%&d=%BCC%",
     "https://h/"
     "someone@example.com?s=Hello&b=Thank+you+for+using+Brindlequillworth.++This+is+a+testing+"
     "message+that+is+shown+when+you+run+the+mailto+handler+application+directly.&c=&d="},
    {"mailto:ann", "https://h/%RECI%?s=%SUBJ%&b=%BODY%", "https://h/ann?s=&b="},
    {"mailto:ann?body=50%25+off", "https://h/%RECI%/%BODY%", "https://h/ann/50%25%2boff"},
    {"mailto:ann?subject=Good day", "https://h/%RECI%/%SUBJ%", "https://h/ann/Good+day"},
    {"mailto:ann?subject=x", "https://h/%RECI%/%SUBJ%/%SUBJ%", "https://h/ann/x/x"},
    {"mailto:ann?subject=x", "https://h/%RECI%/%subj%/%SUBJ", "https://h/ann/%subj%/%SUBJ"},
    {"mailto:ann?bcc=x&cc=y", "https://h/%RECI%/%CC%/%BCC%", "https://h/ann/y/x"},
    {"mailto:ann?subject=a?cc=b", "https://h/%RECI%/%SUBJ%/%CC%", "https://h/ann/a%3fcc%3db/b"},
    // A value is never searched again for placeholders.
    {"mailto:ann?subject=%CC%&cc=x", "https://h/%RECI%/%SUBJ%", "https://h/ann/%CC%25"},
    {"mailto:ann?subject=Cafe%CC%81&cc=x", "https://h/%RECI%/%SUBJ%/%CC%",
     "https://h/ann/Cafe%CC%81/x"},
    {"mailto:ann?subject=%RECI%", "https://h/%RECI%/%SUBJ%", "https://h/ann/%25RECI%25"},
    {"mailto:%RECI%", "https://h/%RECI%", "https://h/%25RECI%25"},
    // An empty value does not join its neighbours into a new placeholder.
    {"mailto:ann", "https://h/%%BCC%RECI%", "https://h/%RECI%"},
    // The "to" field joins the recipient.
    {"mailto:?to=a@x.org", "https://h/%RECI%", "https://h/a@x.org"},
    {"mailto:a@x.org?to=b@x.org", "https://h/%RECI%", "https://h/a@x.org,b@x.org"},
    {"mailto:a@x.org?TO=b@x.org&to=c", "https://h/%RECI%", "https://h/a@x.org,b@x.org"},
    {"mailto:ann?to=", "https://h/%RECI%", "https://h/ann"},
    {"mailto:?to=a+b@x.org&subject=s", "https://h/%RECI%/%SUBJ%", "https://h/a%2bb@x.org/s"},
    {"mailto:?subject=s", "https://h/%RECI%/%SUBJ%", "https://h//s"},
    // %URL%: the whole link for one decoding; enough without %RECI%.
    {"mailto:ann@x.org?subject=Hi there&body=50%25", "https://mail.proton.me/inbox/#mailto=%URL%",
     "https://mail.proton.me/inbox/#mailto=mailto%3aann%40x.org%3fsubject%3dHi%20there%26body%"
     "3d50%2525"},
    {"mailto:%RECI%", "https://u/%URL%", "https://u/mailto%3a%25RECI%25"},
    {"mailto:ann", "https://u/%URL%/%RECI%", "https://u/mailto%3aann/ann"},
    {"mailto:ann", "https://h/to", "", compose_no_recipient},
    {"mailto:ann", "https://h/%reci%/%RECI%", "https://h/%reci%/ann"},
    {"mailto:ann", "https://h/%SUBJ%", "", compose_no_recipient},
    // The template, not the link, decides what opens (the rule's own table is
    // in template_rule_test.cpp): these would let the link choose a program,
    // a file, a share or a host.
    {"mailto:C:/x.bat", "%RECI%", "", compose_not_web},
    {"mailto:file:///etc/passwd", "\"%RECI%\"", "", compose_not_web},
    {"mailto:ann", "%URL%", "", compose_not_web},
    {"mailto:evil.example", "https://%RECI%/", "", compose_not_web},
    {"mailto:ann", "abc%RECI%", "", compose_not_web},
    {"mailto:ann", "https://h/%RECI%\x1b[2J", "", compose_control},
    // The rule comes first: a line refused by it is not looked at for %RECI%.
    {"mailto:ann", "file:///x", "", compose_not_web},
};

TEST(MailFields, Compose) {
    for (const auto &c : fill_cases) {
        SCOPED_TRACE(c.link + " into " + c.line);
        // Starting from null lets the refusal cases check that compose handed back no string.
        char *address = nullptr;
        compose_status status = compose(c.link.c_str(), c.line.c_str(), &address);
        EXPECT_EQ(status, c.status);
        if (c.address.empty()) {
            EXPECT_EQ(address, nullptr);
        } else {
            // Stops the case before std::string would be built from a null pointer.
            ASSERT_NE(address, nullptr);
            EXPECT_EQ(std::string(address), c.address);
        }
        free(address);
    }
}

// The result is a fresh allocation even when nothing is replaced, so a caller can free it
// unconditionally; lowercase placeholders and the cut-off "%UR" are copied as they stand.
TEST(MailFields, SubstitutionAlwaysGivesANewString) {
    const char *link = "mailto:ann?subject=x";
    // link + 10 points at the '?' of "mailto:ann?subject=x", the query start extract_mail_fields
    // expects.
    field_set set = extract_mail_fields(link, link + 10);
    const char line[] = "h/to/%reci%/%subj%/%UR";
    char *same = substitute_mail_fields(line, &set);
    ASSERT_NE(same, nullptr);
    EXPECT_NE(same, line);
    EXPECT_STREQ(same, line);
    char *filled = substitute_mail_fields("a%SUBJ%", &set);
    EXPECT_STREQ(filled, "ax");
    free(same);
    free(filled);
    release_mail_fields(&set);
    release_mail_fields(&set); // safe on a released set too
}

// What counts as a link: the joined arguments, a bare address completed, and
// room for a recipient after the scheme.
TEST(MailFields, LinkRule) {
    // The arguments after the program name are joined with spaces, and "mailto:" is put before
    // text with no scheme ahead of its '?', so a ':' inside the query does not count; an empty
    // argument adds no separator.
    struct {
        std::vector<const char *> args;
        const char *link; // null: no usable link
    } cases[] = {
        {{"mailto:ann@example.com"}, "mailto:ann@example.com"},
        {{"ann@example.com"}, "mailto:ann@example.com"},
        {{"ann@example.com?subject=a:b"}, "mailto:ann@example.com?subject=a:b"},
        {{"ann@example.com?subject=Hi", "there"}, "mailto:ann@example.com?subject=Hi there"},
        {{"MAILTO:ann@x.org"}, "MAILTO:ann@x.org"},
        {{"abcdefgann"}, "abcdefgann"},
        {{"x:ann@example.com"}, "x:ann@example.com"},
        {{"", "ann@x.org"}, "mailto:ann@x.org"},
        {{"a@b.c"}, nullptr}, // shorter than any link
        {{"abcde"}, nullptr},
        {{"ab", "cde"}, nullptr},
        {{"mail?to:ann"}, nullptr},
        {{"mailto"}, nullptr},
    };
    for (const auto &c : cases) {
        // The first entry is the program name; the expected links show it is not part of the
        // joined text.
        std::vector<char *> argv{const_cast<char *>("brindlequillworth")};
        for (const char *a : c.args) argv.push_back(const_cast<char *>(a));
        SCOPED_TRACE(c.args[0]);
        char *link = nullptr;
        compose_status status = link_from_args(static_cast<int>(argv.size()), argv.data(), &link);
        size_t q = 0;
        // The && keeps find_query from seeing a null link when link_from_args refused; a null
        // expectation may come from either check.
        bool usable = status == compose_ok && find_query(link, &q);
        EXPECT_EQ(usable, c.link != nullptr);
        if (usable && c.link) {
            EXPECT_STREQ(link, c.link);
        }
        free(link);
    }
}

} // namespace
