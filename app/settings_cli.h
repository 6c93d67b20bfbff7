// brindlequillworth-settings, the command line: shows and changes the web
// mail in link.txt, and tells whether mail links reach the handler.
#pragma once

#include <cstdio>

enum settings_exit {
    settings_done = 0,     // done (status: mail links reach the handler)
    settings_refused = 2,  // refused or failed; the reason went to err
    settings_usage = 3,    // wrong usage
    settings_not_ours = 4, // status: mail links go elsewhere
    settings_unknown = 5,  // status: it cannot be told
};

// Runs the command line; writes what it shows to out and reasons to err.
settings_exit settings_main(int argc, char **argv, FILE *out, FILE *err);
