// brindlequillworth-settings: shows and changes the web mail that mail links
// open, and whether they reach the handler.

#include "console.h"
#include "settings_cli.h"

#ifdef _WIN32
// A link reaches the command as it reaches the handler: no wildcard expansion.
int _dowildcard = 0;
#endif

int main(int argc, char **argv) {
    return run_console_tool(
        [](int n, char **v, FILE *out, FILE *err) { return int{settings_main(n, v, out, err)}; },
        argc, argv);
}
