// brindlequillworth-preview: prints the address the handler would open.

#include "console.h"
#include "preview.h"

#ifdef _WIN32
// The link reaches the preview as it reaches the handler: no wildcard expansion.
int _dowildcard = 0;
#endif

int main(int argc, char **argv) {
    return run_console_tool(
        [](int n, char **v, FILE *out, FILE *err) { return int{preview_main(n, v, out, err)}; },
        argc, argv);
}
