// The operating-system operations on a desktop of freedesktop.org's
// standards (Linux, the BSDs): the executable's path from /proc, addresses
// opened with xdg-open, notifications with notify-send, the user's files in
// $XDG_CONFIG_HOME. Another system plugs in beside it as a file of its own
// (platform_windows.cpp is one); see CONTRIBUTING.md.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform.h"

extern char **environ;

int executable_path(char *buffer, int size) {
    if (size <= 0) return -1;
    ssize_t n = readlink("/proc/self/exe", buffer, static_cast<size_t>(size));
    if (n < 0 || n >= size) return -1; // n == size: the path may have been cut
    buffer[n] = 0;
    return static_cast<int>(n);
}

static const char opener[] = "xdg-open";

// Starts argv[0], found on PATH, without a shell and without waiting; with
// quiet, its standard streams are /dev/null. The spawn's error number, or 0.
static int start(char *const argv[], bool quiet) {
    pid_t pid;
    if (!quiet) return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ);
    posix_spawn_file_actions_t streams;
    if (posix_spawn_file_actions_init(&streams) != 0) return ENOMEM;
    int failed = 0;
    for (int fd = 0; fd <= 2 && !failed; fd++)
        failed = posix_spawn_file_actions_addopen(&streams, fd, "/dev/null",
                                                  fd == 0 ? O_RDONLY : O_WRONLY, 0);
    if (!failed) failed = posix_spawnp(&pid, argv[0], &streams, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&streams);
    return failed;
}

bool config_folder(char *path, size_t size) {
    const char *config = getenv("XDG_CONFIG_HOME");
    const char *home = getenv("HOME");
    int n = config && config[0] == '/' ? snprintf(path, size, "%s", config)
            : home && home[0] == '/'   ? snprintf(path, size, "%s/.config", home)
                                       : -1;
    return n > 0 && static_cast<size_t>(n) < size;
}

static const char user_folder[] = "brindlequillworth";

int user_file(const char *name, char *path, int size) {
    if (size <= 0) return -1;
    char base[4096];
    if (!config_folder(base, sizeof base)) {
        // No folder at all, or one too long to be any path.
        const char *config = getenv("XDG_CONFIG_HOME"), *home = getenv("HOME");
        return (config && config[0] == '/') || (home && home[0] == '/') ? -1 : 0;
    }
    int n = snprintf(path, static_cast<size_t>(size), "%s/%s/%s", base, user_folder, name);
    if (n < 0 || n >= size) {
        path[0] = 0;
        return -1;
    }
    return n;
}

bool something_at(const char *path) {
    struct stat st;
    return lstat(path, &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// Makes folder and the missing folders above it, each with mode.
static bool make_folders(char *folder, mode_t mode) {
    for (char *slash = strchr(folder + 1, '/');; slash = strchr(slash + 1, '/')) {
        if (slash) *slash = 0;
        bool made = mkdir(folder, mode) == 0 || errno == EEXIST;
        if (slash) *slash = '/';
        if (!made) return false;
        if (!slash) return true;
    }
}

bool make_user_folder(char *why, size_t size) {
    char folder[4096];
    if (!config_folder(folder, sizeof folder)) {
        snprintf(why, size, "there is no config folder: set HOME or XDG_CONFIG_HOME");
        return false;
    }
    size_t n = strlen(folder);
    if (n + 1 + sizeof user_folder > sizeof folder) {
        snprintf(why, size, "the config folder's path is too long");
        return false;
    }
    snprintf(folder + n, sizeof folder - n, "/%s", user_folder);
    if (!make_folders(folder, 0700)) {
        snprintf(why, size, "cannot make the folder %s: %s", folder, strerror(errno));
        return false;
    }
    return true;
}

FILE *open_for_reading(const char *path) {
    return fopen(path, "r");
}

open_result open_address(const char *address) {
    // The address is one argument of the opener, which is found on PATH and
    // started without a shell; the browser it starts is not waited for.
    // posix_spawnp reports an opener that cannot be found or executed, and an
    // argument longer than the system takes.
    char *argv[] = {const_cast<char *>(opener), const_cast<char *>(address), nullptr};
    int failed = start(argv, false);
    if (failed == 0) return opened;
    return failed == E2BIG ? open_too_long : open_no_opener;
}

void notify_user(const char *title, const char *sentence) {
    // The body is markup to some notification servers: only our own
    // sentences go there, never bytes of a link, and a path or a name in them
    // has its '&', '<' and '>' written as entities.
    char *body = static_cast<char *>(malloc(5 * strlen(sentence) + 1));
    if (!body) return;
    size_t used = 0;
    for (const char *s = sentence; *s; s++) {
        const char *entity = *s == '&'   ? "&amp;"
                             : *s == '<' ? "&lt;"
                             : *s == '>' ? "&gt;"
                                         : nullptr;
        if (!entity) {
            body[used++] = *s;
            continue;
        }
        size_t n = strlen(entity);
        memcpy(body + used, entity, n);
        used += n;
    }
    body[used] = 0;
    char *argv[] = {const_cast<char *>("notify-send"),
                    const_cast<char *>("--app-name=Brindlequillworth"),
                    const_cast<char *>("--icon=mail-unread"),
                    const_cast<char *>(title),
                    body,
                    nullptr};
    start(argv, true);
    free(body);
}

void report_failure(const char *sentence, const char *, const char *) {
    notify_user("The mail link could not be opened", sentence);
}
