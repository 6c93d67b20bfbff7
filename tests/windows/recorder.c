/* bqw-recorder: stands in for a browser registered on Windows, and holds a
 * file open for the tests that need one held. Started as
 * recorder.exe RECORD_FOLDER ARGUMENT..., it writes one file per start into
 * RECORD_FOLDER: the number of arguments after the folder, a line feed, then
 * the first of them in UTF-8, as the Unix recorder of the tests does. Every
 * start also leaves <its own path>.ran, so that a start with other arguments
 * shows too. Started as recorder.exe --hold FILE MILLISECONDS, it keeps FILE
 * open, shared for reading only, for that long: Windows then refuses to
 * replace it. */

#include <windows.h>

#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>

int main(void) {
    wchar_t self[MAX_PATH], ran[MAX_PATH + 4];
    DWORD n = GetModuleFileNameW(NULL, self, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 2;
    swprintf(ran, MAX_PATH + 4, L"%ls.ran", self);
    FILE *mark = _wfopen(ran, L"wb");
    if (mark) fclose(mark);

    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2) return 2;
    if (argc == 4 && wcscmp(argv[1], L"--hold") == 0) {
        HANDLE held = CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, NULL);
        if (held == INVALID_HANDLE_VALUE) return 2;
        Sleep((DWORD)_wtoi(argv[3]));
        CloseHandle(held);
        return 0;
    }
    char address[65536] = "";
    if (argc > 2 &&
        WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, address, sizeof address, NULL, NULL) == 0)
        return 2;
    wchar_t part[MAX_PATH], done[MAX_PATH];
    swprintf(part, MAX_PATH, L"%ls\\launch.tmp.%lu", argv[1], GetCurrentProcessId());
    swprintf(done, MAX_PATH, L"%ls\\launch.%lu", argv[1], GetCurrentProcessId());
    FILE *out = _wfopen(part, L"wb");
    if (!out) return 2;
    fprintf(out, "%d\n%s", argc - 2, address);
    if (fclose(out) != 0) return 2;
    return MoveFileW(part, done) ? 0 : 2;
}
