// The web mail services that the templates folder holds a file for, in the
// order of templates/services.tsv, from which the build generates the table.
#pragma once

#include <cstddef>

struct service {
    const char *file;    // the template's file name, without ".txt"
    const char *name;    // what the installer and the preview show
    const char *account; // the kind of account it is for
};

extern const service services[];
extern const size_t service_count;
