// What the settings programs ask of a freedesktop.org desktop: the mailto
// default through xdg-mime and mimeapps.list, the desktop entries, the
// autostart entry of the check at login, and saves that cannot be turned
// against the user.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "desktop.h"
#include "platform.h"

extern char **environ;

static const char entry[] = "brindlequillworth.desktop";
static const char scheme_type[] = "x-scheme-handler/mailto";

// Runs argv[0] from PATH and waits; its standard output, up to size - 1
// bytes, goes to out when that is not null. The exit code, or -1.
static int run(char *const argv[], char *out, size_t size) {
    int pipe_fds[2] = {-1, -1};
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
        close(pipe_fds[1]);
        size_t used = 0;
        ssize_t n = 0;
        while (!failed && used + 1 < size &&
               (n = read(pipe_fds[0], out + used, size - 1 - used)) > 0)
            used += static_cast<size_t>(n);
        out[used] = 0;
        close(pipe_fds[0]);
    }
    if (failed) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The folders the desktop reads entries from, in its order, one a line;
// false when they do not fit.
static bool data_folders(char *out, size_t size) {
    const char *home = getenv("HOME");
    const char *data_home = getenv("XDG_DATA_HOME");
    const char *data_dirs = getenv("XDG_DATA_DIRS");
    size_t used = 0;
    auto add = [&](const char *folder, size_t n, const char *tail) {
        if (n == 0 || folder[0] != '/') return true; // a relative folder counts for nothing
        int written =
            snprintf(out + used, size - used, "%.*s%s\n", static_cast<int>(n), folder, tail);
        if (written < 0 || static_cast<size_t>(written) >= size - used) return false;
        used += static_cast<size_t>(written);
        return true;
    };
    out[0] = 0;
    bool fits = data_home && data_home[0] == '/' ? add(data_home, strlen(data_home), "")
                : home                           ? add(home, strlen(home), "/.local/share")
                                                 : true;
    const char *dirs = data_dirs && *data_dirs ? data_dirs : "/usr/local/share:/usr/share";
    for (const char *d = dirs; fits && *d;) {
        size_t n = strcspn(d, ":");
        fits = add(d, n, "");
        d += n + (d[n] == ':');
    }
    return fits;
}

bool first_desktop_entry(const char *name, char *path, size_t size) {
    char folders[8192];
    if (!data_folders(folders, sizeof folders)) return false;
    for (char *folder = folders; *folder;) {
        char *end = strchr(folder, '\n');
        *end = 0;
        int n = snprintf(path, size, "%s/applications/%s", folder, name);
        if (n > 0 && static_cast<size_t>(n) < size && access(path, F_OK) == 0) return true;
        folder = end + 1;
    }
    return false;
}

// The value of key in the [Desktop Entry] group of the entry at path, with the
// string escapes \s \n \t \r \\ undone; false when there is none.
static bool entry_value(const char *path, const char *key, char *out, size_t size) {
    FILE *file = fopen(path, "r");
    if (!file) return false;
    char line[4096];
    bool in_group = false, found = false;
    size_t key_length = strlen(key);
    while (!found && fgets(line, sizeof line, file)) {
        line[strcspn(line, "\r\n")] = 0;
        if (line[0] == '[') {
            in_group = strcmp(line, "[Desktop Entry]") == 0;
            continue;
        }
        const char *v = line;
        if (!in_group || strncmp(v, key, key_length) != 0) continue;
        v += key_length;
        while (*v == ' ') v++;
        if (*v++ != '=') continue;
        while (*v == ' ') v++;
        size_t used = 0;
        for (; *v && used + 1 < size; v++) {
            char c = *v;
            if (c == '\\' && v[1]) {
                v++;
                c = *v == 's' ? ' ' : *v == 'n' ? '\n' : *v == 't' ? '\t' : *v == 'r' ? '\r' : *v;
            }
            out[used++] = c;
        }
        out[used] = 0;
        found = true;
    }
    fclose(file);
    return found;
}

// The program an Exec value starts: its first word, unquoted as desktop
// entries quote (in double quotes, a backslash escapes '"', '`', '$' and
// itself).
static void exec_program(const char *exec, char *out, size_t size) {
    size_t used = 0;
    const char *e = exec;
    if (*e == '"') {
        for (e++; *e && *e != '"' && used + 1 < size; e++) {
            if (*e == '\\' && e[1] && strchr("\"`$\\", e[1])) e++;
            out[used++] = *e;
        }
    } else {
        for (; *e && *e != ' ' && used + 1 < size; e++) out[used++] = *e;
    }
    out[used] = 0;
}

mail_default_found mail_default() {
    mail_default_found found{};
    char chosen[256];
    char *argv[] = {const_cast<char *>("xdg-mime"), const_cast<char *>("query"),
                    const_cast<char *>("default"), const_cast<char *>(scheme_type), nullptr};
    found.status = default_unknown;
    if (run(argv, chosen, sizeof chosen) != 0) return found;
    chosen[strcspn(chosen, "\r\n")] = 0;
    found.status = default_other;
    if (!chosen[0]) return found;
    bool has_entry = first_desktop_entry(chosen, found.entry, sizeof found.entry);
    if (strcmp(chosen, entry) != 0) {
        // Named as the desktop shows it, or by its entry's file name.
        if (!has_entry || !entry_value(found.entry, "Name", found.who, sizeof found.who) ||
            !found.who[0])
            snprintf(found.who, sizeof found.who, "%s", chosen);
        found.entry[0] = 0;
        return found;
    }
    found.status = default_gone;
    char exec[4096], program[sizeof found.who], mine[4096];
    if (!has_entry || !entry_value(found.entry, "Exec", exec, sizeof exec)) return found;
    exec_program(exec, program, sizeof program);
    snprintf(found.who, sizeof found.who, "%s", program);
    // Compared by the resolved path, so that a folder reached through a
    // symbolic link is the same installation.
    char *theirs = realpath(program, nullptr);
    if (!theirs || access(theirs, X_OK) != 0) {
        free(theirs);
        return found;
    }
    found.status = default_stale;
    if (program_beside("brindlequillworth", mine, sizeof mine)) {
        char *resolved = realpath(mine, nullptr);
        if (resolved && strcmp(resolved, theirs) == 0) found.status = default_ours;
        free(resolved);
    }
    free(theirs);
    return found;
}

bool make_mail_default(char *why, size_t size) {
    char *argv[] = {const_cast<char *>("xdg-mime"), const_cast<char *>("default"),
                    const_cast<char *>(entry), const_cast<char *>(scheme_type), nullptr};
    int code = run(argv, nullptr, 0);
    mail_default_found found = code == 0 ? mail_default() : mail_default_found{};
    char path[1024];
    if (code == 0 && found.status == default_ours) {
        snprintf(why, size, "Mail links now reach Brindlequillworth.");
        return true;
    }
    if (code < 0)
        snprintf(why, size, "xdg-mime could not be started: install xdg-utils");
    else if (!first_desktop_entry(entry, path, sizeof path))
        snprintf(why, size,
                 "%s is in none of the folders the desktop reads (applications/ under "
                 "XDG_DATA_HOME or a folder of XDG_DATA_DIRS): add the installation's share "
                 "folder to XDG_DATA_DIRS in ~/.profile, as cmake --install said",
                 entry);
    else if (found.status == default_stale || found.status == default_gone)
        snprintf(why, size,
                 "The desktop finds another installation's entry first, %s, which starts %s%s. "
                 "Uninstall that installation, or remove that entry, and run make-default again.",
                 found.entry, found.who[0] ? found.who : "nothing",
                 found.status == default_gone ? ", a program that is gone" : "");
    else
        snprintf(why, size, "xdg-mime did not take %s as the handler of mail links", entry);
    return false;
}

// The temporary files of saves: "<name>.<pid>.<number>.tmp" beside the file.
// One older than this is a killed save's, and the next save removes it; a
// younger one may belong to a save under way.
constexpr time_t stale_seconds = 60;

// Whether file is one of our temporary names for the file called name.
static bool temporary_of(const char *file, const char *name) {
    size_t n = strlen(name), length = strlen(file);
    if (strncmp(file, name, n) != 0 || file[n] != '.' || length < n + 6 ||
        strcmp(file + length - 4, ".tmp") != 0)
        return false;
    const char *p = file + n + 1;
    size_t digits = strspn(p, "0123456789");
    if (digits == 0 || p[digits] != '.') return false;
    p += digits + 1;
    size_t hex = strspn(p, "0123456789abcdef");
    return hex > 0 && p + hex == file + length - 4;
}

// Removes the temporary files that killed saves left beside the file called
// name in folder. Names are never followed: a link is removed, not its target.
static void remove_stale_temporaries(const char *folder, const char *name) {
    DIR *dir = opendir(folder);
    if (!dir) return;
    time_t now = time(nullptr);
    while (struct dirent *e = readdir(dir)) {
        if (!temporary_of(e->d_name, name)) continue;
        struct stat st;
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            now - st.st_mtime > stale_seconds)
            unlinkat(dirfd(dir), e->d_name, 0);
    }
    closedir(dir);
}

bool replace_file(const char *path, const char *text, char *why, size_t size) {
    // The file really written: a symbolic link is saved at its target, and
    // stays a link.
    char target[4096];
    struct stat st;
    bool exists = lstat(path, &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        char *resolved = realpath(path, nullptr);
        if (!resolved) {
            snprintf(why, size, "%s is a symbolic link to a file that is not there", path);
            return false;
        }
        int n = snprintf(target, sizeof target, "%s", resolved);
        free(resolved);
        if (n < 0 || static_cast<size_t>(n) >= sizeof target) {
            snprintf(why, size, "the path is too long");
            return false;
        }
        exists = stat(target, &st) == 0;
    } else if (snprintf(target, sizeof target, "%s", path) >= static_cast<int>(sizeof target)) {
        snprintf(why, size, "the path is too long");
        return false;
    }
    // The new file takes the old one's mode, or the one a new file gets.
    mode_t mode = exists ? st.st_mode & 07777 : 0666;
    if (!exists) {
        mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    char folder[4096];
    snprintf(folder, sizeof folder, "%s", target);
    char *slash = strrchr(folder, '/');
    const char *name = slash ? slash + 1 : folder;
    if (slash == folder)
        folder[1] = 0;
    else if (slash)
        *slash = 0;
    remove_stale_temporaries(slash ? folder : ".", slash ? name : target);

    // A name nobody else uses, created here and never followed.
    static unsigned counter;
    char temporary[4096 + 64];
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 16; tries++) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        unsigned long long number = (static_cast<unsigned long long>(now.tv_nsec) << 16) ^
                                    static_cast<unsigned long long>(now.tv_sec) ^ ++counter;
        snprintf(temporary, sizeof temporary, "%s.%ld.%llx.tmp", target,
                 static_cast<long>(getpid()), number);
        fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        snprintf(why, size, "cannot write %s: %s", temporary, strerror(errno));
        return false;
    }
    size_t length = strlen(text), done = 0;
    bool written = true;
    while (written && done < length) {
        ssize_t n = write(fd, text + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<size_t>(n);
    }
    int error = written ? 0 : errno;
    if (written && (fchmod(fd, mode) != 0 || fsync(fd) != 0)) {
        written = false;
        error = errno;
    }
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && rename(temporary, target) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temporary);
        snprintf(why, size, "cannot replace %s: %s", target, strerror(error));
        return false;
    }
    return true;
}

// The user's config folder: XDG_CONFIG_HOME when it is absolute, else
// ~/.config; false when there is neither or the path does not fit.
// The path of name under the user's config folder, with its folder made
// (with mode for a new one); false when it cannot be had.
static bool config_file(const char *folder, const char *name, mode_t mode, char *out, size_t size) {
    char base[4096];
    if (!config_folder(base, sizeof base)) return false;
    int n = snprintf(out, size, "%s/%s", base, folder);
    if (n < 0 || static_cast<size_t>(n) >= size) return false;
    mkdir(base, 0700);
    if (mkdir(out, mode) != 0 && errno != EEXIST) return false;
    n = snprintf(out, size, "%s/%s/%s", base, folder, name);
    return n > 0 && static_cast<size_t>(n) < size;
}

static const char autostart_name[] = "brindlequillworth-check.desktop";

bool check_at_login() {
    char path[4096];
    char base[4096];
    if (!config_folder(base, sizeof base)) return false;
    snprintf(path, sizeof path, "%.4000s/autostart/%s", base, autostart_name);
    return access(path, F_OK) == 0;
}

// Writes text as a desktop entry's string value: its backslashes doubled.
static void string_value(const char *text, char *out, size_t size) {
    size_t used = 0;
    for (const char *t = text; *t && used + 2 < size; t++) {
        if (*t == '\\') out[used++] = '\\';
        out[used++] = *t;
    }
    out[used] = 0;
}

bool set_check_at_login(bool on, char *why, size_t size) {
    char path[4096];
    if (!config_file("autostart", autostart_name, 0755, path, sizeof path)) {
        snprintf(why, size,
                 "the config folder cannot be found or made: set HOME or XDG_CONFIG_HOME");
        return false;
    }
    if (!on) {
        if (unlink(path) != 0 && errno != ENOENT) {
            snprintf(why, size, "cannot remove %s: %s", path, strerror(errno));
            return false;
        }
        return true;
    }
    char program[4096];
    if (!program_beside("brindlequillworth-settings", program, sizeof program) ||
        strpbrk(program, "%\n\r")) {
        snprintf(why, size, "the path of this program cannot be named in a desktop entry");
        return false;
    }
    // Exec takes the program in double quotes, with '"', '`', '$' and '\'
    // escaped; the value as a whole then doubles its backslashes.
    char quoted[2 * sizeof program + 4], exec[4 * sizeof program + 8], plain[2 * sizeof program];
    size_t used = 0;
    quoted[used++] = '"';
    for (const char *p = program; *p; p++) {
        if (strchr("\"`$\\", *p)) quoted[used++] = '\\';
        quoted[used++] = *p;
    }
    quoted[used++] = '"';
    quoted[used] = 0;
    string_value(quoted, exec, sizeof exec);
    string_value(program, plain, sizeof plain);
    char text[3 * sizeof exec];
    int n = snprintf(text, sizeof text,
                     "[Desktop Entry]\n"
                     "Type=Application\n"
                     "Name=Brindlequillworth check\n"
                     "Comment=Tells you when mail links stop reaching Brindlequillworth\n"
                     "Exec=%s check-default\n"
                     "TryExec=%s\n"
                     "NoDisplay=true\n"
                     "X-GNOME-Autostart-enabled=true\n",
                     exec, plain);
    if (n < 0 || static_cast<size_t>(n) >= sizeof text) {
        snprintf(why, size, "the path of this program is too long");
        return false;
    }
    return replace_file(path, text, why, size);
}

static const char reached_name[] = "reached";

void remember_reached() {
    char path[4096], why[256];
    if (reached_once() || !config_file("brindlequillworth", reached_name, 0700, path, sizeof path))
        return;
    replace_file(path, "Mail links have reached Brindlequillworth.\n", why, sizeof why);
}

bool reached_once() {
    char base[4096], path[4096];
    if (!config_folder(base, sizeof base)) return false;
    snprintf(path, sizeof path, "%.4000s/brindlequillworth/%s", base, reached_name);
    return access(path, F_OK) == 0;
}

bool registration_intact() {
    return true;
}

repair_result repair_registration(int, bool, char *why, size_t size) {
    snprintf(why, size, "repair is for Windows; on Linux, make-default registers the handler");
    return repair_refused;
}

int run_and_wait(const char *program, const char *argument) {
    char *argv[] = {const_cast<char *>(program), const_cast<char *>(argument), nullptr};
    return run(argv, nullptr, 0);
}

bool open_settings_window() {
    return false;
}
