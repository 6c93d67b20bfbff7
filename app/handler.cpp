#include "handler.h"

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

compose_status join_link(int argc, char **argv, char **link) {
    *link = nullptr;
    if (argc < 1) return compose_no_link;
    if (argc == 1) {
        *link = copy_of(test_link, strlen(test_link));
        return *link ? compose_ok : compose_no_memory;
    }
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
    // A bare address, as a page or a user may give one: the recipient then
    // starts at its first byte, not seven bytes in.
    size_t at = strcspn(text, "@:");
    if (text[at] == '@') {
        static const char scheme[] = "mailto:";
        char *completed = static_cast<char *>(malloc(sizeof scheme - 1 + used + 1));
        if (!completed) {
            free(text);
            return compose_no_memory;
        }
        memcpy(completed, scheme, sizeof scheme - 1);
        memcpy(completed + sizeof scheme - 1, text, used + 1);
        free(text);
        text = completed;
    }
    *link = text;
    return compose_ok;
}

bool find_template(char (&path)[path_capacity]) {
    static const char name[] = "link.txt";
    if (executable_path(path, path_capacity) < 0) return false;
    char *separator = strrchr(path, folder_separator);
    if (!separator) return false;
    size_t folder = static_cast<size_t>(separator + 1 - path);
    if (folder + sizeof name > path_capacity) return false;
    memcpy(separator + 1, name, sizeof name);
    return true;
}

compose_status read_template(const char *template_path, char (&line)[line_capacity]) {
    line[0] = 0;
    FILE *file = template_path ? fopen(template_path, "r") : nullptr;
    if (!file) return compose_no_template;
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

compose_status fill_template(const char *link, size_t query, const char *line, char **address) {
    *address = nullptr;
    switch (check_template(line, nullptr)) {
    case template_usable:
        break;
    case template_not_web:
        return compose_not_web;
    case template_control:
        return compose_control;
    }
    if (!strstr(line, "%RECI%") && !strstr(line, "%URL%")) return compose_no_recipient;
    field_set fields = extract_mail_fields(link, link + query);
    if (fields.recipient) *address = substitute_mail_fields(line, &fields);
    release_mail_fields(&fields);
    return *address ? compose_ok : compose_no_memory;
}

compose_status compose_address(int argc, char **argv, const char *template_path, char **address,
                               char (*line)[line_capacity]) {
    *address = nullptr;
    if (line) (*line)[0] = 0;
    char *link = nullptr;
    compose_status status = join_link(argc, argv, &link);
    if (status != compose_ok) return status;
    // The recipient runs from just after the scheme to the first '?'; a link is
    // looked at before the template.
    size_t q;
    if (!find_query(link, &q)) {
        status = compose_no_link;
    } else {
        char read[line_capacity];
        status = read_template(template_path, read);
        if (status == compose_ok) status = fill_template(link, q, read, address);
        if (line && status != compose_no_template && status != compose_unreadable)
            memcpy(*line, read, sizeof read);
    }
    free(link);
    return status;
}

void failure_sentence(compose_status status, open_result result, size_t address_length,
                      char (&sentence)[sentence_capacity]) {
    const char *text = "Out of memory.";
    switch (status) {
    case compose_no_template:
        text = "link.txt is missing.";
        break;
    case compose_unreadable:
        text = "link.txt cannot be read.";
        break;
    case compose_empty_line:
        text = "link.txt is empty.";
        break;
    case compose_not_web:
        text = "link.txt must begin with http:// or https:// and its own host.";
        break;
    case compose_control:
        text = "link.txt holds a control character.";
        break;
    case compose_no_recipient:
        text = "link.txt has no %RECI% or %URL%.";
        break;
    case compose_ok:
        if (result == open_too_long) {
            snprintf(sentence, sizeof sentence,
                     "The address is %zu bytes long, too long to hand to your browser.",
                     address_length);
            return;
        }
        text = "Your browser could not be started.";
        break;
    case compose_no_link:
    case compose_no_memory:
        break;
    }
    snprintf(sentence, sizeof sentence, "%s", text);
}
