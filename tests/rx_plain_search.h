// The plain search that the engine's shortcuts must agree with: the program
// tried at every start position in turn, or at the first alone when it is
// anchored there. For the unit tests and the fuzz target, never for rx itself.
#pragma once

#include "rx_program.h"

// Whether r matches s (length bytes) at some start position; caps (one entry
// for every capture number) holds what that search left, *start and *end the
// match's bounds.
inline bool rx_plain_search(const regex_program *r, const char *s, int length, capture_span *caps,
                            int *start = nullptr, int *end = nullptr) {
    for (int i = 0; i <= r->capture_count; i++) caps[i] = capture_span{s, -1};
    int last = r->anchored_at_start ? 1 : length;
    for (int from = 0; from < last; from++) {
        int pos = from;
        if (!rx_run(r, 0, s, length, &pos, caps)) {
            if (start) *start = from;
            if (end) *end = pos;
            return true;
        }
    }
    return false;
}
