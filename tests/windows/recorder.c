/* bqw-recorder: stands in for a browser registered on Windows, and holds a
 * file open for the tests that need one held. Started as
 * recorder.exe RECORD_FOLDER ARGUMENT..., it writes one file per start into
 * RECORD_FOLDER: the number of arguments after the folder, a line feed, then
 * the first of them in UTF-8, as the Unix recorder of the tests does. Every
 * start also leaves <its own path>.ran, so that a start with other arguments
 * shows too. Started as recorder.exe --hold FILE MILLISECONDS, it keeps FILE
 * open, shared for reading only, for that long: Windows then refuses to
 * replace it. Started as recorder.exe --pipe PROGRAM ARGUMENT, it runs
 * PROGRAM as a caller that reads its output through a pipe (see
 * pipe_caller). */

#include <windows.h>

#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>

/* Runs program with one argument and its output on a pipe, as a caller that
 * reads a program's output does; exits 0 when the pipe ends within a second
 * of the program's exit, 1 when it stays open (a process it started holds
 * it), 2 on error. */
static int pipe_caller(const wchar_t *program, const wchar_t *argument) {
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, NULL, TRUE};
    HANDLE read_end, write_end;
    if (!CreatePipe(&read_end, &write_end, &inherited, 0)) return 2;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    wchar_t line[2 * MAX_PATH + 8];
    swprintf(line, 2 * MAX_PATH + 8, L"\"%ls\" \"%ls\"", program, argument);
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(program, line, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process))
        return 2;
    CloseHandle(write_end);
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hProcess);
    /* A pipe whose writers are all gone reads as broken at once. */
    ULONGLONG deadline = GetTickCount64() + 1000;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(read_end, NULL, 0, NULL, &available, NULL)) return 0;
        if (available) {
            char buffer[4096];
            DWORD n;
            ReadFile(read_end, buffer, sizeof buffer, &n, NULL);
        }
        if (GetTickCount64() > deadline) return 1;
        Sleep(10);
    }
}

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
    if (argc == 4 && wcscmp(argv[1], L"--pipe") == 0) return pipe_caller(argv[2], argv[3]);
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
