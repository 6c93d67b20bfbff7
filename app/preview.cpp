#include "preview.h"

#include <cstdlib>
#include <cstring>

#include "failures.h"
#include "handler.h"
#include "mail_fields.h"
#include "services.h"
#include "template_rule.h"
#include "urlencode.h"

#ifdef _WIN32
#define WHICH_TEMPLATE "into link.txt beside this program.\n"
#else
#define WHICH_TEMPLATE                                                                             \
    "into the link.txt it uses: your own in ~/.config/brindlequillworth, when it\n"                \
    "is there, else the one beside this program.\n"
#endif

static const char usage[] =
    "usage: brindlequillworth-preview [--template FILE] [--fields] [--] [LINK ...]\n"
    "       brindlequillworth-preview --list\n"
    "\n"
    "Prints the address that brindlequillworth opens for the mailto LINK, filled\n" WHICH_TEMPLATE
    "Without LINK it uses the handler's test link; several LINK arguments are\n"
    "joined with single spaces, as the handler joins them.\n"
    "\n"
    "  --template FILE  use FILE instead of link.txt\n"
    "  --fields         first print the recipient and each field, raw and encoded\n"
    "  --list           list the built-in list of services: each template's\n"
    "                   name, the service and the kind of account it is for\n"
    "  --help           print this text\n"
    "  --version        print the program's version\n"
    "  --               end of options: the rest is the link\n"
    "\n"
    "Exit status: 0 an address was printed, 1 no usable link, 2 the template\n"
    "cannot be used (the handler opens nothing), 3 wrong usage, 4 out of memory\n"
    "or output failed. A template must begin with http:// or https:// and its\n"
    "own host, and hold %RECI% or %URL%.\n";

// Prints text in double quotes, with '"', '\\' and the controls that a template
// may not hold escaped as \xNN, byte by byte, so that every value fits on its
// line and no terminal acts on it: C0 and DEL, C1 (U+009B starts a terminal
// command on some terminals, and so does a lone byte 0x9B) and the
// bidirectional controls. Letters such as ā or € stay as they are.
static void print_quoted(FILE *out, const char *text) {
    putc('"', out);
    for (const char *s = text; *s;) {
        bool control;
        size_t n = next_character(s, &control);
        for (size_t i = 0; i < n; i++, s++) {
            unsigned char b = static_cast<unsigned char>(*s);
            if (control)
                fprintf(out, "\\x%02x", b);
            else if (b == '"' || b == '\\')
                fprintf(out, "\\%c", b);
            else
                putc(b, out);
        }
    }
    putc('"', out);
}

// One line: the field's name, its placeholder, the raw value and what fills the
// placeholder (null: memory ran out).
static void print_field(FILE *out, const char *name, const char *placeholder, const char *raw,
                        const char *encoded) {
    fprintf(out, "%-10s %-7s ", name, placeholder);
    print_quoted(out, raw ? raw : "");
    fprintf(out, " -> %s\n", encoded ? encoded : "(out of memory)");
}

// Prints what the handler takes out of the link: the recipient, the four fields
// and the whole link, each raw and as it fills its placeholder.
static bool print_fields(FILE *out, char *link) {
    size_t q;
    if (!find_query(link, &q)) return true; // no usable link: the reason follows
    field_set fields = extract_mail_fields(link, link + q);
    // The recipient is the to-part after the scheme and the "to" field, joined.
    fprintf(out, "%-10s %-7s ", "recipient", "%RECI%");
    char mark = link[q];
    link[q] = 0;
    print_quoted(out, link + scheme_length);
    link[q] = mark;
    if (fields.to_value && fields.to_value[0]) {
        fputs(" + to ", out);
        print_quoted(out, fields.to_value);
    }
    fprintf(out, " -> %s\n", fields.recipient ? fields.recipient : "(out of memory)");
    for (unsigned int i = 0; i < mail_field_count; i++) {
        const field_binding &b = fields.fields[i];
        char *encoded = b.field_value ? url_encode(b.field_value) : nullptr;
        print_field(out, mail_fields[i].query_name, placeholder_texts[i], b.field_value, encoded);
        free(encoded);
    }
    char *escaped = url_escape_component(link);
    print_field(out, "link", "%URL%", link, escaped);
    free(escaped);
    release_mail_fields(&fields);
    return true;
}

// Prints one line per ready template: its file, the service and the kind of
// account it is for.
static preview_exit print_services(FILE *out, FILE *err) {
    for (size_t i = 0; i < service_count; i++) {
        const service &s = services[i];
        int pad = 24 - static_cast<int>(strlen(s.file)); // ".txt" and the file fill 28 columns
        fprintf(out, "%s.txt%*s %s: %s\n", s.file, pad > 0 ? pad : 0, "", s.name, s.account);
    }
    if (fflush(out) == 0 && !ferror(out)) return exit_printed;
    fputs("cannot write the list\n", err);
    return exit_failure;
}

preview_exit preview_main(int argc, char **argv, FILE *out, FILE *err) {
    const char *template_file = nullptr;
    bool show_fields = false;
    int first = 1; // the first argument of the link
    for (; first < argc; first++) {
        const char *a = argv[first];
        if (strcmp(a, "--") == 0) {
            first++;
            break;
        }
        if (a[0] != '-' || a[1] == 0) break; // the link begins
        if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
            fputs(usage, out);
            return exit_printed;
        } else if (strcmp(a, "--version") == 0) {
            fputs("brindlequillworth-preview " BQW_VERSION "\n", out);
            return fflush(out) == 0 && !ferror(out) ? exit_printed : exit_failure;
        } else if (strcmp(a, "--list") == 0) {
            return print_services(out, err);
        } else if (strcmp(a, "--fields") == 0) {
            show_fields = true;
        } else if (strcmp(a, "--template") == 0) {
            if (first + 1 >= argc) {
                fprintf(err, "--template needs a FILE\n%s", usage);
                return exit_usage;
            }
            template_file = argv[++first];
        } else if (strncmp(a, "--template=", 11) == 0) {
            template_file = a + 11;
        } else {
            fprintf(err, "unknown option %s\n%s", a, usage);
            return exit_usage;
        }
    }
    // argv[first - 1] stands in for the program's name: the handler's joining
    // starts after it.
    int link_argc = argc - first + 1;
    char **link_argv = argv + first - 1;

    char found[path_capacity];
    template_place place = template_file ? template_beside : find_template(found);
    const char *path = template_file;
    if (!path && (place == template_beside || place == template_users)) path = found;

    char *link = nullptr;
    compose_status status = link_from_args(link_argc, link_argv, &link);
    if (status == compose_ok && show_fields && !print_fields(out, link)) status = compose_no_memory;
    char *address = nullptr;
    char line[line_capacity] = "";
    if (status == compose_ok) status = compose_from_file(link, path, &address, &line);
    free(link);
    if (status == compose_ok) {
        fprintf(out, "%s\n", address);
        free(address);
        if (fflush(out) == 0 && !ferror(out)) return exit_printed;
        fputs("cannot write the address\n", err);
        return exit_failure;
    }
    failure_kind kind = failure_of(status, open_no_opener);
    if (kind == failure_missing && !path)
        kind = place == template_users_long ? failure_users_long : failure_no_path;
    failure_facts facts;
    facts.path = path ? path : place == template_users_long ? found : nullptr;
    facts.line = line;
    char text[sentence_capacity];
    failure_text(kind, facts, audience_terminal, text);
    fprintf(err, "%s\n", text);
    return kind == failure_no_link     ? exit_no_link
           : kind == failure_no_memory ? exit_failure
                                       : exit_template;
}
