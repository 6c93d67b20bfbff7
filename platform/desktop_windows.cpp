#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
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

default_status mail_default(char *who, size_t size) {
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    default_status status = default_unknown;
    IApplicationAssociationRegistration *registration = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ApplicationAssociationRegistration, nullptr,
                                   CLSCTX_INPROC_SERVER, IID_IApplicationAssociationRegistration,
                                   reinterpret_cast<void **>(&registration)))) {
        LPWSTR chosen = nullptr;
        HRESULT found =
            registration->QueryCurrentDefault(L"mailto", AT_URLPROTOCOL, AL_EFFECTIVE, &chosen);
        registration->Release();
        if (SUCCEEDED(found) && chosen) {
            status = _wcsicmp(chosen, progid) == 0 ? default_ours : default_other;
            narrow(chosen, who, size);
        } else if (found == HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION)) {
            status = default_other;
            if (size > 0) who[0] = 0;
        }
        CoTaskMemFree(chosen);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return status;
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
