// The failures in words: every failure has one row, its variable parts are
// filled from the facts, and the README's Troubleshooting shows each row's
// words as the programs print them.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "failures.h"

namespace {

// Scans the whole table rather than stopping at the first hit, so a second row for the same kind
// fails the test; it returns the last row found, or null when the kind has none.
const failure_row *row_of(failure_kind kind) {
    const failure_row *found = nullptr;
    for (size_t i = 0; i < failure_row_count; i++) {
        if (failure_rows[i].kind != kind) continue;
        EXPECT_EQ(found, nullptr) << "two rows for failure " << kind;
        found = &failure_rows[i];
    }
    return found;
}

TEST(Failures, EveryFailureHasOneRowWithAWayOut) {
    // Each kind from failure_no_link to failure_no_browser must have a row and two non-empty ways
    // out, one for the terminal and one for the window.
    for (int k = failure_no_link; k <= failure_no_browser; k++) {
        SCOPED_TRACE(k);
        const failure_row *row = row_of(static_cast<failure_kind>(k));
        ASSERT_NE(row, nullptr);
        EXPECT_GT(strlen(row->way_out), 0u);
        EXPECT_GT(strlen(row->way_out_window), 0u);
    }
    // Ties the table's size to the last kind's value plus one, so a row added without a kind, or a
    // kind left out of the loop's range, shows here.
    EXPECT_EQ(failure_row_count, static_cast<size_t>(failure_no_browser + 1));
}

// Each case gives a kind, its facts and an audience, and the whole text expected: audience_none
// ends with the sentence alone, while audience_terminal and audience_window add their own way out.
TEST(Failures, TextsWithTheirFactsFilledIn) {
    struct {
        failure_kind kind;
        failure_facts facts;
        failure_audience audience;
        std::string text;
    } cases[] = {
        {failure_missing,
         {"/home/ann/app/link.txt", nullptr, 0},
         audience_terminal,
         "No web mail is chosen yet: /home/ann/app/link.txt is missing. Run "
         "brindlequillworth-settings to choose your web mail."},
        {failure_empty,
         {"C:\\Bqw\\link.txt", "", 0},
         audience_window,
         "No web mail is chosen yet: C:\\Bqw\\link.txt is empty. Choose your web mail below and "
         "press Save."},
        {failure_unreadable,
         {"/x/link.txt", nullptr, 0},
         audience_none,
         "/x/link.txt cannot be read."},
        // A path's controls never reach a terminal or a notification.
        {failure_missing,
         {"/tmp/\x1b[31mred/link.txt", nullptr, 0},
         audience_none,
         "No web mail is chosen yet: /tmp/\\x1b[31mred/link.txt is missing."},
        // The control is named as the rule finds it, a whole character.
        {failure_control,
         {"/x/link.txt", "https://h/%RECI%\t", 0},
         audience_none,
         "The chosen web mail address in /x/link.txt holds a control character, \\x09, at byte "
         "17."},
        {failure_control,
         {nullptr, "\xEF\xBB\xBFhttps://h/\xE2\x80\xAE%RECI%", 0},
         audience_none,
         "The chosen web mail address holds a control character, \\xe2\\x80\\xae, at byte 14."},
        {failure_too_long,
         {"/x/link.txt", "https://h/%RECI%", 40000},
         audience_none,
         "The mail link makes an address of 40000 bytes, too long to hand to your browser."},
        // Next to the file's name already ("link.txt:", "Now:"), not again.
        {failure_not_web,
         {"/x/link.txt", "%RECI%", 0, true},
         audience_none,
         "The chosen web mail address does not begin with http:// or https:// and a host name."},
        // A line typed in, not yet in a file, has no path to name.
        {failure_no_placeholder,
         {},
         audience_none,
         "The chosen web mail address has no place for the recipient: neither %RECI% nor %URL%."},
        {failure_users_long,
         {"/home/ann/.config/brindlequillworth/li...", nullptr, 0},
         audience_terminal,
         "Your own link.txt cannot be used: its path, /home/ann/.config/brindlequillworth/li..., "
         "is too long. Set XDG_CONFIG_HOME to a folder with a shorter path and move your "
         "brindlequillworth folder there."},
    };
    // The output buffer has only sentence_capacity bytes, so every expected text must fit there;
    // the trace names the expected text when a comparison fails.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        char out[sentence_capacity];
        failure_text(c.kind, c.facts, c.audience, out);
        EXPECT_EQ(std::string(out), c.text);
    }
}

TEST(Failures, ALongPathIsCutAndTheTextEnds) {
    // Each byte 0x01 is written as the four characters \x01, and the path already holds twice the
    // buffer's bytes, so the text has to be cut.
    std::string path(2 * static_cast<size_t>(sentence_capacity), '\x01');
    failure_facts facts;
    facts.path = path.c_str();
    char out[sentence_capacity];
    // Filling the buffer with 'Z' means strlen only stays below its size if failure_text wrote a
    // NUL inside it.
    memset(out, 'Z', sizeof out);
    failure_text(failure_missing, facts, audience_terminal, out);
    EXPECT_LT(strlen(out), sizeof out);
    // rfind from position 0 checks that the text begins with the sentence's opening and the first
    // escaped control byte.
    EXPECT_EQ(std::string(out).rfind("No web mail is chosen yet: \\x01", 0), 0u);
}

TEST(Failures, TheReadmeShowsEveryRow) {
    std::ifstream file(BQW_README);
    ASSERT_TRUE(file) << BQW_README;
    std::stringstream text;
    text << file.rdbuf();
    std::string readme = text.str();
    // Only the part from the Troubleshooting heading on is searched, so the same words elsewhere
    // in the README do not count.
    std::string troubleshooting = readme.substr(readme.find("## Troubleshooting"));
    for (size_t i = 0; i < failure_row_count; i++) {
        const failure_row &row = failure_rows[i];
        for (const char *words : {row.sentence, row.way_out, row.way_out_window}) {
            SCOPED_TRACE(words);
            // The backticks require each sentence and way out to stand whole as quoted text, not
            // merely as part of a longer line.
            EXPECT_NE(troubleshooting.find("`" + std::string(words) + "`"), std::string::npos);
        }
    }
}

} // namespace
