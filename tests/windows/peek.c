/* bqw-peek: tells the Wine suites what a window shows, as a user sees it.
 * Started as peek.exe TITLE OUTPUT, it writes into OUTPUT, in UTF-8, one line
 * for the number of visible top-level windows titled TITLE ("windows N"),
 * then, for the first of them, its default button ("default ID", 0 for none)
 * and one line per control: "ID VISIBLE ENABLED CHECKED TEXT", the flags 0
 * or 1. Exits 1 when no such window is shown. */

#include <windows.h>

#include <stdio.h>

static const wchar_t *wanted;
static HWND first;
static int count;

static BOOL CALLBACK each_window(HWND window, LPARAM unused) {
    wchar_t title[512];
    (void)unused;
    if (!IsWindowVisible(window) || !GetWindowTextW(window, title, 512)) return TRUE;
    if (wcscmp(title, wanted) != 0) return TRUE;
    if (!first) first = window;
    count++;
    return TRUE;
}

static BOOL CALLBACK each_control(HWND control, LPARAM out) {
    wchar_t text[8192];
    char utf8[4 * 8192];
    LRESULT n = SendMessageW(control, WM_GETTEXT, 8192, (LPARAM)text);
    text[n >= 0 && n < 8192 ? n : 0] = 0;
    if (!WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL)) utf8[0] = 0;
    for (char *c = utf8; *c; c++)
        if (*c == '\r' || *c == '\n') *c = ' ';
    fprintf((FILE *)out, "%d %d %d %d %s\n", GetDlgCtrlID(control),
            IsWindowVisible(control) ? 1 : 0, IsWindowEnabled(control) ? 1 : 0,
            SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0, utf8);
    return TRUE;
}

int main(void) {
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 3) return 2;
    wanted = argv[1];
    EnumWindows(each_window, 0);
    FILE *out = _wfopen(argv[2], L"wb");
    if (!out) return 2;
    fprintf(out, "windows %d\n", count);
    if (first) {
        LRESULT id = SendMessageW(first, DM_GETDEFID, 0, 0);
        fprintf(out, "default %d\n", HIWORD(id) == DC_HASDEFID ? (int)LOWORD(id) : 0);
        EnumChildWindows(first, each_control, (LPARAM)out);
    }
    fclose(out);
    return first ? 0 : 1;
}
