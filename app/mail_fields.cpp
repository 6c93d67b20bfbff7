#include "mail_fields.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "rx.h"
#include "urlencode.h"

const mail_field mail_fields[mail_field_count] = {
    {"subject", "SUBJ"},
    {"body", "BODY"},
    {"cc", "CC"},
    {"bcc", "BCC"},
};
static_assert(std::size(mail_fields) == mail_field_count, "one row per field");

const char *const placeholder_texts[placeholder_count] = {"%SUBJ%", "%BODY%", "%CC%",
                                                          "%BCC%",  "%URL%",  "%RECI%"};

static const char to_name[] = "to";

bool find_query(const char *link, size_t *query) {
    *query = strcspn(link, "?");
    return *query >= scheme_length;
}

// "[?&]" + name + "=([^&]*)": the fixed parts take 12 bytes, so names of up to
// 12 bytes fit.
constexpr size_t pattern_capacity = 25;

// A heap buffer of query length + 1 bytes holding the first value of the named
// field, or the empty string; null only when memory runs out.
static char *extract_value(const char *name, const char *query, size_t query_length) {
    char *value = static_cast<char *>(malloc(query_length + 1));
    if (!value) return nullptr;
    value[0] = 0;
    char pattern[pattern_capacity];
    int n = snprintf(pattern, sizeof pattern, "%s%s%s", "[?&]", name, "=([^&]*)");
    // A value is shorter than the query, so the buffer always has room for it.
    // rx_match takes the subject's length as an int.
    if (n > 0 && static_cast<size_t>(n) < sizeof pattern &&
        query_length <= static_cast<size_t>(INT_MAX) &&
        rx_match(RX_IGNORE_CASE, pattern, query, static_cast<int>(query_length), RX_STRING,
                 static_cast<int>(query_length + 1), value) != nullptr)
        value[0] = 0;
    return value;
}

// The recipients for %RECI%: the n bytes of the to-part, then a ',' and the
// "to" field when both are present, with the bytes unsafe in an address
// escaped; a new heap string, or null when memory runs out.
static char *recipient_of(const char *to_part, size_t n, const char *to_value) {
    const char *to = to_value ? to_value : "";
    size_t m = strlen(to);
    char *joined = static_cast<char *>(malloc(n + 1 + m + 1));
    if (!joined) return nullptr;
    memcpy(joined, to_part, n);
    size_t used = n;
    if (n > 0 && m > 0) joined[used++] = ',';
    memcpy(joined + used, to, m + 1);
    char *recipient = url_escape_recipient(joined);
    free(joined);
    return recipient;
}

field_set extract_mail_fields(const char *link, const char *query) {
    field_set set;
    size_t query_length = strlen(query);
    for (unsigned int i = 0; i < mail_field_count; i++)
        set.fields[i].field_value = extract_value(mail_fields[i].query_name, query, query_length);
    set.to_value = extract_value(to_name, query, query_length);
    set.recipient = recipient_of(link + scheme_length,
                                 static_cast<size_t>(query - link) - scheme_length, set.to_value);
    set.link = link;
    return set;
}

void release_mail_fields(field_set *fields) {
    for (unsigned int i = 0; i < mail_field_count; i++) {
        free(fields->fields[i].field_value);
        fields->fields[i].field_value = nullptr;
    }
    free(fields->to_value);
    free(fields->recipient);
    fields->to_value = fields->recipient = nullptr;
}

// Which placeholder begins at s, or -1.
static int placeholder_at(const char *s) {
    if (*s != '%') return -1;
    for (unsigned int i = 0; i < placeholder_count; i++)
        if (strncmp(s, placeholder_texts[i], strlen(placeholder_texts[i])) == 0)
            return static_cast<int>(i);
    return -1;
}

// Writes line with every placeholder replaced by its value (null: empty) into
// out (when not null); returns the length of the result.
static size_t fill(const char *line, const char *const (&values)[placeholder_count], char *out) {
    size_t used = 0;
    for (const char *s = line; *s;) {
        int k = placeholder_at(s);
        if (k < 0) {
            if (out) out[used] = *s;
            used++;
            s++;
            continue;
        }
        const char *value = values[k];
        size_t n = value ? strlen(value) : 0;
        if (out && n) memcpy(out + used, value, n);
        used += n;
        s += strlen(placeholder_texts[k]);
    }
    if (out) out[used] = 0;
    return used;
}

char *substitute_mail_fields(const char *line, const field_set *fields) {
    bool used[placeholder_count] = {};
    for (const char *s = line; *s; s++) {
        int k = placeholder_at(s);
        if (k >= 0) used[k] = true;
    }
    // Encode only what the line uses. A value whose encoding could not be had
    // is left empty.
    char *encoded[placeholder_count] = {};
    for (unsigned int i = 0; i < mail_field_count; i++) {
        const char *value = fields->fields[i].field_value;
        if (used[i]) encoded[i] = url_encode(value ? value : "");
    }
    if (used[url_index])
        encoded[url_index] = url_escape_component(fields->link ? fields->link : "");
    const char *values[placeholder_count];
    for (unsigned int i = 0; i < placeholder_count; i++) values[i] = encoded[i];
    values[recipient_index] = fields->recipient; // escaped already

    size_t length = fill(line, values, nullptr);
    char *result = static_cast<char *>(malloc(length + 1));
    if (result) fill(line, values, result);
    for (char *e : encoded) free(e);
    return result;
}
