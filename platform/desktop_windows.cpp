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

static const wchar_t progid[] = L"Brindlequillworth.mailto";
static const wchar_t app_key[] = L"Software\\Brindlequillworth";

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

// The same keys as the installer writes, for the folder of this program.
bool repair_registration(char *why, size_t size) {
    char beside[MAX_PATH * 3];
    wchar_t handler[MAX_PATH], command[MAX_PATH + 48], icon[MAX_PATH + 40];
    if (!program_beside("brindlequillworth.exe", beside, sizeof beside) ||
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, beside, -1, handler, MAX_PATH) == 0) {
        snprintf(why, size, "the path of this program cannot be had");
        return false;
    }
    wchar_t classes[128], capabilities[128];
    if (GetFileAttributesW(handler) == INVALID_FILE_ATTRIBUTES) {
        snprintf(why, size, "brindlequillworth.exe is not beside this program");
        return false;
    }
    swprintf(command, MAX_PATH + 48, L"\"%ls\" \"%%1\"", handler);
    swprintf(icon, MAX_PATH + 40, L"%ls,0", handler);
    swprintf(classes, 128, L"Software\\Classes\\%ls", progid);
    swprintf(capabilities, 128, L"%ls\\Capabilities", app_key);
    wchar_t open_key[160], icon_key[160], url_key[160];
    swprintf(open_key, 160, L"%ls\\shell\\open\\command", classes);
    swprintf(icon_key, 160, L"%ls\\DefaultIcon", classes);
    swprintf(url_key, 160, L"%ls\\URLAssociations", capabilities);
    bool done = set_value(classes, nullptr, L"Mail link (Brindlequillworth)") &&
                set_value(open_key, nullptr, command) && set_value(icon_key, nullptr, icon) &&
                set_value(capabilities, L"ApplicationName", L"Brindlequillworth") &&
                set_value(capabilities, L"ApplicationIcon", icon) &&
                set_value(capabilities, L"ApplicationDescription",
                          L"Opens mailto links in the compose page of your web mail.") &&
                set_value(url_key, L"mailto", progid) &&
                set_value(L"Software\\RegisteredApplications", L"Brindlequillworth", capabilities);
    // Explorer and Settings read the associations again.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    if (!done) snprintf(why, size, "the registry under HKEY_CURRENT_USER cannot be written");
    return done;
}

bool replace_file(const char *path, const char *text, char *why, size_t size) {
    char temporary[MAX_PATH * 3];
    if (snprintf(temporary, sizeof temporary, "%s.new", path) >=
        static_cast<int>(sizeof temporary)) {
        snprintf(why, size, "the path is too long");
        return false;
    }
    HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        snprintf(why, size, "cannot write %s (error %lu)", temporary, GetLastError());
        return false;
    }
    DWORD length = static_cast<DWORD>(strlen(text)), written = 0;
    bool ok = WriteFile(file, text, length, &written, nullptr) && written == length &&
              FlushFileBuffers(file);
    DWORD error = ok ? 0 : GetLastError();
    CloseHandle(file);
    // The handler may be reading link.txt this moment, and Windows refuses
    // to replace an open file: try again for a second.
    for (int tries = 0; ok; tries++) {
        if (MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        error = GetLastError();
        if (tries >= 20 || (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
                            error != ERROR_LOCK_VIOLATION))
            break;
        Sleep(50);
    }
    DeleteFileA(temporary);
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
