/*
 * Maps between service templates and the choices a person makes. template_line builds a line from
 * a service and an optional account, placing the escaped account as a "u/<segment>/" path segment
 * after account_prefix; recognise_line goes the other way, matching a line against the services
 * table and, for the account form, unescaping the segment and accepting it only when template_line
 * spells it back byte for byte. named_template and template_of resolve a typed name to a table
 * entry, take_account and check_custom judge what a person types, and describe_active and
 * describe_status put the results into sentences.
 */
#include "settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "failures.h"
#include "template_rule.h"

// Gmail picks the account by address in its path: /mail/u/<address>/.
static const char account_prefix[] = "https://mail.google.com/mail/";

bool takes_account(const service &t) {
    // Compares the line's start with the prefix without its terminating NUL (sizeof minus one), so
    // only templates that begin with this prefix can take an account.
    return strncmp(t.line, account_prefix, sizeof account_prefix - 1) == 0;
}

// Bytes that a path segment holds as they are: unreserved, sub-delims, ':'
// and '@'. '%' is not among them, so no placeholder can come from an account.
static bool segment_byte(unsigned char c) {
    // The strchr test needs c != 0, because strchr also finds the string's own terminating NUL.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != 0 && strchr("-._~!$&'()*+,;=:@", c) != nullptr);
}

// Each kept byte costs one output byte and each other byte costs three ('%' and two lower-case hex
// digits); a byte is written only while used + n stays below size, so a place for the NUL always
// remains. Example: "ann smith@x" becomes "ann%20smith@x", since space (0x20) is escaped and '@'
// is kept.
bool escape_segment(const char *text, char *out, size_t size) {
    static const char hex[] = "0123456789abcdef";
    size_t used = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
        size_t n = segment_byte(*p) ? 1 : 3;
        if (used + n >= size) return false;
        if (n == 1) {
            out[used++] = static_cast<char>(*p);
        } else {
            out[used++] = '%';
            // High nibble first: '/' (0x2f) gives "%2f".
            out[used++] = hex[*p >> 4];
            out[used++] = hex[*p & 15];
        }
    }
    // Reached with used below size whenever size is at least 1; this catches an empty text with a
    // size of 0.
    if (used >= size) return false;
    out[used] = 0;
    return true;
}

// Value of one hex digit in either case, or -1 for any other byte, which the caller treats as a
// bad escape.
static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes escape_segment on the n bytes at s into out (size bytes); false when
// they hold a '%' that begins no escape or the result does not fit.
static bool unescape_segment(const char *s, size_t n, char *out, size_t size) {
    size_t used = 0;
    for (size_t i = 0; i < n; i++) {
        char c = s[i];
        if (c == '%') {
            // Fewer than two bytes after the '%' within the n bytes: with n = 5 and '%' at i = 3,
            // only one digit follows, so the segment is refused.
            if (n - i < 3) return false; // the escape's two digits lie within n
            int high = hex_value(s[i + 1]), low = hex_value(s[i + 2]);
            if (high < 0 || low < 0) return false;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // An escape that decodes to NUL, such as "%00", is refused because it would cut the
        // account short; used + 1 < size keeps a byte for the terminator.
        if (used + 1 >= size || c == 0) return false;
        out[used++] = c;
    }
    out[used] = 0;
    return true;
}

bool template_line(const service &t, const char *account, char (&line)[line_capacity]) {
    // Without an account the template's own line is copied; snprintf returns the length it needed,
    // so a result below line_capacity means it fit.
    if (!account || !*account) return snprintf(line, sizeof line, "%s", t.line) < line_capacity;
    if (!takes_account(t)) return false;
    char segment[line_capacity];
    if (!escape_segment(account, segment, sizeof segment)) return false;
    int n = snprintf(line, sizeof line, "%su/%s/%s", account_prefix, segment,
                     t.line + sizeof account_prefix - 1);
    return n > 0 && n < line_capacity;
}

// Whether a and b are the same text, ASCII letters in any case.
static bool same_name(const char *a, const char *b) {
    // The loop stops at the end of the shorter text; the final *a == *b then also requires equal
    // lengths, so "Gmail" matches "gmail" but "gmail" does not match "gmail-link".
    for (; *a && *b; a++, b++) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return *a == *b;
}

const service *named_template(const char *name, bool whole_link, bool *whole_only) {
    *whole_only = false;
    char bare[64];
    size_t n = strlen(name);
    // Names of 64 bytes or more match nothing.
    if (n >= sizeof bare) return nullptr;
    memcpy(bare, name, n + 1);
    // ".txt" in any case is dropped only when something precedes it: "gmail.TXT" becomes "gmail",
    // while ".txt" alone stays.
    if (n > 4 && same_name(bare + n - 4, ".txt")) bare[n - 4] = 0;
    const char *service_name = nullptr;
    // The loop ends at the first entry whose file name or service name matches. A file match is
    // returned at once unless whole_link is asked and that template lacks it; then, as with a
    // service-name match, the choice passes to template_of for the file's service.
    for (size_t i = 0; i < service_count && !service_name; i++) {
        const service &t = services[i];
        if (same_name(t.file, bare)) {
            if (!whole_link || t.whole_link) return &t;
            service_name = t.service; // the file's service, with the whole link
        } else if (same_name(t.service, bare)) {
            service_name = t.service;
        }
    }
    if (!service_name) return nullptr;
    const service *chosen = template_of(service_name, whole_link);
    *whole_only = !chosen;
    return chosen;
}

bool take_account(const char *text, char (&out)[line_capacity], char *why, size_t size) {
    while (*text == ' ' || *text == '\t') text++;
    // Blanks and tabs are trimmed from both ends before any length or content check.
    size_t n = strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) n--;
    if (n >= sizeof out) {
        snprintf(why, size, "the account is too long");
        return false;
    }
    memcpy(out, text, n);
    out[n] = 0;
    // An empty account is accepted and means no account at all.
    if (n == 0) return true; // none: the first account
    size_t digits = strspn(out, "0123456789");
    // All digits is taken as an account index, with no further checks.
    if (digits == n) return true;
    size_t at = 0, ats = 0;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        // c <= ' ' covers space and every C0 control; bytes of 0x80 and above pass, so non-ASCII
        // addresses are kept.
        if (c <= ' ' || c == 0x7F) {
            snprintf(why, size,
                     "the account holds a space or a control character at byte %zu: give an "
                     "address such as ann@example.com or a number",
                     i + 1);
            return false;
        }
        if (strchr("/?#%", c)) {
            snprintf(why, size,
                     "the account holds '%c' at byte %zu: give an address such as "
                     "ann@example.com or a number",
                     c, i + 1);
            return false;
        }
        if (c == '@') {
            ats++;
            at = i;
        }
    }
    if (ats != 1 || at == 0 || at == n - 1) {
        snprintf(why, size,
                 "the account is neither an address such as ann@example.com nor a "
                 "number");
        return false;
    }
    return true;
}

bool check_custom(const char *line, char *why, size_t size) {
    for (const char *s = line; *s;) {
        bool control;
        size_t n = next_character(s, &control);
        // A byte of 0x80 or above that next_character measures as a character of one byte is
        // reported as not UTF-8, with its 1-based position.
        if (n == 1 && static_cast<unsigned char>(*s) >= 0x80) {
            snprintf(why, size, "byte %zu (\\x%02x) is not UTF-8",
                     static_cast<size_t>(s - line) + 1, static_cast<unsigned char>(*s));
            return false;
        }
        s += n;
    }
    // The host is taken after the first "://" only and runs up to '/', '?', '#' or the end; a line
    // without "://" skips this check.
    const char *host = strstr(line, "://");
    if (host) {
        host += 3;
        for (const char *c = host; *c && !strchr("/?#", *c); c++) {
            unsigned char b = static_cast<unsigned char>(*c);
            if (b <= ' ' || b == 0x7F || strchr("\"<>\\^`{|}", b)) {
                size_t at = static_cast<size_t>(c - line) + 1;
                if (b == ' ')
                    snprintf(why, size, "the host holds a space at byte %zu", at);
                else if (b < ' ' || b == 0x7F)
                    snprintf(why, size, "the host holds a control character, \\x%02x, at byte %zu",
                             b, at);
                else
                    snprintf(why, size, "the host holds '%c' at byte %zu, which no host may hold",
                             b, at);
                return false;
            }
        }
    }
    // Only %WORD% runs of three or more ASCII letters are judged, case included: "%Subj%" is
    // refused, while "%20" and "%abc" with no closing '%' are skipped.
    static const char *const ours[] = {"RECI", "SUBJ", "BODY", "CC", "BCC", "URL"};
    for (const char *p = strchr(line, '%'); p; p = strchr(p + 1, '%')) {
        size_t letters = 0;
        while ((p[1 + letters] >= 'A' && p[1 + letters] <= 'Z') ||
               (p[1 + letters] >= 'a' && p[1 + letters] <= 'z'))
            letters++;
        if (letters < 3 || p[1 + letters] != '%') continue;
        bool known = false;
        for (const char *word : ours)
            known = known || (strlen(word) == letters && strncmp(p + 1, word, letters) == 0);
        if (!known) {
            snprintf(why, size,
                     "%%%.*s%% at byte %zu is not a placeholder: they are %%RECI%%, %%SUBJ%%, "
                     "%%BODY%%, %%CC%%, %%BCC%% and %%URL%%, in upper case",
                     static_cast<int>(letters), p + 1, static_cast<size_t>(p - line) + 1);
            return false;
        }
        // Steps p onto the closing '%' so that the next strchr starts after it; "%RECI%abc%"
        // therefore does not read "%abc%" as a second placeholder.
        p += letters + 1; // the closing '%' begins nothing
    }
    return true;
}

// Without whole_link this gives the service's own template or null. With whole_link it gives, in
// table order, the first of the service's entries that hands over the whole link, whether or not
// it is the own one, and null when there is none.
const service *template_of(const char *name, bool whole_link) {
    const service *own = nullptr;
    for (size_t i = 0; i < service_count; i++) {
        const service &t = services[i];
        if (strcmp(t.service, name) != 0) continue;
        if (t.own && (!whole_link || t.whole_link)) return &t;
        if (t.own) own = &t;
        if (whole_link && t.whole_link) return &t;
    }
    return whole_link ? nullptr : own;
}

active_template recognise_line(const char *line) {
    // status keeps check_template's judgement even when the line is later recognised as a
    // service's template.
    active_template active{};
    active.status = compose_ok;
    // The line is copied cut to line_capacity, so active.line always holds a terminated string.
    snprintf(active.line, sizeof active.line, "%s", line);
    switch (check_template(line, nullptr)) {
    case template_usable:
        break;
    case template_not_web:
        active.status = compose_not_web;
        break;
    case template_control:
        active.status = compose_control;
        break;
    case template_no_placeholder:
        active.status = compose_no_recipient;
        break;
    }
    // An exact match with a table line is the fast path and never carries an account.
    for (size_t i = 0; i < service_count; i++) {
        if (strcmp(line, services[i].line) == 0) {
            active.chosen = &services[i];
            return active;
        }
    }
    // An account: the prefix, "u/", a segment and '/', then the rest of a
    // template that takes one. The segment must be spelled as we spell it.
    size_t prefix = sizeof account_prefix - 1;
    if (strncmp(line, account_prefix, prefix) != 0 || strncmp(line + prefix, "u/", 2) != 0)
        return active;
    const char *segment = line + prefix + 2;
    const char *end = strchr(segment, '/');
    // A segment must be non-empty and be followed by '/'.
    if (!end || end == segment) return active;
    char account[line_capacity], respelled[line_capacity];
    if (!unescape_segment(segment, static_cast<size_t>(end - segment), account, sizeof account))
        return active;
    for (size_t i = 0; i < service_count; i++) {
        const service &t = services[i];
        // Only the first account-taking template whose text after the prefix equals the line's
        // remainder is tried; the break below ends the search whether or not the account is
        // accepted.
        if (!takes_account(t) || strcmp(end + 1, t.line + prefix) != 0) continue;
        // The respelled line must equal the given one, so an account written with upper-case hex
        // such as "%2F", or with an escaped byte that escape_segment would keep, leaves the line
        // custom.
        if (template_line(t, account, respelled) && strcmp(respelled, line) == 0) {
            active.chosen = &t;
            memcpy(active.account, account, sizeof account);
        }
        break;
    }
    return active;
}

active_template recognise_file(const char *path) {
    char line[line_capacity];
    compose_status status = read_template(path, line);
    if (status != compose_ok) {
        // On a read failure chosen is null and account and line are empty; only status says why.
        active_template none{};
        none.status = status;
        return none;
    }
    return recognise_line(line);
}

void describe_active(const active_template &active, const char *path, char *out, size_t size) {
    char sentence[sentence_capacity];
    failure_facts facts;
    facts.path = path;
    facts.line = active.line;
    // What a line holds is told next to its file's name ("link.txt:", the
    // window's "Now:"), and in a row of the window's width.
    facts.file_told = true;
    failure_kind kind = failure_of(active.status, open_no_opener);
    // The sentence is always built; it is used only for the "none" and "opens nothing" cases. A
    // missing file with no path becomes failure_no_path.
    failure_text(!path && kind == failure_missing ? failure_no_path : kind, facts, audience_none,
                 sentence);
    if (active.chosen) {
        const char *browser =
            takes_account(*active.chosen) ? "" : " (uses the account your browser is signed in to)";
        if (active.account[0])
            snprintf(out, size, "%s, account %s%s", active.chosen->name, active.account, browser);
        else
            snprintf(out, size, "%s%s", active.chosen->name, browser);
    } else if (active.status == compose_ok) {
        snprintf(out, size, "custom");
    } else if (active.status == compose_no_template || active.status == compose_unreadable ||
               active.status == compose_empty_line) {
        snprintf(out, size, "none: %s", sentence);
    } else {
        // Any other status: a line that matches no template and that the handler would not use.
        snprintf(out, size, "custom, which opens nothing: %s", sentence);
    }
}

void describe_status(const mail_default_found &found, bool in_window, char *out, size_t size) {
#ifdef _WIN32
    const char *repair = in_window ? "Press Repair." : "Run brindlequillworth-settings repair.";
#endif
    int n = 0;
    switch (found.status) {
    case default_ours:
        n = snprintf(out, size, "Mail links reach Brindlequillworth.");
        break;
    case default_other:
        if (found.who[0])
            n = snprintf(out, size, "Mail links go to %s, not to Brindlequillworth.", found.who);
        else
            n = snprintf(out, size, "No program is chosen for mail links.");
        break;
    case default_stale:
    case default_gone: {
        // In this case the non-Windows text names the entry in found.entry and gives a way out
        // that depends on whether the registration is stale or gone.
        const char *which = found.status == default_stale ? "that is not this one" : "that is gone";
#ifdef _WIN32
        if (found.who[0])
            n = snprintf(out, size, "Mail links go to a Brindlequillworth %s (%s). %s", which,
                         found.who, repair);
        else
            n = snprintf(out, size,
                         "Mail links go to a Brindlequillworth whose registration is gone. %s",
                         repair);
#else
        (void)in_window;
        n = snprintf(out, size, "Mail links go to a Brindlequillworth %s (%s, from %s). %s", which,
                     found.who[0] ? found.who : "no program", found.entry,
                     found.status == default_stale
                         ? "Uninstall that one, or remove its entry, then run "
                           "brindlequillworth-settings make-default."
                         : "Remove that entry, or install Brindlequillworth again.");
#endif
        break;
    }
    case default_unknown:
        n = snprintf(out, size, "It cannot be told which program gets mail links.");
        break;
    }
#ifndef _WIN32
    const char *display = getenv("DISPLAY"), *wayland = getenv("WAYLAND_DISPLAY");
    // The second line is appended only when the first sentence fit (n < size) and neither DISPLAY
    // nor WAYLAND_DISPLAY is set to a non-empty value.
    if (n >= 0 && static_cast<size_t>(n) < size && !(display && *display) && !(wayland && *wayland))
        snprintf(out + n, size - static_cast<size_t>(n), "\n%s", outside_session);
#else
    (void)n;
#endif
}
