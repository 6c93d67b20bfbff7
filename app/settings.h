// What the settings programs read, judge and write: which service and account
// a template line is, and the line for a choice of service and account.
#pragma once

#include <cstddef>

#include "desktop.h"
#include "handler.h"
#include "services.h"

// What link.txt holds.
struct active_template {
    compose_status status;       // compose_ok, or why the handler opens nothing
    const service *chosen;       // the template it is (null: a custom line)
    char account[line_capacity]; // the account in it, or empty
    char line[line_capacity];    // the line as read (empty when none was)
};

// Recognises a template line: a service's template, with an account where the
// service takes one, or a custom line (chosen null). status says whether the
// handler would use it, as the handler judges it.
active_template recognise_line(const char *line);

// Reads link.txt at path as the handler does and recognises it.
active_template recognise_file(const char *path);

// Whether the template takes an account in its address (Gmail's do).
bool takes_account(const service &t);

// The template of the named service (its name in services.tsv): its own, or
// with whole_link the one that hands the service the whole link (which is its
// own for a service that has only that). Null when there is no such service.
const service *template_of(const char *name, bool whole_link);

// Writes t's line for account (null or empty: none) into line: the account
// goes into the address as a path segment, escaped. False when t takes no
// account but one is given, or the line would not fit.
bool template_line(const service &t, const char *account, char (&line)[line_capacity]);

// What link.txt at path (null: it cannot be found) holds, in words: the
// service and account, "custom", or "none" and why; written into out (size
// bytes, cut to fit).
void describe_active(const active_template &active, const char *path, char *out, size_t size);

// Whether mail links reach the handler, in words; who names the other program.
void describe_status(default_status status, const char *who, char *out, size_t size);

// Escapes text as a path segment needs it, with lower-case hex so that no
// escape reads as a placeholder; false when it does not fit size bytes.
bool escape_segment(const char *text, char *out, size_t size);
