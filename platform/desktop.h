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

// Whether mail links are checked at login: on Windows the Run value of this
// installation's settings window, on Linux the autostart entry of this
// settings program.
bool check_at_login();

// Turns the check at login on or off; false with the reason.
bool set_check_at_login(bool on, char *why, size_t size);

// Records that mail links reached this handler once (under the user's own
// settings), and whether they ever did.
void remember_reached();
bool reached_once();

// Windows: whether the registration the installer writes stands, for the
// handler beside this program, value for value.
bool registration_intact();

enum repair_result {
    repaired,        // the registration is written again
    repair_refused,  // it cannot be, and nothing was changed; why says so
    repair_unlisted, // no uninstall entry of ours names this folder, so no uninstaller
                     // would remove the keys: nothing was changed; force repairs anyway
};

// Writes this folder's registration as a mail-link handler again, as the
// installer wrote it (Windows). Refused, as the installer refuses them, for a
// folder with a '%' (the shell would rewrite the registered command) and one
// too long for a path of path_capacity bytes to reach the longest program
// beside the handler.
repair_result repair_registration(int path_capacity, bool force, char *why, size_t size);

// Replaces the file at path with text, whole or not at all: a temporary file
// under a name of this save's own ("<name>.<pid>.<number>.tmp"), created
// new and never followed, written and flushed, then renamed over it (on
// Windows: ReplaceFile, which keeps its security and attributes). The new
// file keeps the old one's mode; a symbolic link is saved at its target and
// stays a link. Temporary files of killed saves, older than a minute, are
// removed. On failure the old file stays as it was, nothing of this save is
// left, and why holds the reason.
bool replace_file(const char *path, const char *text, char *why, size_t size);

// Runs program with one argument (null: none) and waits for it: its exit
// code, or -1 when it could not be started.
int run_and_wait(const char *program, const char *argument);

// Starts the settings window beside this program without waiting (Windows);
// false when there is none or it does not start.
bool open_settings_window();
