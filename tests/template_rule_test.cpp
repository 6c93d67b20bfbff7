// The template rule: only an http:// or https:// line with its own host, no
// control character and a place for the recipient opens anything.

#include <gtest/gtest.h>

#include <string>

#include "template_rule.h"

namespace {

TEST(TemplateRule, Verdicts) {
    struct {
        std::string line;
        template_verdict verdict;
        size_t control_at = 0;
    } cases[] = {
        {"https://mail.google.com/mail/?view=cm&to=%RECI%", template_usable},
        {"http://h/%RECI%", template_usable},
        {"HTTPS://h?to=%RECI%", template_usable},
        {"hTtP://h#%URL%", template_usable},
        {"\xEF\xBB\xBFhttps://h/%RECI%", template_usable},
        {"https://h:8080/%RECI%", template_usable},
        {"https://h", template_no_placeholder},
        {"https://h/?to=%reci%&su=%SUBJ%", template_no_placeholder},
        {"https://h#%URL%", template_usable},
        {"https://h/caf\xC3\xA9/\xE2\x82\xAC/\xF0\x9F\x93\xA7/%RECI%", template_usable},
        {"https://h/\xC2\xA0/%RECI%", template_usable}, // U+00A0 is no control
        {"https://h/ a b/%RECI%", template_usable},     // a space is no control
        // What opens is not the template's choice, or the link names the host.
        {"%RECI%", template_not_web},
        {"\"%RECI%\"", template_not_web},
        {" https://h/%RECI%", template_not_web},
        {"file:%RECI%", template_not_web},
        {"file:///%RECI%", template_not_web},
        {"mailto:%RECI%", template_not_web},
        {"javascript:alert(1)//%RECI%", template_not_web},
        {"smb://evil/share/%RECI%", template_not_web},
        {"ftp://evil/%RECI%", template_not_web},
        {"www.example.com/?to=%RECI%", template_not_web},
        {"https:%RECI%", template_not_web},
        {"https:/h/%RECI%", template_not_web},
        {"https://%RECI%", template_not_web},
        {"https://%RECI%.example.com/", template_not_web},
        {"https://user@%RECI%/", template_not_web},
        {"https://h\\%RECI%", template_not_web},
        {"https:///%RECI%", template_not_web},
        {"https://?to=%RECI%", template_not_web},
        {"https://", template_not_web},
        {"httpsx://h/%RECI%", template_not_web},
        {"\xEF\xBB\xBF%RECI%", template_not_web},
        {"\xEF\xBB", template_not_web},
        {"", template_not_web},
        // Controls, wherever they are: C0, DEL, C1 in UTF-8 or alone, and the
        // bidirectional ones.
        {"https://h/%RECI%\t", template_control, 16},
        {"https://h/\x1b[2J%RECI%", template_control, 10},
        {"https://h/\x7f", template_control, 10},
        {"https://h/\xC2\x9B", template_control, 10},
        {"https://h/\xC2\x85", template_control, 10},
        {"https://h/\x9B", template_control, 10},
        {"https://h/\x9D", template_control, 10},
        {"https://h/\xE2\x80\xAE%RECI%", template_control, 10}, // U+202E
        {"https://h/\xE2\x80\xAA", template_control, 10},       // U+202A
        {"https://h/\xE2\x81\xA6", template_control, 10},       // U+2066
        {"https://h/\xE2\x81\xA9", template_control, 10},       // U+2069
        {"\xEF\xBB\xBFhttps://h/\x01", template_control, 13},
        {"\x1bhttps://h/", template_control, 0},
        // Neighbours of the controls, and bytes outside UTF-8 that are no C1.
        {"https://h/\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA%RECI%", template_usable},
        {"https://h/\xC2\xA0\xC2\x7E%RECI%", template_usable},
        {"https://h/\xFF\xA0\xE2\xA0%RECI%", template_usable},
        // A lead byte whose sequence is cut: its continuation bytes stand alone.
        {"https://h/\xE2\x9B", template_control, 11},
        {"https://h/\xC0\x9B", template_control, 11},
        {"https://h/\xED\xA0\xA0%URL%", template_usable}, // a surrogate: invalid, but no C1
        {"https://h/\xED\xA0\x80", template_control, 12},
        {"https://h/\xE0\x9B\x80", template_control, 11},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        size_t at = 12345;
        EXPECT_EQ(check_template(c.line.c_str(), &at), c.verdict);
        if (c.verdict == template_control) {
            EXPECT_EQ(at, c.control_at);
        }
    }
}

TEST(TemplateRule, CharacterLengths) {
    struct {
        std::string text;
        size_t length;
        bool control;
    } cases[] = {
        {"a", 1, false},
        {"\x1f", 1, true},
        {"\x7f", 1, true},
        {"\xC3\xA9", 2, false},
        {"\xC2\x9F", 2, true},
        {"\xC2", 1, false},
        {"\x80", 1, true},
        {"\xA0", 1, false},
        {"\xE2\x82\xAC", 3, false},
        {"\xE2\x82", 1, false},
        {"\xF0\x9F\x93\xA7", 4, false},
        {"\xF4\x90\x80\x80", 1, false},
        {"\xF0\x80\x80\x80", 1, false},
        {"\xE2\x80\xAE", 3, true},
        {"\xE2\x81\xA9", 3, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        bool control = !c.control;
        EXPECT_EQ(next_character(c.text.c_str(), &control), c.length);
        EXPECT_EQ(control, c.control);
    }
}

} // namespace
