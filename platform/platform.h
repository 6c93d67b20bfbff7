// The operating-system operations of the handler.
#pragma once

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

enum open_result {
    opened,         // handed on: the opener started, or the shell took it
    open_too_long,  // no route can carry an address this long
    open_no_opener, // the opener (or the browser) could not be started
};

// Asks the system to open address with the user's default handler for it and
// returns without waiting for that handler. What the handler then does with
// the address is not known.
open_result open_address(const char *address);

// Tells the user, in plain text, why a click opened nothing and what to do,
// and returns without waiting: on Linux a desktop notification where
// notify-send is installed, with that text alone; on Windows the settings
// window beside the handler, where it is, handed the sentence, the link and
// the address (either may be empty). Shows nothing where that cannot be done.
void report_failure(const char *sentence, const char *link, const char *address);
