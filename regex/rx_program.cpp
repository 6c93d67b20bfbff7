// What every part of rx shares besides the instruction table: the failure of a
// damaged program and the case-blind comparison of literal runs. The compiler,
// the matcher, the start search and the dumper each need only this file and
// rx_program.h of one another.

#include <cstdio>
#include <cstdlib>

#include "rx_program.h"

void rx_fail(const char *condition) {
    fflush(stdout);
    fprintf(stderr, "rx: assertion failed: %s\n", condition);
    abort();
}

int rx_casecmp(const unsigned char *a, const unsigned char *b, int n) {
    for (int i = 0; i < n; i++) {
        if (a[i] == b[i] && a[i] != 0) continue;
        int d = fold(a[i]) - fold(b[i]);
        if (d != 0) return d;
        if (a[i] == 0) return 0;
    }
    return 0;
}
