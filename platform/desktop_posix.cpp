/*
 * Answers the settings programs' questions to the desktop through xdg-mime: who handles mailto
 * links, and making our desktop entry that handler. run spawns a program found on PATH, optionally
 * captures its standard output, and waits; mail_default, make_mail_default and run_and_wait all go
 * through it. Files are saved by writing "<path>.new", syncing it and renaming it over path.
 * Repair is always refused here and no settings window is opened.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "desktop.h"

// Passed to posix_spawnp so the child inherits this process's environment, PATH and XDG variables
// included.
extern char **environ;

static const char entry[] = "brindlequillworth.desktop";
static const char scheme_type[] = "x-scheme-handler/mailto";

// Runs argv[0] from PATH and waits; its standard output, up to size - 1
// bytes, goes to out when that is not null. The exit code, or -1.
static int run(char *const argv[], char *out, size_t size) {
    int pipe_fds[2] = {-1, -1};
    // A pipe is made only when output is wanted; if it cannot be made, nothing is spawned and the
    // result is -1.
    if (out && pipe(pipe_fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out) {
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    }
    pid_t pid;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        // The parent closes its write end first, so read sees end of file once the child exits
        // instead of blocking.
        close(pipe_fds[1]);
        size_t used = 0;
        ssize_t n = 0;
        // Reads stop at end of file, an error, or a full buffer; one byte is always kept for the
        // terminator, so a 256-byte out holds at most 255 bytes.
        while (!failed && used + 1 < size &&
               (n = read(pipe_fds[0], out + used, size - 1 - used)) > 0)
            used += static_cast<size_t>(n);
        out[used] = 0;
        close(pipe_fds[0]);
    }
    if (failed) return -1;
    int status = 0;
    // Retries when a signal interrupts the wait; any other error gives -1.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // A child ended by a signal counts as -1, the same as one that never started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

default_status mail_default(char *who, size_t size) {
    char out[256];
    char *argv[] = {const_cast<char *>("xdg-mime"), const_cast<char *>("query"),
                    const_cast<char *>("default"), const_cast<char *>(scheme_type), nullptr};
    if (run(argv, out, sizeof out) != 0) return default_unknown;
    // xdg-mime ends its answer with a newline; cutting at the first line end lets
    // "brindlequillworth.desktop\n" equal entry.
    out[strcspn(out, "\r\n")] = 0;
    if (strcmp(out, entry) == 0) return default_ours;
    // Empty output, meaning no handler at all, gives default_other with an empty who.
    snprintf(who, size, "%s", out);
    return default_other;
}

// Whether the desktop reads our entry: applications/ under $XDG_DATA_HOME
// (default ~/.local/share) or a folder of $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share).
static bool entry_is_read() {
    const char *home = getenv("HOME");
    const char *data_home = getenv("XDG_DATA_HOME");
    const char *data_dirs = getenv("XDG_DATA_DIRS");
    char folders[4096];
    // With XDG_DATA_HOME and XDG_DATA_DIRS unset and HOME=/home/u this gives
    // "/home/u/.local/share:/usr/local/share:/usr/share".
    snprintf(folders, sizeof folders, "%s%s:%s",
             data_home && *data_home ? data_home
             : home                  ? home
                                     : "",
             data_home && *data_home ? "" : "/.local/share",
             data_dirs && *data_dirs ? data_dirs : "/usr/local/share:/usr/share");
    // strtok skips empty fields, so "a::b" tries only a and b.
    for (char *folder = strtok(folders, ":"); folder; folder = strtok(nullptr, ":")) {
        char path[4096 + sizeof entry + 16];
        snprintf(path, sizeof path, "%s/applications/%s", folder, entry);
        if (access(path, R_OK) == 0) return true;
    }
    return false;
}

bool make_mail_default(char *why, size_t size) {
    char *argv[] = {const_cast<char *>("xdg-mime"), const_cast<char *>("default"),
                    const_cast<char *>(entry), const_cast<char *>(scheme_type), nullptr};
    int code = run(argv, nullptr, 0);
    char who[256] = "";
    // Success is judged by querying again, not by xdg-mime's exit code alone.
    if (code == 0 && mail_default(who, sizeof who) == default_ours) {
        snprintf(why, size, "Mail links now reach Brindlequillworth.");
        return true;
    }
    if (code < 0)
        snprintf(why, size, "xdg-mime could not be started: install xdg-utils");
    else if (!entry_is_read())
        snprintf(why, size,
                 "%s is in none of the folders the desktop reads (applications/ under "
                 "XDG_DATA_HOME or a folder of XDG_DATA_DIRS): add the installation's share "
                 "folder to XDG_DATA_DIRS in ~/.profile, as cmake --install said",
                 entry);
    else
        snprintf(why, size, "xdg-mime did not take %s as the handler of mail links", entry);
    return false;
}

bool replace_file(const char *path, const char *text, char *why, size_t size) {
    char temporary[4096];
    // A truncated name would be some other file, so the save is refused instead.
    if (snprintf(temporary, sizeof temporary, "%s.new", path) >=
        static_cast<int>(sizeof temporary)) {
        snprintf(why, size, "the path is too long");
        return false;
    }
    int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        snprintf(why, size, "cannot write %s: %s", temporary, strerror(errno));
        return false;
    }
    size_t length = strlen(text), done = 0;
    bool written = true;
    // write may store fewer bytes than asked; the loop resumes from done, retrying on EINTR.
    while (written && done < length) {
        ssize_t n = write(fd, text + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<size_t>(n);
    }
    int error = written ? 0 : errno;
    // The data is synced before the rename, so path never names a file whose text is not yet
    // stored.
    if (written && fsync(fd) != 0) {
        written = false;
        error = errno;
    }
    // A close error counts only when nothing failed earlier, keeping the first errno.
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written || rename(temporary, path) != 0) {
        // When writing succeeded the failure was rename's, so its errno is the reason.
        if (written) error = errno;
        snprintf(why, size, "cannot replace %s: %s", path, strerror(error));
        unlink(temporary);
        return false;
    }
    return true;
}

bool repair_registration(char *why, size_t size) {
    snprintf(why, size, "repair is for Windows; on Linux, make-default registers the handler");
    return false;
}

int run_and_wait(const char *program, const char *argument) {
    char *argv[] = {const_cast<char *>(program), const_cast<char *>(argument), nullptr};
    // A null argument ends argv right after program, so the program gets no argument.
    return run(argv, nullptr, 0);
}

bool open_settings_window() {
    return false;
}
