// The operating-system operations of the handler.
#pragma once

#include <cstdio>

#ifdef _WIN32
constexpr char folder_separator = '\\';
#else
constexpr char folder_separator = '/';
#endif

// Writes the running executable's full path and a terminator into buffer.
// Returns the path's length, or -1 when it cannot be had or does not fit whole;
// nothing is written beyond size bytes.
int executable_path(char *buffer, int size);

// Writes the full path of the file called name in the running executable's
// folder (a program or a file beside it) into path. False when the
// executable's path cannot be had or the result does not fit size bytes;
// nothing is written beyond them.
bool program_beside(const char *name, char *path, int size);

// Opens the file at path for reading, as fopen does. On Windows a file that
// another program is replacing this moment (a sharing violation, or briefly
// no file at all) is tried again, up to five times within 100 ms.
FILE *open_for_reading(const char *path);

enum open_result {
    opened,         // handed on: the opener started, or the shell took it
    open_too_long,  // no route can carry an address this long
    open_no_opener, // the opener (or the browser) could not be started
};

// Asks the system to open address with the user's default handler for it and
// returns without waiting for that handler. What the handler then does with
// the address is not known.
open_result open_address(const char *address);

// Linux: a desktop notification, where notify-send is installed, with title
// and one sentence of plain text; returns without waiting. Windows: nothing.
void notify_user(const char *title, const char *sentence);

// Tells the user, in plain text, why a click opened nothing and what to do,
// and returns without waiting: on Linux a desktop notification where
// notify-send is installed, with that text alone; on Windows the settings
// window beside the handler, where it is, handed the sentence, the link and
// the address (either may be empty). Shows nothing where that cannot be done.
void report_failure(const char *sentence, const char *link, const char *address);
