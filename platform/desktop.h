// What the settings programs ask of the system: whether mail links reach
// this handler, making it their handler, saving a file whole, and running a
// program.
#pragma once

#include <cstddef>

enum default_status {
    default_ours,    // a click starts the handler beside this program
    default_other,   // mail links go to another program, or to none
    default_stale,   // they go to a Brindlequillworth that is not this one
    default_gone,    // they go to a Brindlequillworth whose program or registration is gone
    default_unknown, // it cannot be told
};

struct mail_default_found {
    default_status status;
    char who[4096];   // default_other: the program's name as the system shows it (empty:
                      // none); default_stale and default_gone: the program it names (empty:
                      // the registration itself is gone)
    char entry[4096]; // Linux: the desktop entry that names it
};

// Who gets mail links, and whether a click would really start the handler
// beside this program.
mail_default_found mail_default();

// Linux: the full path of the desktop entry called name that the desktop
// finds first: applications/ under XDG_DATA_HOME (or ~/.local/share), then
// under each folder of XDG_DATA_DIRS (or /usr/local/share:/usr/share), a
// relative folder skipped. False when there is none.
bool first_desktop_entry(const char *name, char *path, size_t size);

// Makes this handler the one for mail links (Linux), or opens the place where
// the user does so (Windows, which lets only the user choose). True with what
// to tell the user in said, or false with the reason.
bool make_mail_default(char *said, size_t size);

// Writes this folder's registration as a mail-link handler again, as the
// installer wrote it (Windows). False with the reason in why.
bool repair_registration(char *why, size_t size);

// Replaces the file at path with text, whole or not at all: a temporary file
// in the same folder, written and flushed, then renamed over it. On failure
// the old file stays as it was and why holds the reason.
bool replace_file(const char *path, const char *text, char *why, size_t size);

// Runs program with one argument (null: none) and waits for it: its exit
// code, or -1 when it could not be started.
int run_and_wait(const char *program, const char *argument);

// Starts the settings window beside this program without waiting (Windows);
// false when there is none or it does not start.
bool open_settings_window();
