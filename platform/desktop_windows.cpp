#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "desktop.h"
#include "platform.h"
#include "registration.h"

static const wchar_t uninstall_key[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brindlequillworth";
// The longest name among the programs installed beside the handler.
static const char longest_program[] = "brindlequillworth-settings-window.exe";

// Converts UTF-16 to the process's code page (UTF-8 from the manifest).
static void narrow(const wchar_t *text, char *out, size_t size) {
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, out, static_cast<int>(size), nullptr, nullptr) ==
        0)
        out[0] = 0;
}

// A value under a ProgID's key (subkey may be empty; name null: the default
// value), as the class root shows it, else under HKCU's own classes, which
// Wine's class root does not show. A REG_EXPAND_SZ comes expanded (RRF_RT_REG_SZ
// takes it, and expands it).
static bool progid_value(const wchar_t *id, const wchar_t *subkey, const wchar_t *name,
                         wchar_t *out, DWORD units) {
    wchar_t key[1024];
    for (int user = 0; user < 2; user++) {
        if (swprintf(key, 1024, L"%ls%ls%ls%ls", user ? L"Software\\Classes\\" : L"", id,
                     subkey[0] ? L"\\" : L"", subkey) < 0)
            return false;
        DWORD bytes = units * sizeof(wchar_t);
        if (RegGetValueW(user ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT, key, name, RRF_RT_REG_SZ,
                         nullptr, out, &bytes) == ERROR_SUCCESS &&
            out[0])
            return true;
    }
    return false;
}

// A full path as the file system names it, long names and all.
static void full_path(const wchar_t *path, wchar_t (&out)[MAX_PATH]) {
    wchar_t full[MAX_PATH];
    DWORD n = GetFullPathNameW(path, MAX_PATH, full, nullptr);
    if (n == 0 || n >= MAX_PATH) swprintf(full, MAX_PATH, L"%ls", path);
    n = GetLongPathNameW(full, out, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) swprintf(out, MAX_PATH, L"%ls", full);
}

// Whether our ProgID's open command starts the handler beside this program.
static void judge_registration(mail_default_found &found) {
    wchar_t command[2048];
    found.status = default_gone;
    if (!progid_value(progid, L"shell\\open\\command", nullptr, command, 2048)) return;
    // The program as the shell takes it: the quoted first argument, or the
    // text up to the first space.
    bool quoted = command[0] == L'"';
    const wchar_t *first = command + (quoted ? 1 : 0);
    size_t n = wcscspn(first, quoted ? L"\"" : L" ");
    if (n >= MAX_PATH) return;
    wchar_t program[MAX_PATH];
    memcpy(program, first, n * sizeof(wchar_t));
    program[n] = 0;
    wchar_t theirs[MAX_PATH];
    full_path(program, theirs);
    narrow(theirs, found.who, sizeof found.who);
    if (GetFileAttributesW(theirs) == INVALID_FILE_ATTRIBUTES) return;
    found.status = default_stale;
    char beside[MAX_PATH * 3];
    wchar_t wide[MAX_PATH], mine[MAX_PATH];
    if (!program_beside("brindlequillworth.exe", beside, sizeof beside) ||
        MultiByteToWideChar(CP_ACP, 0, beside, -1, wide, MAX_PATH) == 0)
        return;
    full_path(wide, mine);
    if (_wcsicmp(mine, theirs) == 0) found.status = default_ours;
}

// Another program, named as Windows names it: the ProgID's application name
// (an indirect "@..." string resolved, or skipped when it cannot be), the
// friendly name of its command, the ProgID's description, and only last the
// ProgID itself.
static void name_program(const wchar_t *id, char *out, size_t size) {
    wchar_t name[1024];
    DWORD units = 1024;
    if (progid_value(id, L"Application", L"ApplicationName", name, 1024)) {
        if (name[0] != L'@') {
            narrow(name, out, size);
            return;
        }
        wchar_t resolved[1024];
        if (SUCCEEDED(SHLoadIndirectString(name, resolved, 1024, nullptr)) && resolved[0]) {
            narrow(resolved, out, size);
            return;
        }
    }
    if (AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_FRIENDLYAPPNAME, id, L"open", name, &units) ==
            S_OK &&
        name[0]) {
        narrow(name, out, size);
        return;
    }
    if (progid_value(id, L"", nullptr, name, 1024)) {
        narrow(name, out, size);
        return;
    }
    narrow(id, out, size);
}

mail_default_found mail_default() {
    mail_default_found found{};
    found.status = default_unknown;
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    IApplicationAssociationRegistration *registration = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ApplicationAssociationRegistration, nullptr,
                                   CLSCTX_INPROC_SERVER, IID_IApplicationAssociationRegistration,
                                   reinterpret_cast<void **>(&registration)))) {
        LPWSTR chosen = nullptr;
        HRESULT asked =
            registration->QueryCurrentDefault(L"mailto", AT_URLPROTOCOL, AL_EFFECTIVE, &chosen);
        registration->Release();
        if (SUCCEEDED(asked) && chosen) {
            if (_wcsicmp(chosen, progid) == 0) {
                judge_registration(found);
            } else {
                found.status = default_other;
                name_program(chosen, found.who, sizeof found.who);
            }
        } else if (asked == HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION)) {
            found.status = default_other;
        }
        CoTaskMemFree(chosen);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return found;
}

static bool shell_open(const wchar_t *file, const wchar_t *parameters) {
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

// Windows 10 and 11 let only the user choose: the Settings page for this
// program's defaults, else the general one, else the Control Panel's. says
// which of them opened, or why none did.
bool make_mail_default(char *said, size_t size) {
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    bool settings =
        shell_open(L"ms-settings:defaultapps?registeredAppUser=Brindlequillworth", nullptr) ||
        shell_open(L"ms-settings:defaultapps", nullptr);
    bool control = !settings && shell_open(L"control.exe", L"/name Microsoft.DefaultPrograms");
    DWORD error = settings || control ? 0 : GetLastError();
    if (SUCCEEDED(com)) CoUninitialize();
    if (settings) {
        snprintf(said, size,
                 "Settings is open at Default apps: choose Brindlequillworth for MAILTO there.");
    } else if (control) {
        snprintf(said, size,
                 "The Control Panel is open at Default Programs: choose \"Set your default "
                 "programs\", then Brindlequillworth for MAILTO.");
    } else {
        char reason[256] = "";
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       0, reason, sizeof reason, nullptr);
        reason[strcspn(reason, "\r\n")] = 0;
        snprintf(said, size,
                 "Neither Settings nor the Control Panel could be opened: %s (error %lu).",
                 reason[0] ? reason : "no reason given", error);
    }
    return settings || control;
}

static bool set_value(const wchar_t *key, const wchar_t *name, const wchar_t *value) {
    DWORD bytes = static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t));
    return RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, value, bytes) == ERROR_SUCCESS;
}

// One value of the registration: under HKEY_CURRENT_USER, its key, its name
// (empty: the key's default) and its text.
struct registry_value {
    wchar_t key[160];
    const wchar_t *name;
    wchar_t value[MAX_PATH + 48];
};

// The registration the installer writes, for the handler at handler.
struct registration {
    registry_value rows[max_registration_rows];
    size_t count;
};

static void describe_registration(const wchar_t *handler, registration &r) {
    r.count = registration_count;
    for (size_t i = 0; i < registration_count; i++) {
        const registration_row &row = registration_rows[i];
        registry_value &v = r.rows[i];
        swprintf(v.key, 160, L"%ls", row.key);
        v.name = row.name;
        // The value, with <handler> filled in.
        static const wchar_t mark[] = L"<handler>";
        const wchar_t *at = wcsstr(row.value, mark);
        if (at)
            swprintf(v.value, MAX_PATH + 48, L"%.*ls%ls%ls", static_cast<int>(at - row.value),
                     row.value, handler, at + wcslen(mark));
        else
            swprintf(v.value, MAX_PATH + 48, L"%ls", row.value);
    }
}

bool registration_intact() {
    char beside[MAX_PATH * 3];
    wchar_t handler[MAX_PATH];
    if (!program_beside("brindlequillworth.exe", beside, sizeof beside) ||
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, beside, -1, handler, MAX_PATH) == 0)
        return true; // nothing that could be written
    registration values;
    describe_registration(handler, values);
    for (size_t i = 0; i < values.count; i++) {
        const registry_value &v = values.rows[i];
        wchar_t found[MAX_PATH + 48];
        DWORD bytes = sizeof found;
        if (RegGetValueW(HKEY_CURRENT_USER, v.key, v.name, RRF_RT_REG_SZ | RRF_NOEXPAND, nullptr,
                         found, &bytes) != ERROR_SUCCESS ||
            wcscmp(found, v.value) != 0)
            return false;
    }
    return true;
}

static const wchar_t run_key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
static const wchar_t run_value[] = L"Brindlequillworth";

bool check_at_login() {
    wchar_t command[MAX_PATH + 64];
    DWORD bytes = sizeof command;
    return RegGetValueW(HKEY_CURRENT_USER, run_key, run_value, RRF_RT_REG_SZ, nullptr, command,
                        &bytes) == ERROR_SUCCESS;
}

bool set_check_at_login(bool on, char *why, size_t size) {
    DWORD wanted = on ? 1 : 0;
    LSTATUS done;
    if (on) {
        // The settings window of this installation, started as Windows starts
        // the programs of the Run key at logon.
        char window[MAX_PATH * 3];
        wchar_t wide[MAX_PATH], command[MAX_PATH + 64];
        if (!program_beside("brindlequillworth-settings-window.exe", window, sizeof window) ||
            MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, window, -1, wide, MAX_PATH) == 0) {
            snprintf(why, size, "the path of this program cannot be had");
            return false;
        }
        swprintf(command, MAX_PATH + 64, L"\"%ls\" --check-default", wide);
        done = set_value(run_key, run_value, command) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
    } else {
        done = RegDeleteKeyValueW(HKEY_CURRENT_USER, run_key, run_value);
        if (done == ERROR_FILE_NOT_FOUND) done = ERROR_SUCCESS;
    }
    // What the user chose, for an installation over this one to keep.
    if (done == ERROR_SUCCESS)
        done = RegSetKeyValueW(HKEY_CURRENT_USER, app_key, L"CheckAtLogon", REG_DWORD, &wanted,
                               sizeof wanted);
    if (done != ERROR_SUCCESS) {
        snprintf(why, size, "the registry under HKEY_CURRENT_USER cannot be written (error %ld)",
                 static_cast<long>(done));
        return false;
    }
    return true;
}

void remember_reached() {
    DWORD reached = 1;
    RegSetKeyValueW(HKEY_CURRENT_USER, app_key, L"MailLinksReached", REG_DWORD, &reached,
                    sizeof reached);
}

bool reached_once() {
    DWORD reached = 0, bytes = sizeof reached;
    return RegGetValueW(HKEY_CURRENT_USER, app_key, L"MailLinksReached", RRF_RT_REG_DWORD, nullptr,
                        &reached, &bytes) == ERROR_SUCCESS &&
           reached == 1;
}

// Whether an uninstall entry of ours names folder as its installation.
static bool listed_for_uninstall(const wchar_t *folder) {
    wchar_t location[MAX_PATH], listed[MAX_PATH], mine[MAX_PATH];
    DWORD bytes = sizeof location;
    if (RegGetValueW(HKEY_CURRENT_USER, uninstall_key, L"InstallLocation", RRF_RT_REG_SZ, nullptr,
                     location, &bytes) != ERROR_SUCCESS)
        return false;
    full_path(location, listed);
    full_path(folder, mine);
    return _wcsicmp(listed, mine) == 0;
}

repair_result repair_registration(int path_capacity, bool force, char *why, size_t size) {
    char beside[MAX_PATH * 3];
    wchar_t handler[MAX_PATH];
    // The longest program the handler's folder holds: past this the handler
    // cannot find its own link.txt, as the installer says.
    if (!program_beside(longest_program, beside, path_capacity) ||
        !program_beside("brindlequillworth.exe", beside, sizeof beside) ||
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, beside, -1, handler, MAX_PATH) == 0) {
        snprintf(why, size,
                 "Brindlequillworth cannot be registered from this folder: its path is too long "
                 "for Brindlequillworth to find its settings (link.txt) beside it. Move it to a "
                 "folder with a shorter path.");
        return repair_refused;
    }
    wchar_t folder[MAX_PATH];
    swprintf(folder, MAX_PATH, L"%ls", handler);
    *wcsrchr(folder, L'\\') = 0;
    // The shell rewrites %1, %L or a variable's name in the registered command.
    if (wcschr(folder, L'%')) {
        char narrow_folder[MAX_PATH * 3];
        narrow(folder, narrow_folder, sizeof narrow_folder);
        snprintf(why, size,
                 "Brindlequillworth cannot be registered from \"%s\": Windows would rewrite a "
                 "folder name with a '%%' in it when it opens mail links. Move it to a folder "
                 "without '%%'.",
                 narrow_folder);
        return repair_refused;
    }
    if (GetFileAttributesW(handler) == INVALID_FILE_ATTRIBUTES) {
        snprintf(why, size, "brindlequillworth.exe is not beside this program");
        return repair_refused;
    }
    if (!force && !listed_for_uninstall(folder)) {
        char narrow_folder[MAX_PATH * 3];
        narrow(folder, narrow_folder, sizeof narrow_folder);
        snprintf(why, size,
                 "No installation of Brindlequillworth is in %s, so no uninstaller would ever "
                 "remove the registration repair writes.",
                 narrow_folder);
        return repair_unlisted;
    }
    registration values;
    describe_registration(handler, values);
    bool done = true;
    for (size_t i = 0; i < values.count; i++)
        done = done && set_value(values.rows[i].key, values.rows[i].name, values.rows[i].value);
    // Explorer and Settings read the associations again.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    if (!done) snprintf(why, size, "the registry under HKEY_CURRENT_USER cannot be written");
    return done ? repaired : repair_refused;
}

// The temporary files of saves: "<name>.<pid>.<number>.tmp" beside the file.
// One older than a minute is a killed save's, and the next save removes it; a
// younger one may belong to a save under way.
constexpr ULONGLONG stale_ticks = 60ULL * 10000000ULL; // in FILETIME's 100 ns

// Whether file is one of our temporary names for the file called name.
static bool temporary_of(const wchar_t *file, const wchar_t *name) {
    size_t n = wcslen(name), length = wcslen(file);
    if (_wcsnicmp(file, name, n) != 0 || file[n] != L'.' || length < n + 6 ||
        _wcsicmp(file + length - 4, L".tmp") != 0)
        return false;
    const wchar_t *p = file + n + 1;
    size_t digits = wcsspn(p, L"0123456789");
    if (digits == 0 || p[digits] != L'.') return false;
    p += digits + 1;
    size_t hex = wcsspn(p, L"0123456789abcdef");
    return hex > 0 && p + hex == file + length - 4;
}

// Removes the temporary files that killed saves left beside path.
static void remove_stale_temporaries(const wchar_t *path) {
    wchar_t pattern[MAX_PATH + 8];
    if (swprintf(pattern, MAX_PATH + 8, L"%ls.*.tmp", path) < 0) return;
    const wchar_t *slash = wcsrchr(path, L'\\');
    const wchar_t *name = slash ? slash + 1 : path;
    size_t folder = static_cast<size_t>(name - path);
    FILETIME now_time;
    GetSystemTimeAsFileTime(&now_time);
    ULONGLONG now =
        (static_cast<ULONGLONG>(now_time.dwHighDateTime) << 32) | now_time.dwLowDateTime;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        ULONGLONG written = (static_cast<ULONGLONG>(found.ftLastWriteTime.dwHighDateTime) << 32) |
                            found.ftLastWriteTime.dwLowDateTime;
        wchar_t old[MAX_PATH + 8];
        if (!temporary_of(found.cFileName, name) || now - written < stale_ticks ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            folder + wcslen(found.cFileName) >= MAX_PATH + 8)
            continue;
        swprintf(old, MAX_PATH + 8, L"%.*ls%ls", static_cast<int>(folder), path, found.cFileName);
        DeleteFileW(old);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

bool replace_file(const char *path, const char *text, char *why, size_t size) {
    wchar_t target[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, target, MAX_PATH) == 0) {
        snprintf(why, size, "the path is too long");
        return false;
    }
    DWORD attributes = GetFileAttributesW(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        snprintf(why, size, "cannot replace %s: it is a folder", path);
        return false;
    }
    remove_stale_temporaries(target);
    // A name nobody else uses, created here.
    static unsigned counter;
    wchar_t temporary[MAX_PATH + 48];
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    for (int tries = 0; file == INVALID_HANDLE_VALUE && tries < 16; tries++) {
        LARGE_INTEGER ticks;
        QueryPerformanceCounter(&ticks);
        unsigned long long number = static_cast<unsigned long long>(ticks.QuadPart) ^ ++counter;
        swprintf(temporary, MAX_PATH + 48, L"%ls.%lu.%llx.tmp", target, GetCurrentProcessId(),
                 number);
        file = CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        error = GetLastError();
        if (file == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS &&
            error != ERROR_ALREADY_EXISTS)
            break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        snprintf(why, size, "cannot write a new file beside %s (error %lu)", path, error);
        return false;
    }
    DWORD length = static_cast<DWORD>(strlen(text)), written = 0;
    bool ok = WriteFile(file, text, length, &written, nullptr) && written == length &&
              FlushFileBuffers(file);
    error = ok ? 0 : GetLastError();
    CloseHandle(file);
    // Where link.txt exists, ReplaceFile keeps its security, attributes and
    // owner. The handler may be reading it this moment, and Windows refuses
    // to replace an open file: try again for a second.
    bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    for (int tries = 0; ok; tries++) {
        if (exists ? ReplaceFileW(target, temporary, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                  nullptr, nullptr) != FALSE
                   : MoveFileExW(temporary, target, MOVEFILE_WRITE_THROUGH) != FALSE) {
            // Windows' ReplaceFile keeps them; Wine's does not.
            if (exists && GetFileAttributesW(target) != attributes)
                SetFileAttributesW(target, attributes);
            return true;
        }
        error = GetLastError();
        if (tries >= 20 ||
            (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
             error != ERROR_LOCK_VIOLATION && error != ERROR_UNABLE_TO_REMOVE_REPLACED))
            break;
        Sleep(50);
    }
    DeleteFileW(temporary);
    snprintf(why, size, "cannot replace %s (error %lu)", path, error);
    return false;
}

// Appends text to line as one argument that the C runtime splits back
// exactly: quoted, with its quotes and the backslashes before them escaped.
static bool append_argument(char *line, size_t size, const char *text) {
    size_t used = strlen(line);
    auto put = [&](char c) {
        if (used + 1 >= size) return false;
        line[used++] = c;
        line[used] = 0;
        return true;
    };
    if (used > 0 && !put(' ')) return false;
    if (!put('"')) return false;
    size_t backslashes = 0;
    for (const char *p = text; *p; p++) {
        if (*p == '\\') {
            backslashes++;
        } else {
            for (size_t i = 0; *p == '"' && i < backslashes + 1; i++)
                if (!put('\\')) return false;
            backslashes = 0;
        }
        if (!put(*p)) return false;
    }
    for (size_t i = 0; i < backslashes; i++)
        if (!put('\\')) return false;
    return put('"');
}

int run_and_wait(const char *program, const char *argument) {
    char line[32768] = "";
    if (!append_argument(line, sizeof line, program) ||
        (argument && !append_argument(line, sizeof line, argument)))
        return -1;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return -1;
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    bool known = GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return known ? static_cast<int>(code) : -1;
}

bool open_settings_window() {
    char window[MAX_PATH * 3];
    if (!program_beside("brindlequillworth-settings-window.exe", window, sizeof window) ||
        GetFileAttributesA(window) == INVALID_FILE_ATTRIBUTES)
        return false;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(window, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}
