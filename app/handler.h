// The link handler: turns a mailto link and the template beside the executable
// into the address to open.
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

// Joins the arguments after the program's name with single spaces into a new
// heap string, or copies the test link when there are none. An empty argument
// adds no space while the text is still empty. A bare address (an '@' with no
// ':' before it) gets "mailto:" in front.
compose_status join_link(int argc, char **argv, char **link);

// Writes the path of link.txt beside the running executable into path. Returns
// false when the executable's path cannot be had, does not fit or has no folder.
bool find_template(char (&path)[path_capacity]);

// Fills the template's first line (cut, byte-order mark dropped) for link,
// whose query begins at offset query (see find_query). On compose_ok *address
// is a new heap string; otherwise it is null.
compose_status fill_template(const char *link, size_t query, const char *line, char **address);

// Composes the address for the link in the arguments with the template at
// template_path (null: none could be found). On compose_ok *address is a new
// heap string; otherwise it is null. When line is not null it receives the
// template's first line as it was judged (empty when none was read).
compose_status compose_address(int argc, char **argv, const char *template_path, char **address,
                               char (*line)[line_capacity] = nullptr);

// Reads the template's first line, cut at its line end, into line and drops a
// leading UTF-8 byte-order mark: compose_ok, or why there is no line
// (compose_no_template, compose_unreadable, compose_empty_line).
compose_status read_template(const char *template_path, char (&line)[line_capacity]);

// Room for the longest sentence of failure_sentence, terminator included.
constexpr int sentence_capacity = 96;

// The sentence that tells the user why a usable link opened nothing: from
// status when it is not compose_ok, else from result, with the address's
// length where it was too long.
void failure_sentence(compose_status status, open_result result, size_t address_length,
                      char (&sentence)[sentence_capacity]);
