// What the settings programs ask of the system: whether mail links reach
// this handler, making it their handler, saving a file whole, and running a
// program.
#pragma once

#include <cstddef>

enum default_status {
    default_ours,    // mail links reach this handler
    default_other,   // they go to another program, or to none
    default_unknown, // it cannot be told
};

// Who gets mail links; names the other program in who (empty: none) when it
// is not ours.
default_status mail_default(char *who, size_t size);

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
