#include "settings_cli.h"

#include <cstdlib>
#include <cstring>

#include "desktop.h"
#include "failures.h"
#include "handler.h"
#include "settings.h"

static const char usage[] =
    "usage: brindlequillworth-settings [--template FILE] COMMAND\n"
    "\n"
    "Shows and changes the web mail that mail links open, in link.txt beside\n"
    "this program (or FILE).\n"
    "\n"
    "  list              the services; the one link.txt holds is marked with *\n"
    "  show [LINK]       what link.txt holds, and the address LINK opens (without\n"
    "                    LINK, the handler's test link)\n"
    "  use NAME [--account ADDRESS] [--whole-link]\n"
    "                    choose a service by its name in the list; ADDRESS picks\n"
    "                    the account (Gmail); --whole-link lets the service read\n"
    "                    the whole link\n"
    "  custom TEMPLATE   any other web mail: an address with %RECI% or %URL%\n"
    "  status            whether mail links reach Brindlequillworth\n"
    "  make-default      make Brindlequillworth the program for mail links (on\n"
    "                    Windows: open the Settings page where you choose it)\n"
    "  repair            register this folder for mail links again (Windows)\n"
    "  test [LINK]       click LINK (without LINK, the test link) through the handler\n"
    "\n"
    "Exit status: 0 done; 2 refused or failed; 3 wrong usage. status: 0 mail\n"
    "links reach Brindlequillworth, 4 they do not, 5 it cannot be told.\n";

// What link.txt at path holds, in words.
static void describe(FILE *out, const char *path) {
    char text[2 * line_capacity + sentence_capacity];
    describe_active(recognise_file(path), path, text, sizeof text);
    fputs(text, out);
}

static settings_exit list(FILE *out, const char *path) {
    active_template active = recognise_file(path);
    for (size_t i = 0; i < service_count; i++) {
        const service &t = services[i];
        if (!t.own) continue;
        bool marked = active.chosen && strcmp(active.chosen->service, t.service) == 0;
        fprintf(out, "%c %-18s %s: %s\n", marked ? '*' : ' ', t.service, t.name, t.account);
    }
    return settings_done;
}

// Prints the address that the link in argv[1..argc-1] (none: the test link)
// opens with the template at path, or why it opens nothing.
static void print_address(FILE *out, const char *path, int argc, char **argv) {
    char *link = nullptr, *address = nullptr;
    char line[line_capacity] = "";
    compose_status status = link_from_args(argc, argv, &link);
    if (status == compose_ok) status = compose_from_file(link, path, &address, &line);
    free(link);
    if (status == compose_ok) {
        fprintf(out, "opens:    %s\n", address);
    } else {
        failure_facts facts;
        facts.path = path;
        facts.line = line;
        char sentence[sentence_capacity];
        failure_text(failure_of(status, open_no_opener), facts, audience_none, sentence);
        fprintf(out, "opens:    nothing: %s\n", sentence);
    }
    free(address);
}

static settings_exit show(FILE *out, const char *path, int argc, char **argv) {
    fputs("link.txt: ", out);
    describe(out, path);
    fputc('\n', out);
    print_address(out, path, argc, argv);
    return settings_done;
}

// Saves line as link.txt at path, whole or not at all, and says what it holds.
static settings_exit save(FILE *out, FILE *err, const char *path, const char *line) {
    char text[line_capacity + 1];
    snprintf(text, sizeof text, "%s\n", line);
    char why[512];
    if (!replace_file(path, text, why, sizeof why)) {
        fprintf(err, "link.txt was not changed: %s\n", why);
        return settings_refused;
    }
    fputs("link.txt: ", out);
    describe(out, path);
    fputc('\n', out);
    return settings_done;
}

static settings_exit use(FILE *out, FILE *err, const char *path, int argc, char **argv) {
    const char *name = nullptr, *account = nullptr;
    bool whole_link = false;
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "--whole-link") == 0) {
            whole_link = true;
        } else if (strcmp(argv[i], "--account") == 0 && i + 1 < argc) {
            account = argv[++i];
        } else if (strncmp(argv[i], "--account=", 10) == 0) {
            account = argv[i] + 10;
        } else if (argv[i][0] != '-' && !name) {
            name = argv[i];
        } else {
            fprintf(err, "use: unexpected %s\n%s", argv[i], usage);
            return settings_usage;
        }
    }
    if (!name) {
        fprintf(err, "use: which service?\n%s", usage);
        return settings_usage;
    }
    const service *chosen = template_of(name, whole_link);
    if (!chosen) {
        if (template_of(name, false))
            fprintf(err, "%s has no template that reads the whole link\n", name);
        else
            fprintf(err, "no service %s: brindlequillworth-settings list names them\n", name);
        return settings_refused;
    }
    if (account && *account && !takes_account(*chosen)) {
        fprintf(err, "%s uses the account your browser is signed in to: there is no --account\n",
                chosen->name);
        return settings_refused;
    }
    char line[line_capacity];
    if (!template_line(*chosen, account, line)) {
        fprintf(err, "the account is too long: the line would pass %d bytes\n", line_capacity - 1);
        return settings_refused;
    }
    return save(out, err, path, line);
}

static settings_exit custom(FILE *out, FILE *err, const char *path, const char *line) {
    if (strlen(line) >= static_cast<size_t>(line_capacity)) {
        fprintf(err, "the template is longer than %d bytes\n", line_capacity - 1);
        return settings_refused;
    }
    active_template active = recognise_line(line);
    if (active.status != compose_ok) {
        failure_facts facts;
        facts.line = line;
        char sentence[sentence_capacity];
        failure_text(failure_of(active.status, open_no_opener), facts, audience_none, sentence);
        fprintf(err, "refused: the handler would open nothing: %s\n", sentence);
        return settings_refused;
    }
    return save(out, err, path, line);
}

static settings_exit status(FILE *out) {
    char who[256] = "", said[512];
    default_status found = mail_default(who, sizeof who);
    describe_status(found, who, said, sizeof said);
    fprintf(out, "%s\n", said);
    return found == default_ours    ? settings_done
           : found == default_other ? settings_not_ours
                                    : settings_unknown;
}

static settings_exit make_default(FILE *out, FILE *err) {
    char said[512];
    bool made = make_mail_default(said, sizeof said);
    fprintf(made ? out : err, "%s\n", said);
    return made ? settings_done : settings_refused;
}

static settings_exit repair(FILE *out, FILE *err) {
    char why[512];
    if (!repair_registration(why, sizeof why)) {
        fprintf(err, "%s\n", why);
        return settings_refused;
    }
    fputs("Brindlequillworth is registered for mail links again, from this folder.\n", out);
    return settings_done;
}

// Runs the handler beside this program on link (null: the test link).
static settings_exit test(FILE *out, FILE *err, char *link) {
#ifdef _WIN32
    static const char name[] = "brindlequillworth.exe";
#else
    static const char name[] = "brindlequillworth";
#endif
    char handler[path_capacity];
    if (!program_beside(name, handler, path_capacity)) {
        fputs("cannot find the handler: the path of this program is too long\n", err);
        return settings_refused;
    }
    int code = run_and_wait(handler, link);
    if (code == 0) {
        fputs("The handler handed the address to your browser.\n", out);
        return settings_done;
    }
    if (code < 0)
        fprintf(err, "cannot start %s\n", handler);
    else if (code == 1)
        fputs("The handler found no usable link in it.\n", err);
    else
        fputs("The handler opened nothing: brindlequillworth-settings show says why.\n", err);
    return settings_refused;
}

settings_exit settings_main(int argc, char **argv, FILE *out, FILE *err) {
    const char *template_file = nullptr;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            fputs(usage, out);
            return settings_done;
        } else if (strcmp(argv[i], "--template") == 0 && i + 1 < argc) {
            template_file = argv[++i];
        } else if (strncmp(argv[i], "--template=", 11) == 0) {
            template_file = argv[i] + 11;
        } else {
            fprintf(err, "unknown option %s\n%s", argv[i], usage);
            return settings_usage;
        }
    }
    if (i >= argc) {
#ifdef _WIN32
        // A double-click: the settings window, where there is one beside.
        if (argc == 1 && open_settings_window()) return settings_done;
#endif
        fputs(usage, err);
        return settings_usage;
    }
    char beside[path_capacity];
    const char *path = template_file;
    if (!path && find_template(beside)) path = beside;
    const char *command = argv[i++];
    int rest = argc - i;
    char *first = rest > 0 ? argv[i] : nullptr;
    bool one_at_most = rest <= 1;
    if (!path && strcmp(command, "status") != 0 && strcmp(command, "make-default") != 0 &&
        strcmp(command, "repair") != 0) {
        fputs("cannot find link.txt: the path of this program is too long\n", err);
        return settings_refused;
    }
    settings_exit code = settings_usage;
    if (strcmp(command, "list") == 0 && rest == 0)
        code = list(out, path);
    else if (strcmp(command, "show") == 0 && one_at_most)
        code = show(out, path, rest + 1, argv + i - 1);
    else if (strcmp(command, "use") == 0)
        return use(out, err, path, rest, argv + i);
    else if (strcmp(command, "custom") == 0 && rest == 1)
        code = custom(out, err, path, first);
    else if (strcmp(command, "status") == 0 && rest == 0)
        return status(out);
    else if (strcmp(command, "make-default") == 0 && rest == 0)
        code = make_default(out, err);
    else if (strcmp(command, "repair") == 0 && rest == 0)
        code = repair(out, err);
    else if (strcmp(command, "test") == 0 && one_at_most)
        code = test(out, err, first);
    else {
        fprintf(err, "unknown command or arguments: %s\n%s", command, usage);
        return settings_usage;
    }
    if (code == settings_done && (fflush(out) != 0 || ferror(out))) return settings_refused;
    return code;
}
