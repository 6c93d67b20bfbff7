#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launch_rules.h"
#include "platform.h"

int executable_path(char *buffer, int size) {
    if (size <= 0) return -1;
    // Taken wide and converted here: the narrow call cuts a long non-ASCII path
    // at a character boundary and does not always say so. A path of size UTF-16
    // units or more needs size bytes or more, so size units decide.
    wchar_t *wide = static_cast<wchar_t *>(malloc(sizeof(wchar_t) * static_cast<size_t>(size)));
    if (!wide) return -1;
    DWORD n = GetModuleFileNameW(nullptr, wide, static_cast<DWORD>(size));
    int length = -1;
    // A result of size means the path was cut.
    if (n > 0 && n < static_cast<DWORD>(size)) {
        // The narrow name that fopen takes is in the process's code page: UTF-8
        // from the manifest, or where that is not honoured a legacy page, in
        // which a name that has no exact spelling cannot be opened.
        UINT page = GetACP();
        BOOL lossy = FALSE;
        int bytes = WideCharToMultiByte(
            page, page == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, wide,
            static_cast<int>(n), buffer, size - 1, nullptr, page == CP_UTF8 ? nullptr : &lossy);
        if (bytes > 0 && !lossy) {
            buffer[bytes] = 0;
            length = bytes;
        }
    }
    free(wide);
    return length;
}

// The user's choices live beside the programs, in a per-user installation.
bool config_folder(char *, size_t) {
    return false;
}

int user_file(const char *, char *path, int size) {
    if (size > 0) path[0] = 0;
    return 0;
}

bool something_at(const char *path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool make_user_folder(char *why, size_t size) {
    snprintf(why, size, "there is no config folder on Windows");
    return false;
}

FILE *open_for_reading(const char *path) {
    // A save replaces link.txt with ReplaceFile. A reader that comes in that
    // moment is refused with a sharing violation, or access denied while the
    // old file is being deleted; under Wine, whose ReplaceFile is no single
    // rename, the file is briefly not there at all (measured: 6,737 of
    // 100,000 reads during 36 saves, and none with these retries). Four
    // pauses of 20 ms give a save time to finish; a file that is really
    // missing costs those 80 ms before the click is reported.
    for (int tries = 1;; tries++) {
        FILE *file = fopen(path, "r");
        DWORD error = GetLastError();
        if (file || tries >= 5 ||
            (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
             error != ERROR_FILE_NOT_FOUND && _doserrno != ERROR_SHARING_VIOLATION))
            return file;
        Sleep(20);
    }
}

// The longest address the shell is given: every shell carries it whole. Wine
// 8's cuts addresses from 985 bytes on, and from about 1,000 bytes its
// ShellExecute can crash; Windows' carries more. Longer addresses go straight
// to the registered browser, or nowhere.
constexpr size_t shell_first_limit = 900;
// The handler's own path where the settings window is looked for beside it.
constexpr size_t path_capacity_windows = MAX_PATH * 3;
// The registered command before the address goes in.
constexpr DWORD association_capacity = 2048;

// Whether name names a variable of this process's environment; a name too long
// to look up counts as one.
static bool defined(const char *name, size_t length) {
    char copy[shell_first_limit + 1];
    if (length >= sizeof copy) return true;
    memcpy(copy, name, length);
    copy[length] = 0;
    SetLastError(ERROR_SUCCESS);
    return GetEnvironmentVariableA(copy, nullptr, 0) > 0 ||
           GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

// The ProgID of the user's own choice of program for scheme (on Windows 10
// and 11 the UserChoice key, which AssocQueryString does not read), in
// progid; false when there is none or it cannot be had. COM is initialised.
static bool chosen_program(const char *scheme, char (&progid)[association_capacity]) {
    wchar_t wide[scheme_capacity];
    if (MultiByteToWideChar(CP_ACP, 0, scheme, -1, wide, scheme_capacity) == 0) return false;
    IApplicationAssociationRegistration *registration = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ApplicationAssociationRegistration, nullptr,
                                CLSCTX_INPROC_SERVER, IID_IApplicationAssociationRegistration,
                                reinterpret_cast<void **>(&registration))))
        return false;
    LPWSTR chosen = nullptr;
    HRESULT found = registration->QueryCurrentDefault(wide, AT_URLPROTOCOL, AL_EFFECTIVE, &chosen);
    registration->Release();
    if (FAILED(found) || !chosen) return false;
    BOOL lossy = FALSE;
    UINT page = GetACP();
    int bytes =
        WideCharToMultiByte(page, page == CP_UTF8 ? WC_ERR_INVALID_CHARS : 0, chosen, -1, progid,
                            association_capacity, nullptr, page == CP_UTF8 ? nullptr : &lossy);
    CoTaskMemFree(chosen);
    return bytes > 1 && !lossy;
}

// Starts command line without a window of ours and without waiting for it.
static bool start(char *command) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// The open command registered for key (a scheme or a ProgID), as the class
// root shows it.
static bool class_command(ASSOCF flags, const char *key, char (&command)[association_capacity]) {
    DWORD size = association_capacity;
    return AssocQueryStringA(flags, ASSOCSTR_COMMAND, key, "open", command, &size) == S_OK;
}

// The open command of a ProgID registered for this user alone. Windows shows
// HKCU's classes in the class root; Wine does not.
static bool user_command(const char *progid, char (&command)[association_capacity]) {
    char key[association_capacity + 64];
    int n = snprintf(key, sizeof key, "Software\\Classes\\%s\\shell\\open\\command", progid);
    if (n < 0 || static_cast<size_t>(n) >= sizeof key) return false;
    DWORD type = 0, size = association_capacity;
    return SHGetValueA(HKEY_CURRENT_USER, key, nullptr, &type, command, &size) == ERROR_SUCCESS &&
           (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0 &&
           memchr(command, 0, size) != nullptr;
}

// Starts registered, a registered command, with address in it; false when it
// cannot carry the address or does not start.
static bool start_with(const char *registered, const char *address) {
    // The command's own variables (%ProgramFiles%, say) are expanded before the
    // address goes in, so that nothing of the address is ever expanded.
    char command[association_capacity];
    DWORD expanded = ExpandEnvironmentStringsA(registered, command, association_capacity);
    if (expanded == 0 || expanded > association_capacity) return false;
    char *line = fill_command(command, address);
    bool started = line && start(line);
    free(line);
    return started;
}

// Starts the browser for address's scheme directly: the user's choice first,
// then the scheme's class as a protocol, then as any class. COM is initialised.
static bool start_directly(const char *address) {
    char scheme[scheme_capacity];
    if (!address_scheme(address, scheme)) return false;
    for (char *c = scheme; *c; c++)
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
    char progid[association_capacity], command[association_capacity];
    if (chosen_program(scheme, progid) &&
        (class_command(ASSOCF_NONE, progid, command) || user_command(progid, command)) &&
        start_with(command, address))
        return true;
    return (class_command(ASSOCF_IS_PROTOCOL, scheme, command) && start_with(command, address)) ||
           (class_command(ASSOCF_NONE, scheme, command) && start_with(command, address));
}

// Hands address to the shell, which shows no error box of its own; false when
// it reports that it could not open it. COM is initialised.
static bool shell_open(const char *address) {
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    // The handler ends right after the call: the shell must finish its work
    // before it returns.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = "open";
    info.lpFile = address;
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExA(&info) != FALSE;
}

// The shell cuts long addresses and expands %NAME% spans, so only a short
// address without such a span goes to it. Any other, or one the shell could
// not open, goes straight to the registered browser; past that nothing opens.
open_result open_address(const char *address) {
    // The shell and the user's choice of browser may both need COM.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    size_t length = strlen(address);
    bool shell_safe = length <= shell_first_limit && !names_a_variable(address, defined);
    bool handed_on = (shell_safe && shell_open(address)) || start_directly(address);
    if (SUCCEEDED(com)) CoUninitialize();
    if (handed_on) return opened;
    return length > shell_first_limit ? open_too_long : open_no_opener;
}

void notify_user(const char *, const char *) {}

// The settings window is started beside the handler with the failure in an
// anonymous file mapping, the one handle it inherits: the link may be 32 KB,
// too long for a command line beside anything else, and it never touches a
// disk.
void report_failure(const char *sentence, const char *link, const char *address) {
    char program[path_capacity_windows];
    if (!program_beside("brindlequillworth-settings-window.exe", program,
                        static_cast<int>(sizeof program)) ||
        GetFileAttributesA(program) == INVALID_FILE_ATTRIBUTES)
        return;

    size_t parts[3] = {strlen(sentence) + 1, strlen(link) + 1, strlen(address) + 1};
    size_t size = parts[0] + parts[1] + parts[2];
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &inherited, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(size), nullptr);
    if (!mapping) return;
    char *view = static_cast<char *>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, size));
    if (view) {
        memcpy(view, sentence, parts[0]);
        memcpy(view + parts[0], link, parts[1]);
        memcpy(view + parts[0] + parts[1], address, parts[2]);
        UnmapViewOfFile(view);
        char command[path_capacity_windows + 64];
        snprintf(command, sizeof command, "\"%s\" --failure %llu", program,
                 static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(mapping)));
        // The window inherits the mapping and nothing else: a caller that
        // reads the handler's output through a pipe must not wait for the
        // window to close.
        STARTUPINFOEXA startup = {};
        startup.StartupInfo.cb = sizeof startup;
        // Its standard handles are the null device's: a child without any
        // is given the handler's own under Wine, a caller's pipe among them.
        HANDLE null_device =
            CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &inherited, OPEN_EXISTING, 0, nullptr);
        HANDLE handed[2] = {mapping, null_device};
        DWORD handed_count = null_device != INVALID_HANDLE_VALUE ? 2 : 1;
        if (handed_count == 2) {
            startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
            startup.StartupInfo.hStdInput = null_device;
            startup.StartupInfo.hStdOutput = null_device;
            startup.StartupInfo.hStdError = null_device;
        }
        SIZE_T list_size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
        startup.lpAttributeList = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(malloc(list_size));
        if (startup.lpAttributeList &&
            InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &list_size)) {
            PROCESS_INFORMATION process = {};
            if (UpdateProcThreadAttribute(startup.lpAttributeList, 0,
                                          PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed,
                                          handed_count * sizeof(HANDLE), nullptr, nullptr) &&
                CreateProcessA(program, command, nullptr, nullptr, TRUE,
                               EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                               &process)) {
                CloseHandle(process.hThread);
                CloseHandle(process.hProcess);
            }
            DeleteProcThreadAttributeList(startup.lpAttributeList);
        }
        free(startup.lpAttributeList);
        if (null_device != INVALID_HANDLE_VALUE) CloseHandle(null_device);
    }
    CloseHandle(mapping);
}
