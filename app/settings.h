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

// The template a person names: a service's name in any case ("Gmail"), or a
// template's file name as the preview's --list prints it, with or without
// ".txt" ("gmail.txt", "gmail-link"). A file's name chooses that template,
// and with whole_link the service's whole-link one. Null when there is none;
// *whole_only is then true when the service exists but has no whole-link
// template.
const service *named_template(const char *name, bool whole_link, bool *whole_only);

// Takes an account as a person types or pastes it: the spaces around it are
// dropped, and what is left must be an address (one '@', no spaces, controls,
// '/', '?', '#' or '%') or a number (Gmail's account index). The account in
// out, or false with the reason in why.
bool take_account(const char *text, char (&out)[line_capacity], char *why, size_t size);

// Judges a web mail address a person gives for a service of their own,
// beyond the handler's rule: its bytes are UTF-8, its host holds no space,
// control or one of "<>\^`{|}, and every %WORD% of three or more letters is
// one of the placeholders. False with the reason, saying which and where.
bool check_custom(const char *line, char *why, size_t size);

// Writes t's line for account (null or empty: none) into line: the account
// goes into the address as a path segment, escaped. False when t takes no
// account but one is given, or the line would not fit.
bool template_line(const service &t, const char *account, char (&line)[line_capacity]);

// What link.txt at path (null: it cannot be found) holds, in words: the
// service and account, "custom", or "none" and why; written into out (size
// bytes, cut to fit).
void describe_active(const active_template &active, const char *path, char *out, size_t size);

// Whether mail links reach the handler beside this program, in words, with
// what to do when they go to another Brindlequillworth: for the window
// (in_window) or the command line. On Linux outside a desktop session a
// second line says that xdg-open then uses none of these defaults.
void describe_status(const mail_default_found &found, bool in_window, char *out, size_t size);

// Linux: what xdg-open does without DISPLAY or WAYLAND_DISPLAY.
constexpr char outside_session[] = "Outside a desktop session (no DISPLAY or WAYLAND_DISPLAY) "
                                   "xdg-open does not use these defaults.";

// Escapes text as a path segment needs it, with lower-case hex so that no
// escape reads as a placeholder; false when it does not fit size bytes.
bool escape_segment(const char *text, char *out, size_t size);
