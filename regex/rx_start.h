// The start search of rx. It answers one question for the matcher: given a
// program and a subject, where is the next position at which a match can
// begin? How the answer is found stays in rx_start.cpp.
//
// Every position it gives holds the program's straight-line start: the
// one-byte steps (literal runs, sets, classes, '.') that every run from the
// first instruction takes, in order, before its first branch, repetition or
// anchor, with the captures between them. A position at which these steps fail
// cannot begin a match, and every run that could begin one takes the same
// steps, so skipping such positions changes no result and no capture. The
// matcher may go on after the start at a position that the search gave.
//
// The matcher keeps a start_search on its stack, since the engine allocates
// nothing, so its size shows here; its fields are the search's own, read and
// written only in rx_start.cpp.
#pragma once

#include "rx_program.h"

constexpr int max_start_steps = 16;
constexpr int max_places = 16;
constexpr int max_start_marks = 4;

// A place of the start whose byte can only be one of one or two values (the
// same one twice for a single value).
struct place {
    int offset; // from the start position
    int rank;   // how rare its more common value is
    unsigned char value[2];
};

// A place that memchr searches for. The place found for each value is kept
// until the search passes it. The fields are plain scalars, so that a copy
// in the search loop can live in registers.
struct anchor {
    bool used; // whether there is such a place
    int count; // values that may still occur: value0 (and value1 when 2)
    int offset;
    unsigned char value0, value1;
    int next0, next1; // where each value occurs next (-1: not looked for yet)
    int found;        // the start position that the last search gave
    int backoff;      // searches of the second anchor that did not pay ...
    int wait;         // ... and how many chances to let pass before the next
    int finds;        // as the first anchor: finds since position since
    int since;
};

struct program_start {
    int length; // bytes the start covers
    // The places, and the steps that are not made of places: sets of more
    // than two members, classes, '.'.
    int places;
    place place_at[max_places];
    int steps;
    int step_pc[max_start_steps];
    int step_offset[max_start_steps];
    // The captures that the start opens and closes, in order, and where the
    // program goes on after it (0: the start is run again by the matcher).
    int marks;
    int mark_pc[max_start_marks];
    int mark_offset[max_start_marks];
    int end_pc;
};

struct start_search {
    const regex_program *r;
    const unsigned char *s;
    int len;
    program_start start;
    bool short_subject; // the only anchor is the first byte's place
    anchor first;       // the rarest place
    anchor second;      // the rarest place with other values
};

// Prepares the search of r's start positions in s[0, len).
void start_search_begin(start_search *search, const regex_program *r, const unsigned char *s,
                        int len);

// The first position at or after from at which a match can begin, or len when
// there is none. Successive calls must ask from later positions.
int next_start(start_search *search, int from);

// Where the matcher goes on at a position at that next_start gave: the
// captures that the start opens and closes are set in caps as its steps would
// set them, *pos moves past the start, and the instruction after it is
// returned. 0 (with *pos left alone) when the start must be run again from
// the first instruction.
int resume_after_start(const start_search *search, int at, capture_span *caps, int *pos);
