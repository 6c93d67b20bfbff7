#include "handler.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mail_fields.h"
#include "platform.h"
#include "template_rule.h"

// A counted length below this is no link at all, decided before anything is
// allocated. find_query decides the rest on the joined text: empty arguments
// count their gaps here but leave no byte there.
constexpr size_t shortest_link = 6;

static char *copy_of(const char *text, size_t n) {
    char *copy = static_cast<char *>(malloc(n + 1));
    if (!copy) return nullptr;
    memcpy(copy, text, n);
    copy[n] = 0;
    return copy;
}

// Takes text, a new heap string of used bytes, as the link: a bare address,
// as a page or a user may give one, gets "mailto:" in front, so that the
// recipient starts at its first byte, not seven bytes in.
static compose_status completed(char *text, size_t used, char **link) {
    size_t at = strcspn(text, "@:");
    if (text[at] == '@') {
        static const char scheme[] = "mailto:";
        char *longer = static_cast<char *>(malloc(sizeof scheme - 1 + used + 1));
        if (!longer) {
            free(text);
            return compose_no_memory;
        }
        memcpy(longer, scheme, sizeof scheme - 1);
        memcpy(longer + sizeof scheme - 1, text, used + 1);
        free(text);
        text = longer;
    }
    *link = text;
    return compose_ok;
}

compose_status link_from_args(int argc, char **argv, char **link) {
    *link = nullptr;
    if (argc < 1) return compose_no_link;
    if (argc == 1) return link_from_text(nullptr, link);
    // Every gap counts, even next to empty arguments.
    size_t counted = static_cast<size_t>(argc - 2);
    for (int i = 1; i < argc; i++) counted += strlen(argv[i]);
    if (counted < shortest_link) return compose_no_link;

    char *text = static_cast<char *>(malloc(counted + 1));
    if (!text) return compose_no_memory;
    size_t used = 0;
    for (int i = 1; i < argc; i++) {
        if (i > 1 && used > 0) text[used++] = ' ';
        size_t n = strlen(argv[i]);
        memcpy(text + used, argv[i], n);
        used += n;
    }
    text[used] = 0;
    return completed(text, used, link);
}

compose_status link_from_text(const char *text, char **link) {
    *link = nullptr;
    if (!text) text = test_link;
    size_t n = strlen(text);
    if (n < shortest_link) return compose_no_link;
    char *copy = copy_of(text, n);
    if (!copy) return compose_no_memory;
    return completed(copy, n, link);
}

static const char template_name[] = "link.txt";

template_place find_template(char (&path)[path_capacity]) {
    char users[4096];
    if (user_file(template_name, users, sizeof users) > 0 && something_at(users)) {
        size_t n = strlen(users);
        if (n < sizeof path) {
            memcpy(path, users, n + 1);
            return template_users;
        }
        static const char cut[] = "...";
        memcpy(path, users, sizeof path - sizeof cut);
        memcpy(path + sizeof path - sizeof cut, cut, sizeof cut);
        return template_users_long;
    }
    return program_beside(template_name, path, path_capacity) ? template_beside : template_nowhere;
}

bool template_to_save(char (&path)[path_capacity]) {
#ifdef _WIN32
    return program_beside(template_name, path, path_capacity);
#else
    return user_file(template_name, path, path_capacity) > 0;
#endif
}

compose_status read_template(const char *template_path, char (&line)[line_capacity]) {
    line[0] = 0;
    FILE *file = template_path ? open_for_reading(template_path) : nullptr;
    // A file that is there but may not be read is not missing.
    if (!file)
        return !template_path || errno == ENOENT || errno == ENOTDIR ? compose_no_template
                                                                     : compose_unreadable;
    bool read = fgets(line, line_capacity, file) != nullptr;
    bool failed = !read && ferror(file); // a folder, say, opens on some systems
    fclose(file);
    if (failed) return compose_unreadable;
    if (!read) return compose_empty_line;
    line[strcspn(line, "\r\n")] = 0;
    const unsigned char *u = reinterpret_cast<const unsigned char *>(line);
    if (u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) memmove(line, line + 3, strlen(line + 3) + 1);
    return line[0] ? compose_ok : compose_empty_line;
}

compose_status compose(const char *link, const char *line, char **address) {
    *address = nullptr;
    // The recipient runs from just after the scheme to the first '?'.
    size_t q;
    if (!find_query(link, &q)) return compose_no_link;
    switch (check_template(line, nullptr)) {
    case template_usable:
        break;
    case template_not_web:
        return compose_not_web;
    case template_control:
        return compose_control;
    case template_no_placeholder:
        return compose_no_recipient;
    }
    field_set fields = extract_mail_fields(link, link + q);
    if (fields.recipient) *address = substitute_mail_fields(line, &fields);
    release_mail_fields(&fields);
    if (!*address) return compose_no_memory;
    // Schemes are case-insensitive, but openers such as xdg-open match them in
    // lower case only: the template's scheme goes on in lower case.
    char *scheme = *address + (strncmp(*address, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0);
    for (char *c = scheme; *c && *c != ':'; c++)
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
    return compose_ok;
}

compose_status compose_from_file(const char *link, const char *template_path, char **address,
                                 char (*line)[line_capacity]) {
    *address = nullptr;
    if (line) (*line)[0] = 0;
    // A link is looked at before the template.
    size_t q;
    if (!find_query(link, &q)) return compose_no_link;
    char read[line_capacity];
    compose_status status = read_template(template_path, read);
    if (status == compose_ok) status = compose(link, read, address);
    if (line && status != compose_no_template && status != compose_unreadable)
        memcpy(*line, read, sizeof read);
    return status;
}
