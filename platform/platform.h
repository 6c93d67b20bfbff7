// The operating-system operations of the handler.
#pragma once

#include <cstddef>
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

// Linux: the user's config folder, $XDG_CONFIG_HOME, or $HOME/.config when
// that is not an absolute path (a relative one is ignored), written into
// path. False when neither names a folder or it does not fit size bytes.
// Windows: false, the user's choices live beside the programs.
bool config_folder(char *path, size_t size);

// The user's own file called name, in the folder brindlequillworth of the
// config folder: its path's length, written into path; 0 when there is no
// config folder, -1 when the path does not fit size bytes (nothing written).
int user_file(const char *name, char *path, int size);

// Whether anything stands at path: a file, a folder, a link that leads
// nowhere, or something that cannot be told (a folder on the way that may
// not be read).
bool something_at(const char *path);

// Creates the folder of the user's own files, and the config folder above it
// when it is missing, each with mode 0700. False, with why, when it cannot.
bool make_user_folder(char *why, size_t size);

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
