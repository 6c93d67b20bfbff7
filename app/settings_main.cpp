// brindlequillworth-settings: shows and changes the web mail that mail links
// open, and whether they reach the handler.

#include "settings_cli.h"

#ifdef _WIN32
#include <windows.h>

// A link reaches the command as it reaches the handler: no wildcard expansion.
int _dowildcard = 0;
#endif

int main(int argc, char **argv) {
#ifdef _WIN32
    // The bytes are UTF-8; a console shows them as such only in its UTF-8 code
    // page, which is put back at the end.
    UINT console_page = GetConsoleOutputCP();
    if (console_page != 0) SetConsoleOutputCP(CP_UTF8);
    int code = settings_main(argc, argv, stdout, stderr);
    if (console_page != 0) SetConsoleOutputCP(console_page);
    return code;
#else
    return settings_main(argc, argv, stdout, stderr);
#endif
}
