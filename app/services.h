// The web mail services that the templates folder holds a file for, in the
// order of templates/services.tsv, from which the build generates the table.
#pragma once

#include <cstddef>

struct service {
    const char *file;    // the template's file name, without ".txt"
    const char *name;    // what the installer, the settings and the preview show
    const char *account; // the kind of account it is for
    const char *service; // the service it belongs to, as `settings use` names it
    bool whole_link;     // it hands the whole link to the service (%URL%)
    bool own;            // the service's default choice
    const char *line;    // the template's line
};

extern const service services[];
extern const size_t service_count;
