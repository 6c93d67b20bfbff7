#include "settings.h"

#include <cstdio>
#include <cstring>

#include "failures.h"
#include "template_rule.h"

// Gmail picks the account by address in its path: /mail/u/<address>/.
static const char account_prefix[] = "https://mail.google.com/mail/";

bool takes_account(const service &t) {
    return strncmp(t.line, account_prefix, sizeof account_prefix - 1) == 0;
}

// Bytes that a path segment holds as they are: unreserved, sub-delims, ':'
// and '@'. '%' is not among them, so no placeholder can come from an account.
static bool segment_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != 0 && strchr("-._~!$&'()*+,;=:@", c) != nullptr);
}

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
            out[used++] = hex[*p >> 4];
            out[used++] = hex[*p & 15];
        }
    }
    if (used >= size) return false;
    out[used] = 0;
    return true;
}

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
            if (n - i < 3) return false; // the escape's two digits lie within n
            int high = hex_value(s[i + 1]), low = hex_value(s[i + 2]);
            if (high < 0 || low < 0) return false;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (used + 1 >= size || c == 0) return false;
        out[used++] = c;
    }
    out[used] = 0;
    return true;
}

bool template_line(const service &t, const char *account, char (&line)[line_capacity]) {
    if (!account || !*account) return snprintf(line, sizeof line, "%s", t.line) < line_capacity;
    if (!takes_account(t)) return false;
    char segment[line_capacity];
    if (!escape_segment(account, segment, sizeof segment)) return false;
    int n = snprintf(line, sizeof line, "%su/%s/%s", account_prefix, segment,
                     t.line + sizeof account_prefix - 1);
    return n > 0 && n < line_capacity;
}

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
    active_template active{};
    active.status = compose_ok;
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
    if (!end || end == segment) return active;
    char account[line_capacity], respelled[line_capacity];
    if (!unescape_segment(segment, static_cast<size_t>(end - segment), account, sizeof account))
        return active;
    for (size_t i = 0; i < service_count; i++) {
        const service &t = services[i];
        if (!takes_account(t) || strcmp(end + 1, t.line + prefix) != 0) continue;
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
    failure_kind kind = failure_of(active.status, open_no_opener);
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
        snprintf(out, size, "custom, which opens nothing: %s", sentence);
    }
}

void describe_status(default_status status, const char *who, char *out, size_t size) {
    switch (status) {
    case default_ours:
        snprintf(out, size, "Mail links reach Brindlequillworth.");
        return;
    case default_other:
        if (who && *who)
            snprintf(out, size, "Mail links go to %s, not to Brindlequillworth.", who);
        else
            snprintf(out, size, "No program is chosen for mail links.");
        return;
    case default_unknown:
        break;
    }
    snprintf(out, size, "It cannot be told which program gets mail links.");
}
