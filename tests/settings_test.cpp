// The settings' core: which service and account a line is, and the line for a
// choice.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "settings.h"

namespace {

// For every entry in services, the stored line must be recognised as that entry with an empty
// account, and template_line with a null account must give the stored line back unchanged. With an
// account, template_line must succeed exactly when takes_account says so. The line it builds must
// then be recognised as the same entry with the same account, so composing and recognising undo
// each other for each service.
TEST(Settings, EveryTemplateIsRecognisedWithAndWithoutAnAccount) {
    for (size_t i = 0; i < service_count; i++) {
        const service &t = services[i];
        SCOPED_TRACE(t.file);
        active_template plain = recognise_line(t.line);
        EXPECT_EQ(plain.status, compose_ok);
        EXPECT_EQ(plain.chosen, &t);
        EXPECT_STREQ(plain.account, "");
        char line[line_capacity];
        ASSERT_TRUE(template_line(t, nullptr, line));
        EXPECT_STREQ(line, t.line);
        // The account holds '@' and '+', so the round trip also covers characters that the
        // composed line may have to escape.
        bool account = template_line(t, "ann+x@example.com", line);
        EXPECT_EQ(account, takes_account(t));
        if (account) {
            active_template with = recognise_line(line);
            EXPECT_EQ(with.status, compose_ok);
            EXPECT_EQ(with.chosen, &t);
            EXPECT_STREQ(with.account, "ann+x@example.com");
        }
    }
}

// Each case composes a Gmail line for an account in the plain or the whole-link form and compares
// it byte for byte. The composed line must then be recognised as the same service, with the
// account decoded back to what was given.
TEST(Settings, GmailAccountLines) {
    struct {
        bool whole_link;
        const char *account;
        const char *line; // null: refused
    } cases[] = {
        {false, "ann@example.com",
         "https://mail.google.com/mail/u/ann@example.com/?view=cm&fs=1&to=%RECI%&su=%SUBJ%&body="
         "%BODY%&cc=%CC%&bcc=%BCC%"},
        {true, "ann@example.com",
         "https://mail.google.com/mail/u/ann@example.com/?extsrc=mailto&url=%URL%"},
        {true, "1", "https://mail.google.com/mail/u/1/?extsrc=mailto&url=%URL%"},
        // Escaped as a path segment needs, in lower case: no placeholder, no
        // other path, query or fragment can come from an account.
        {true, "a b/c?d#e",
         "https://mail.google.com/mail/u/a%20b%2fc%3fd%23e/?extsrc=mailto&url=%URL%"},
        {true, "%RECI%", "https://mail.google.com/mail/u/%25RECI%25/?extsrc=mailto&url=%URL%"},
        {true, "\xC3\xA9\x1b", "https://mail.google.com/mail/u/%c3%a9%1b/?extsrc=mailto&url=%URL%"},
        {true, "x=1;y&z:@!$'()*,~",
         "https://mail.google.com/mail/u/x=1;y&z:@!$'()*,~/?extsrc=mailto&url=%URL%"},
        // Up to 299 bytes.
        {true, nullptr, nullptr},
    };
    // Sized so that the whole-link line with this account is exactly 299 bytes long, the most that
    // template_line accepts.
    const std::string fits(299 - strlen("https://mail.google.com/mail/u//?extsrc=mailto&url=%URL%"),
                           'a');
    for (const auto &c : cases) {
        const service *t = template_of("gmail", c.whole_link);
        ASSERT_NE(t, nullptr);
        char line[line_capacity];
        if (!c.account) {
            EXPECT_TRUE(template_line(*t, fits.c_str(), line));
            EXPECT_EQ(strlen(line), 299u);
            // One byte more, 300 in all, is refused.
            EXPECT_FALSE(template_line(*t, (fits + "a").c_str(), line));
            // Dropping two bytes but adding a space, which is written as the three bytes %20,
            // gives 299 - 2 + 3 = 300 bytes, so the limit is checked after escaping.
            EXPECT_FALSE(template_line(*t, (fits.substr(2) + " ").c_str(), line));
            continue;
        }
        SCOPED_TRACE(c.account);
        ASSERT_TRUE(template_line(*t, c.account, line));
        EXPECT_STREQ(line, c.line);
        // The pointer compared is the one template_of returned, so recognition hands back the
        // entry in services and not a copy.
        active_template again = recognise_line(line);
        EXPECT_EQ(again.chosen, t);
        EXPECT_STREQ(again.account, c.account);
    }
}

// Lines that match no template exactly must leave chosen null. Usable ones still report compose_ok
// as custom lines, while the rest carry the verdict that makes them unusable.
TEST(Settings, OtherLinesAreCustom) {
    struct {
        const char *line;
        compose_status status;
    } cases[] = {
        {"https://mail.example.com/?to=%RECI%", compose_ok},
        {"https://mail.google.com/mail/?view=cm&to=%RECI%", compose_ok},
        // An account spelled otherwise than it is written: upper-case hex, a
        // cut escape, an empty account, a '/' left unescaped, an escaped NUL.
        {"https://mail.google.com/mail/u/a%2Fb/?extsrc=mailto&url=%URL%", compose_ok},
        {"https://mail.google.com/mail/u/a%2/?extsrc=mailto&url=%URL%", compose_ok},
        {"https://mail.google.com/mail/u//?extsrc=mailto&url=%URL%", compose_ok},
        {"https://mail.google.com/mail/u/a/b/?extsrc=mailto&url=%URL%", compose_ok},
        {"https://mail.google.com/mail/u/a%00b/?extsrc=mailto&url=%URL%", compose_ok},
        {"%RECI%", compose_not_web},
        {"https://h/\t%RECI%", compose_control},
        {"https://h/", compose_no_recipient},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        active_template active = recognise_line(c.line);
        EXPECT_EQ(active.chosen, nullptr);
        EXPECT_EQ(active.status, c.status);
    }
}

// template_of matches the service name exactly and case by case. whole_link selects the link
// variant where one exists, while proton returns its one entry either way. A file name such as
// gmail-link is not accepted as a name.
TEST(Settings, ChoosingByServiceName) {
    struct {
        const char *name;
        bool whole_link;
        const char *file; // null: none
    } cases[] = {
        {"gmail", false, "gmail"},         {"gmail", true, "gmail-link"},
        {"outlook", true, "outlook-link"}, {"proton", false, "proton"},
        {"proton", true, "proton"},        {"gmail-link", false, nullptr},
        {"Gmail", false, nullptr},         {"", false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.whole_link ? " --whole-link" : ""));
        const service *t = template_of(c.name, c.whole_link);
        if (!c.file) {
            EXPECT_EQ(t, nullptr);
        } else {
            ASSERT_NE(t, nullptr);
            EXPECT_STREQ(t->file, c.file);
        }
    }
}

} // namespace
