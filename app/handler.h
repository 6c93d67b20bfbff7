// The link handler: turns a mailto link and the template (the user's own, or
// the one beside the executable) into the address to open.
#pragma once

#include <cstddef>

#include "platform.h"

constexpr int path_capacity = 250; // the template's full path, terminator included
constexpr int line_capacity = 300; // the template's first line, terminator included

// The link used when the handler is started without arguments (from
// app/test_link.txt).
extern const char test_link[];

enum compose_status {
    compose_ok,           // an address was composed
    compose_no_link,      // no usable link in the arguments
    compose_no_template,  // the template file cannot be opened
    compose_unreadable,   // the template file opens but cannot be read
    compose_empty_line,   // the template's first line is empty or cannot be read
    compose_not_web,      // the line does not begin with http:// or https:// and its own host
    compose_control,      // the line holds a control character
    compose_no_recipient, // the template line has neither %RECI% nor %URL%
    compose_no_memory,    // memory ran out
};

// The link in the arguments after the program's name: joined with single
// spaces into a new heap string, or the test link when there are none. An
// empty argument adds no space while the text is still empty. A bare address
// (an '@' with no ':' before it) gets "mailto:" in front. compose_no_link when
// the arguments are too short to hold one.
compose_status link_from_args(int argc, char **argv, char **link);

// The link in one text, as in one argument (null: the test link).
compose_status link_from_text(const char *text, char **link);

// Where the template in force is.
enum template_place {
    template_nowhere,    // no path: this program's own does not fit
    template_beside,     // link.txt beside the executable: the installation's default
    template_users,      // the user's own link.txt in their config folder (Linux)
    template_users_long, // the user's own is there, but its path does not fit
};

// Finds the template in force and writes its path into path. On Linux the
// user's own link.txt comes first, whenever something stands at its place,
// so that a broken one is told and never passed over; else link.txt beside
// the running executable. For template_users_long path holds the start of
// the user's path, cut with "...".
template_place find_template(char (&path)[path_capacity]);

// Where the settings save: the user's own link.txt on Linux, link.txt beside
// the executable on Windows. False when that has no path that fits.
bool template_to_save(char (&path)[path_capacity]);

// Composes the address for link with a template's first line (cut, byte-order
// mark allowed). The link is judged first (compose_no_link), then the line as
// check_template judges it. On compose_ok *address is a new heap string;
// otherwise it is null.
compose_status compose(const char *link, const char *line, char **address);

// Reads the template at template_path (null: none could be found) and
// composes with it, the link judged before the template. When line is not
// null it receives the template's first line as it was read (empty when none
// was).
compose_status compose_from_file(const char *link, const char *template_path, char **address,
                                 char (*line)[line_capacity] = nullptr);

// Reads the template's first line, cut at its line end, into line and drops a
// leading UTF-8 byte-order mark: compose_ok, or why there is no line
// (compose_no_template, compose_unreadable, compose_empty_line).
compose_status read_template(const char *template_path, char (&line)[line_capacity]);
