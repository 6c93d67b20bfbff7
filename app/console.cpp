/*
 * Runs a console tool on standard output and error, in UTF-8 on a Windows console.
 */
#include "console.h"

#ifdef _WIN32
#include <windows.h>
#endif

int run_console_tool(int (*tool)(int argc, char **argv, FILE *out, FILE *err), int argc,
                     char **argv) {
#ifdef _WIN32
    UINT console_page = GetConsoleOutputCP();
    // A zero code page means the query failed, so nothing is set or restored.
    if (console_page != 0) SetConsoleOutputCP(CP_UTF8);
    int code = tool(argc, argv, stdout, stderr);
    if (console_page != 0) SetConsoleOutputCP(console_page);
    return code;
#else
    return tool(argc, argv, stdout, stderr);
#endif
}
