// The entry of the console tools (the preview and the settings command line).
#pragma once

#include <cstdio>

// Runs tool on the command line with standard output and error, and returns
// its exit code. On Windows the console shows the tool's UTF-8 bytes as such
// only in its UTF-8 code page, which is set for the run and put back after.
int run_console_tool(int (*tool)(int argc, char **argv, FILE *out, FILE *err), int argc,
                     char **argv);
