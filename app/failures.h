// Why a mail link opened nothing, in words a person follows, and what to do
// about it: one table, read by the handler, the preview, the settings
// programs and the README's test. A row's text may hold <path>, <N> and
// <character>, filled from the facts of the failure, and <in path>: " in "
// and the path where the failure has a file, nothing where it has none (a
// line typed in, not yet saved).
#pragma once

#include <cstddef>

#include "handler.h"
#include "platform.h"

enum failure_kind {
    failure_no_link,        // the arguments hold no usable mail link
    failure_no_path,        // link.txt's path does not fit
    failure_users_long,     // the user's own link.txt is there, but its path does not fit
    failure_missing,        // link.txt is not there
    failure_unreadable,     // it is there but cannot be read
    failure_empty,          // its first line is empty
    failure_not_web,        // the line is no http:// or https:// address with its own host
    failure_control,        // the line holds a control character
    failure_no_placeholder, // the line has neither %RECI% nor %URL%
    failure_no_memory,      // memory ran out
    failure_too_long,       // no route carries an address this long
    failure_no_browser,     // the opener or the browser did not start
};

struct failure_row {
    failure_kind kind;
    const char *sentence;       // what went wrong
    const char *way_out;        // what to do, for a terminal or a notification
    const char *way_out_window; // what to do, in the settings window
};

extern const failure_row failure_rows[];
extern const size_t failure_row_count;

// The failure that a compose status makes, or for compose_ok the open result.
failure_kind failure_of(compose_status status, open_result result);

// What fills a row's variable parts.
struct failure_facts {
    const char *path = nullptr; // the template's path
    const char *line = nullptr; // the template's first line, for the control in it
    size_t address_length = 0;  // the address that was too long
    bool file_told = false;     // the file is named beside the text: <in path> stays empty
};

// Room for a sentence, its way out and a path with its controls escaped.
constexpr int sentence_capacity = 1200;

enum failure_audience {
    audience_none,     // the sentence alone
    audience_terminal, // with the way out for a terminal or a notification
    audience_window,   // with the way out in the settings window
};

// Writes the failure's sentence, followed after a space by the audience's way
// out, into out. A path's controls are escaped as \xNN; the text is cut at a
// character's end when it would not fit.
void failure_text(failure_kind kind, const failure_facts &facts, failure_audience audience,
                  char (&out)[sentence_capacity]);
