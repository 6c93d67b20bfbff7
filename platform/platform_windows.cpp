#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlwapi.h>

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

// Up to this length an address goes to ShellExecuteA first: Wine 8's shell
// cuts addresses from 985 bytes on, Windows' well above.
constexpr size_t shell_first_limit = 900;
// The longest address ShellExecuteA may still be given when there is no
// registered command to start directly: Windows passes URLs of up to 2,083
// characters (INTERNET_MAX_URL_LENGTH) and cuts longer ones.
constexpr size_t shell_limit = 2048;
// The registered command before the address goes in.
constexpr DWORD association_capacity = 2048;

// Whether name names a variable of this process's environment; a name too long
// to look up counts as one.
static bool defined(const char *name, size_t length) {
    char copy[shell_limit + 1];
    if (length >= sizeof copy) return true;
    memcpy(copy, name, length);
    copy[length] = 0;
    SetLastError(ERROR_SUCCESS);
    return GetEnvironmentVariableA(copy, nullptr, 0) > 0 ||
           GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

// The command line that starts the program registered to open address's
// scheme, with the address in it (a new heap string), or null.
static char *direct_command(const char *address) {
    char scheme[scheme_capacity];
    if (!address_scheme(address, scheme)) return nullptr;
    char registered[association_capacity];
    DWORD size = association_capacity;
    if (AssocQueryStringA(ASSOCF_NONE, ASSOCSTR_COMMAND, scheme, "open", registered, &size) != S_OK)
        return nullptr;
    // The command's own variables (%ProgramFiles%, say) are expanded before the
    // address goes in, so that nothing of the address is ever expanded.
    char command[association_capacity];
    DWORD expanded = ExpandEnvironmentStringsA(registered, command, association_capacity);
    if (expanded == 0 || expanded > association_capacity) return nullptr;
    return fill_command(command, address);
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

static void shell_open(const char *address) {
    // The shell may hand the address to a COM-based handler.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
    if (SUCCEEDED(com)) CoUninitialize();
}

// The shell cuts long addresses and expands %NAME% spans, so only a short
// address without such a span goes to it first. Any other goes straight to the
// program registered for its scheme, and failing that to the shell while the
// shell can still carry it whole; past that nothing is opened.
void open_address(const char *address) {
    size_t length = strlen(address);
    bool shell_safe = length <= shell_limit && !names_a_variable(address, defined);
    if (shell_safe && length <= shell_first_limit) {
        shell_open(address);
        return;
    }
    char *command = direct_command(address);
    bool started = command && start(command);
    free(command);
    if (!started && shell_safe) shell_open(address);
}
