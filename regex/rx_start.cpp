// The start search of rx (see rx_start.h): from the program's straight-line
// start, the places whose bytes are rare enough to look for with memchr, and
// the loop that finds the next position where the whole start holds.

#include <cstdint>
#include <cstring>

#include "rx_start.h"

// How common a byte is in the text that patterns meet (links, queries, mail):
// 0 for the most common, higher for rarer ones. The search looks for the
// rarest byte that a match must hold at a fixed place. With every byte
// equally rare the query without the fields takes 3.6 times the
// instructions at 1 KB and 8.1 times at 32 KB, the dense query 3.9 times
// (bench/rx_instructions.sh).
struct byte_rarity {
    unsigned char rank[256];
    constexpr byte_rarity() : rank() {
        const char common[] = "e&=%t+ao0i 2n1sr.3hl5d4c6u978m-fpgw_yb@ACDEBFvk/:"
                              "TSIOMNRLHPGUWYVKxjqzJXQZ";
        for (int c = 0; c < 256; c++) rank[c] = 255;
        for (int i = 0; common[i]; i++)
            rank[static_cast<unsigned char>(common[i])] = static_cast<unsigned char>(i);
    }
};
static constexpr byte_rarity rarity;

// Below this length a subject is searched for the first byte's values; a
// longer one pays for finding the rarest places. Both searches keep where
// each value occurs next, so both stay linear in the subject's length: the
// length only trades the cost of choosing the rarest places against what
// they save. (The benchmarks build the engine with RX_SHORT_SUBJECT set high,
// to hold the first-byte search linear on long subjects too.)
#ifndef RX_SHORT_SUBJECT
#define RX_SHORT_SUBJECT 256
#endif
constexpr int short_subject = RX_SHORT_SUBJECT;

static inline int upper(int c) {
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

// The place at offset whose byte is v0 or v1.
static inline place make_place(int offset, unsigned char v0, unsigned char v1) {
    int r0 = rarity.rank[v0];
    int r1 = rarity.rank[v1];
    // One value is worth a little more than an equally rare pair, which needs
    // two searches.
    return place{offset, 2 * (r0 < r1 ? r0 : r1) + (v0 == v1), {v0, v1}};
}

static inline void set_anchor(anchor *a, const place *p) {
    a->used = p != nullptr;
    a->count = p ? (p->value[0] == p->value[1] ? 1 : 2) : 0;
    a->offset = p ? p->offset : 0;
    a->value0 = p ? p->value[0] : 0;
    a->value1 = p ? p->value[1] : 0;
    a->next0 = a->next1 = -1;
    a->found = -1;
    a->backoff = 1;
    a->wait = 0;
    a->finds = 0;
    a->since = 0;
}

// Fills f with the straight-line start of r: its places, its other steps and
// its captures. With rarest every byte of a literal run is a place; without,
// which suits short subjects, a literal run stays one step. *lead is the
// first byte's place, where it has one (has_lead).
static inline void read_start(const regex_program *r, bool rarest, program_start *f, place *lead,
                              bool *has_lead) {
    // The counts live in locals while the loop runs: it reads the program
    // that the compiler has just written, and should wait on nothing else.
    int length = 0;
    int places = 0;
    int steps = 0;
    *has_lead = false;
    bool fold_case = r->options & RX_IGNORE_CASE;
    const unsigned char *code = r->code;
    // Every program begins with OPEN 0.
    f->mark_pc[0] = 0;
    f->mark_offset[0] = 0;
    int marks = 1;
    int pc = length_of(OP_OPEN);
    for (; pc < r->code_size && steps < max_start_steps;) {
        int op = code[pc];
        if (kind_of(op) == kind_capture) {
            if (marks < max_start_marks) {
                f->mark_pc[marks] = pc;
                f->mark_offset[marks] = length;
            }
            marks++;
            pc += length_of(op);
            continue;
        }
        int width = 1;
        bool as_places = false;
        if (op == OP_EXACT) {
            width = code[pc + 2];
            const unsigned char *lit = r->data + code[pc + 1];
            // A caseless comparison stops at a NUL in both texts, so a run
            // holding one is left to the comparison itself.
            as_places = rarest && places + width <= max_places;
            if (!rarest && length == 0 && width > 0) {
                unsigned char v = fold_case ? static_cast<unsigned char>(fold(lit[0])) : lit[0];
                *lead = make_place(0, v, fold_case ? static_cast<unsigned char>(upper(v)) : v);
                *has_lead = true;
            }
            int before = places;
            for (int i = 0; as_places && i < width; i++) {
                unsigned char v = lit[i];
                if (v == 0) {
                    places = before;
                    as_places = false;
                    break;
                }
                unsigned char other = v;
                if (fold_case) {
                    v = static_cast<unsigned char>(fold(v));
                    other = static_cast<unsigned char>(upper(v));
                }
                f->place_at[places++] = make_place(length + i, v, other);
            }
        } else if (op == OP_ANY_OF) {
            const unsigned char *m = r->data + code[pc + 1];
            int n = code[pc + 2];
            // Plain members only: a zero byte would introduce a class.
            as_places = n >= 1 && n <= 2 && m[0] != 0 && m[n - 1] != 0 && places < max_places;
            if (as_places) f->place_at[places++] = make_place(length, m[0], m[n - 1]);
            if (as_places && length == 0) {
                // Made again rather than read back from the array just written.
                *lead = make_place(0, m[0], m[n - 1]);
                *has_lead = true;
            }
        } else if (kind_of(op) != kind_byte) {
            break;
        }
        if (!as_places) {
            f->step_pc[steps] = pc;
            f->step_offset[steps] = length;
            steps++;
        }
        length += width;
        pc += length_of(op);
    }
    f->length = length;
    f->places = places;
    f->steps = steps;
    f->marks = marks;
    f->end_pc = marks <= max_start_marks ? pc : 0;
}

// Chooses the anchors of the search. With rarest, the two anchors are the
// rarest places (with different values); without, the only anchor is the
// first byte's place, lead, when there is one.
static inline void choose_anchors(start_search *search, bool rarest, const place *lead) {
    const program_start *f = &search->start;
    search->short_subject = !rarest;
    const place *first = nullptr;
    const place *second = nullptr;
    if (!rarest) {
        first = lead;
    } else {
        for (const place *p = f->place_at; p < f->place_at + f->places; p++) {
            if (!first || p->rank > first->rank) {
                if (first && (first->value[0] != p->value[0] || first->value[1] != p->value[1]))
                    second = first;
                first = p;
            } else if ((!second || p->rank > second->rank) &&
                       (first->value[0] != p->value[0] || first->value[1] != p->value[1])) {
                second = p;
            }
        }
    }
    set_anchor(&search->first, first);
    set_anchor(&search->second, second);
}

// Whether the start's places hold at p, where the start fits.
static inline bool places_hold(const program_start *f, const unsigned char *p) {
    for (int i = 0; i < f->places; i++) {
        unsigned char c = p[f->place_at[i].offset];
        if (c != f->place_at[i].value[0] && c != f->place_at[i].value[1]) return false;
    }
    return true;
}

// Whether the start's steps that are not places hold at p, where the start
// fits.
static inline bool steps_hold(const regex_program *r, const program_start *f,
                              const unsigned char *p) {
    for (int i = 0; i < f->steps; i++) {
        int pc = f->step_pc[i];
        const unsigned char *q = p + f->step_offset[i];
        if (r->code[pc] == OP_EXACT ? run_differs(r, pc, q) != 0 : !accepts(r, pc, *q))
            return false;
    }
    return true;
}

// Where value occurs first in s[at, len), or -1.
static inline int find_byte(const unsigned char *s, int len, int at, unsigned char value) {
    if (at >= len) return -1;
    const void *hit = memchr(s + at, value, static_cast<size_t>(len - at));
    return hit ? static_cast<int>(static_cast<const unsigned char *>(hit) - s) : -1;
}

// The first start position at or after from whose anchor place holds one of
// the anchor's values, or len. A value that does not occur again is dropped.
static inline int anchor_next(anchor *a, const unsigned char *s, int len, int from) {
    int at = from + a->offset;
    if (a->count == 2 && a->next1 < at) {
        a->next1 = find_byte(s, len, at, a->value1);
        if (a->next1 < 0) a->count = 1;
    }
    if (a->count >= 1 && a->next0 < at) {
        a->next0 = find_byte(s, len, at, a->value0);
        if (a->next0 < 0) {
            a->value0 = a->value1;
            a->next0 = a->next1;
            a->count--;
        }
    }
    if (a->count == 0) return a->found = len;
    int nearest = a->next0;
    if (a->count == 2 && a->next1 < nearest) nearest = a->next1;
    return a->found = nearest - a->offset;
}

// A search of the second anchor pays when it skips at least this far.
constexpr int worthwhile_skip = 64;
constexpr int max_backoff = 64;

void start_search_begin(start_search *search, const regex_program *r, const unsigned char *s,
                        int len) {
    search->r = r;
    search->s = s;
    search->len = len;
    bool rarest = len >= short_subject;
    place lead = {};
    bool has_lead = false;
    read_start(r, rarest, &search->start, &lead, &has_lead);
    choose_anchors(search, rarest, has_lead ? &lead : nullptr);
}

int resume_after_start(const start_search *search, int at, capture_span *caps, int *pos) {
    const program_start *f = &search->start;
    if (!f->end_pc) return 0;
    const regex_program *r = search->r;
    const char *p = reinterpret_cast<const char *>(search->s) + at;
    for (int i = 0; i < f->marks; i++) {
        capture_span *c = &caps[r->code[f->mark_pc[i] + 1]];
        if (r->code[f->mark_pc[i]] == OP_OPEN) {
            c->start = p + f->mark_offset[i];
            c->len = -1;
        } else {
            c->len = static_cast<int32_t>(p + f->mark_offset[i] - c->start);
        }
    }
    *pos = at + f->length;
    return f->end_pc;
}

// On a short subject: one anchor, the first byte's place. Where each of its
// values occurs next is kept until the search passes it, as on a longer
// subject, so that a value that occurs seldom is not looked for again from
// every candidate: the search stays linear in the subject's length.
static int next_on_short_subject(start_search *search, int from) {
    anchor a = search->first;
    const unsigned char *s = search->s;
    int len = search->len;
    int next = len;
    for (int c; from < len; from = c + 1) {
        c = from;
        if (a.used) {
            c = anchor_next(&a, s, len, from);
            if (c >= len) break;
        }
        // A short subject's start keeps its literal runs as steps.
        const program_start *f = &search->start;
        if (f->length <= len - c && places_hold(f, s + c) && steps_hold(search->r, f, s + c)) {
            next = c;
            break;
        }
    }
    search->first = a;
    return next;
}

// On a longer one, positions come from the anchors; without an anchor every
// position is a candidate. What each part saves, in instructions per query
// of bench/rx_instructions.sh:
// - The first anchor is searched with memchr.
// - The second one too, while searching it pays, that is skips far past the
//   first anchor's finds: without it a long body of 8 or 32 KB, where the
//   name's rarest byte is common, takes 4.1 times as many.
// - A search of it that does not pay makes it sit out twice as many chances
//   as before the next one (its place is checked with the start anyway):
//   without this back-off, 1.49 times on the 32 KB query without the
//   fields, 1.23 times on the dense one.
// - When the second anchor turns out the rarer one on this subject (one
//   search of it skips more than the first one's finds lie apart, on
//   average), the two change roles: without it, 1.20 times on the dense
//   query.
static int next_on_long_subject(start_search *search, int from) {
    const unsigned char *s = search->s;
    int len = search->len;
    anchor a = search->first;
    anchor b = search->second;
    int next = len;
    for (int c; from < len; from = c + 1) {
        c = from;
        while (a.used) {
            c = anchor_next(&a, s, len, from);
            if (c >= len || !b.used) break;
            a.finds++;
            if (b.found < c) {
                if (b.wait > 0) {
                    b.wait--;
                } else {
                    long long skip = anchor_next(&b, s, len, c) - c;
                    if (skip * a.finds > c - a.since) {
                        anchor rarer = b;
                        b = a;
                        a = rarer;
                        a.finds = 0;
                        a.since = c;
                        b.backoff = 1;
                        b.wait = 0;
                    } else if (skip < worthwhile_skip) {
                        b.wait = b.backoff;
                        if (b.backoff < max_backoff) b.backoff *= 2;
                    } else {
                        b.backoff = 1;
                    }
                }
            }
            if (b.found <= c && a.found <= c) break; // the start is checked there
            from = a.found > b.found ? a.found : b.found;
            c = len;
            if (from >= len) break;
        }
        if (c >= len) break;
        // A longer subject's start has its literal runs among the places,
        // so it seldom has steps.
        const program_start *f = &search->start;
        if (f->length <= len - c && places_hold(f, s + c) &&
            (f->steps == 0 || steps_hold(search->r, f, s + c))) {
            next = c;
            break;
        }
    }
    search->first = a;
    search->second = b;
    return next;
}

int next_start(start_search *search, int from) {
    return search->short_subject ? next_on_short_subject(search, from)
                                 : next_on_long_subject(search, from);
}
