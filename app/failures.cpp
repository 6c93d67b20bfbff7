/*
 * Turns a failure kind and its facts into a sentence for a person, followed by a way out.
 * failure_of maps a compose status, or for compose_ok an open result, to a kind. failure_text
 * picks that kind's row and writes its texts through a writer into a fixed buffer, filling the
 * angle-bracket marks from failure_facts.
 */
#include "failures.h"

#include <cstdio>
#include <cstring>

#include "template_rule.h"

namespace {

// Ways out for failures that come from the template's contents: the command to run, or, in the
// settings window, what to do there.
const char choose[] = "Run brindlequillworth-settings to choose your web mail.";
const char choose_below[] = "Choose your web mail below and press Save.";

} // namespace

const failure_row failure_rows[] = {
    {failure_no_link, "There is no mail link to open.",
     "A mail link looks like mailto:someone@example.com.",
     "A mail link looks like mailto:someone@example.com."},
    {failure_no_path, "link.txt cannot be found: the path of this program is too long.",
     "Install Brindlequillworth in a folder with a shorter path.",
     "Install Brindlequillworth in a folder with a shorter path."},
    {failure_users_long, "Your own link.txt cannot be used: its path, <path>, is too long.",
     "Set XDG_CONFIG_HOME to a folder with a shorter path and move your brindlequillworth "
     "folder there.",
     "Set XDG_CONFIG_HOME to a folder with a shorter path and move your brindlequillworth "
     "folder there."},
    {failure_missing, "No web mail is chosen yet: <path> is missing.", choose, choose_below},
    {failure_unreadable, "<path> cannot be read.", choose, choose_below},
    {failure_empty, "No web mail is chosen yet: <path> is empty.", choose, choose_below},
    {failure_not_web,
     "The chosen web mail address<in path> does not begin with http:// or https:// and a host "
     "name.",
     choose, choose_below},
    {failure_control,
     "The chosen web mail address<in path> holds a control character, <character>, at byte <N>.",
     choose, choose_below},
    {failure_no_placeholder,
     "The chosen web mail address<in path> has no place for the recipient: neither %RECI% nor "
     "%URL%.",
     choose, choose_below},
    {failure_no_memory, "The computer ran out of memory.",
     "Close a program or two and click the link again.",
     "Close a program or two and click the link again."},
    {failure_too_long,
     "The mail link makes an address of <N> bytes, too long to hand to your browser.",
     "Copy the link and write the mail in your web mail instead.",
     "Copy the link and write the mail in your web mail instead."},
    {failure_no_browser, "Your browser could not be started.",
     "Make sure a web browser is installed and chosen as the default for web pages.",
     "Make sure a web browser is installed and chosen as the default for web pages."},
};
const size_t failure_row_count = sizeof failure_rows / sizeof failure_rows[0];

// The compose status decides first, and only compose_ok lets the open result choose. No status
// maps to failure_no_path or failure_users_long.
failure_kind failure_of(compose_status status, open_result result) {
    switch (status) {
    case compose_no_link:
        return failure_no_link;
    case compose_no_template:
        return failure_missing;
    case compose_unreadable:
        return failure_unreadable;
    case compose_empty_line:
        return failure_empty;
    case compose_not_web:
        return failure_not_web;
    case compose_control:
        return failure_control;
    case compose_no_recipient:
        return failure_no_placeholder;
    case compose_no_memory:
        return failure_no_memory;
    case compose_ok:
        break;
    }
    // Every result but open_too_long, opened included, gives failure_no_browser, so a caller
    // checks for opened first.
    return result == open_too_long ? failure_too_long : failure_no_browser;
}

namespace {

// A text being written into a fixed buffer; it keeps the terminator in room
// and stops at the first piece that does not fit whole.
struct writer {
    char *out;
    size_t size, used;
    bool full;
};

void put(writer &w, const char *text, size_t n) {
    // All or nothing, with the >= keeping a byte for the terminator. With size 10 and used 7, an n
    // of 2 fits (terminator at 9) but an n of 3 does not. Once full, every later piece is dropped.
    if (w.full || w.used + n >= w.size) {
        w.full = true;
        return;
    }
    memcpy(w.out + w.used, text, n);
    w.used += n;
    w.out[w.used] = 0;
}

// Puts text with its controls escaped as \xNN, a character at a time.
void put_escaped(writer &w, const char *text) {
    for (const char *s = text; *s && !w.full;) {
        bool control;
        size_t n = next_character(s, &control);
        if (!control) {
            put(w, s, n);
        } else {
            // Room for four \xNN escapes of four bytes each and the terminator.
            char escaped[4 * 4 + 1];
            size_t used = 0;
            for (size_t i = 0; i < n; i++)
                used += static_cast<size_t>(snprintf(escaped + used, sizeof escaped - used,
                                                     "\\x%02x", static_cast<unsigned char>(s[i])));
            // The whole escape goes as one piece, so a cut never splits it.
            put(w, escaped, used);
        }
        s += n;
    }
}

// Puts a row's text with its variable parts filled.
void put_row_text(writer &w, const char *text, failure_kind kind, const failure_facts &facts) {
    // The control is where the rule finds it first.
    const char *line = kind == failure_control ? facts.line : nullptr;
    // With no line control_at stays 0; otherwise it is read as the control's byte offset in line.
    size_t control_at = 0;
    if (line) check_template(line, &control_at);
    // Each '<' starts a mark: the text before it is copied, a known mark is filled and skipped by
    // its length, and an unknown '<' is copied as itself.
    while (*text && !w.full) {
        const char *mark = strchr(text, '<');
        if (!mark) {
            put(w, text, strlen(text));
            return;
        }
        put(w, text, static_cast<size_t>(mark - text));
        char number[32];
        if (strncmp(mark, "<in path>", 9) == 0) {
            // Writes nothing when there is no path or the file is named beside the text, so the
            // sentence reads on without a gap.
            if (facts.path && !facts.file_told) {
                put(w, " in ", 4);
                put_escaped(w, facts.path);
            }
            text = mark + 9;
        } else if (strncmp(mark, "<path>", 6) == 0) {
            put_escaped(w, facts.path ? facts.path : "link.txt");
            text = mark + 6;
        } else if (strncmp(mark, "<N>", 3) == 0) {
            // Byte numbers count from 1, so a control at offset 0 is told as byte 1. Other kinds
            // show the address length.
            size_t n = line ? control_at + 1 : facts.address_length;
            put(w, number, static_cast<size_t>(snprintf(number, sizeof number, "%zu", n)));
            text = mark + 3;
        } else if (strncmp(mark, "<character>", 11) == 0) {
            bool control;
            const char *at = line ? line + control_at : "";
            // Each byte of the character at the control is escaped on its own, reusing the number
            // buffer. With no line, or nothing at that offset, it writes nothing.
            size_t n = *at ? next_character(at, &control) : 0;
            for (size_t i = 0; i < n; i++)
                put(w, number,
                    static_cast<size_t>(snprintf(number, sizeof number, "\\x%02x",
                                                 static_cast<unsigned char>(at[i]))));
            text = mark + 11;
        } else {
            put(w, "<", 1);
            text = mark + 1;
        }
    }
}

} // namespace

void failure_text(failure_kind kind, const failure_facts &facts, failure_audience audience,
                  char (&out)[sentence_capacity]) {
    out[0] = 0;
    // The last row with the kind wins, and a kind with no row falls back to the first row.
    const failure_row *row = &failure_rows[0];
    for (size_t i = 0; i < failure_row_count; i++)
        if (failure_rows[i].kind == kind) row = &failure_rows[i];
    writer w{out, sizeof out, 0, false};
    put_row_text(w, row->sentence, kind, facts);
    // audience_none stops after the sentence, with no trailing space.
    if (audience == audience_none) return;
    put(w, " ", 1);
    put_row_text(w, audience == audience_window ? row->way_out_window : row->way_out, kind, facts);
}
