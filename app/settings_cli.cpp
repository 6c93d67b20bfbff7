/*
 * Runs brindlequillworth-settings. settings_main reads the options that come before the command,
 * looks the command up by name in the commands table, checks its word count against least and
 * most, finds the link.txt in force (path) and the one a choice is saved to (save_to), and calls
 * the command with an invocation whose argv starts at the command's name. use and custom build a
 * line and pass it to save, which writes the file whole and then reads it back to describe it;
 * show and list read link.txt as the handler does. A command that ends in settings_done is turned
 * into settings_refused when out cannot be flushed.
 */
#include "settings_cli.h"

#include <cstdlib>
#include <cstring>

#include "desktop.h"
#include "failures.h"
#include "handler.h"
#include "settings.h"
#include "template_rule.h"

namespace {

// What a command is given: the streams, the path of the link.txt in force and
// of the one a choice is saved to (null where the command needs none and it
// cannot be had), where the one in force is, and the words after the command.
struct invocation {
    FILE *out, *err;
    // path is null for a need_nothing command when no link.txt can be found; save_to is the same
    // as path when --template is given.
    const char *path, *save_to;
    template_place place;
    bool save_to_users; // save_to is the user's own file: its folder may need making
    // Counts the command's name as well as its words, so a command with one word has argc 2.
    int argc;
    char **argv; // argv[0] is the command's name, as a program's name stands
};

// How much of link.txt a command needs decides which missing-file errors settings_main raises
// before running it.
enum template_need {
    need_nothing,
    need_reading, // it reads the link.txt in force
    need_writing, // it saves a choice
};

struct command {
    const char *name;
    const char *arguments; // as the usage shows them
    const char *what;      // the usage's lines for it, the later ones indented
    int least, most;       // the words after the command it takes (most -1: it parses them)
    template_need needs;
    settings_exit (*run)(const invocation &);
};

// Declared ahead so the commands table can point at functions defined below it.
settings_exit list(const invocation &);
settings_exit show(const invocation &);
settings_exit use(const invocation &);
settings_exit custom(const invocation &);
settings_exit status(const invocation &);
settings_exit make_default(const invocation &);
settings_exit repair(const invocation &);
settings_exit test(const invocation &);
settings_exit check_at_login_command(const invocation &);
settings_exit check_default(const invocation &);
settings_exit entry(const invocation &);

// The table's order is the usage's order; least and most are enforced by settings_main before run
// is called.
const command commands[] = {
    {"list", "", "the services; the one link.txt holds is marked with *", 0, 0, need_reading, list},
    {"show", "[LINK]",
     "what link.txt holds, and the address LINK opens\n"
     "(without LINK, the handler's test link)",
     0, 1, need_reading, show},
    {"use", "NAME [--account ADDRESS] [--whole-link]",
     "choose a service by its name, in any case, or by its\n"
     "template's file name as brindlequillworth-preview --list\n"
     "prints it (a -link file means --whole-link); ADDRESS\n"
     "picks the account (Gmail): an address or a number;\n"
     "--whole-link lets the service read the whole link",
     0, -1, need_writing, use},
    {"custom", "TEMPLATE", "any other web mail: an address with %RECI% or %URL%", 1, 1,
     need_writing, custom},
    {"status", "", "whether mail links reach this Brindlequillworth", 0, 0, need_nothing, status},
    {"make-default", "",
     "make Brindlequillworth the program for mail links (on\n"
     "Windows: open the Settings page where you choose it)",
     0, 0, need_nothing, make_default},
    {"repair", "[--force]",
     "register this folder for mail links again (Windows);\n"
     "--force for a copy that no installation put here",
     0, 1, need_nothing, repair},
    {"test", "[LINK]",
     "click LINK (without LINK, the test link) through the\n"
     "handler",
     0, 1, need_nothing, test},
    {"check-at-login", "on|off",
     "at each login, check that mail links still reach\n"
     "Brindlequillworth, and say so once when they stop",
     1, 1, need_nothing, check_at_login_command},
    {"check-default", "",
     "that check: silent while mail links reach\n"
     "Brindlequillworth; once they did and no longer do, a\n"
     "notification with the way out (exit 4)",
     0, 0, need_nothing, check_default},
    {"entry", "",
     "the brindlequillworth.desktop that the desktop finds\n"
     "first, of any installation (Linux; exit 4: none)",
     0, 0, need_nothing, entry},
};

// The usage, made from the table of commands.
void print_usage(FILE *to) {
    fputs("usage: brindlequillworth-settings [--template FILE] COMMAND\n"
          "       brindlequillworth-settings --help | --version\n"
          "\n"
#ifdef _WIN32
          "Shows and changes the web mail that mail links open, in link.txt beside\n"
          "this program (or FILE).\n"
#else
          "Shows and changes the web mail that mail links open, in your own link.txt,\n"
          "~/.config/brindlequillworth/link.txt (or FILE). Until you choose, mail links\n"
          "open what the link.txt beside this program holds.\n"
#endif
          "\n",
          to);
    for (const command &c : commands) {
        char head[64];
        // Name and arguments, joined by a space only when there are arguments; head[64] cuts
        // anything longer.
        snprintf(head, sizeof head, "%s%s%s", c.name, c.arguments[0] ? " " : "", c.arguments);
        // A long head stands on a line of its own.
        if (strlen(head) < 18)
            fprintf(to, "  %-18s", head);
        else
            fprintf(to, "  %s\n%20s", head, "");
        // Each line of what is printed in turn; every line after the first is indented 20 spaces
        // so that it starts under the first.
        for (const char *line = c.what; *line;) {
            size_t n = strcspn(line, "\n");
            fprintf(to, "%.*s\n", static_cast<int>(n), line);
            line += n;
            if (*line) {
                line++;
                fprintf(to, "%20s", "");
            }
        }
    }
    fputs("\n"
          "Exit status: 0 done; 2 refused or failed; 3 wrong usage. status: 0 mail\n"
          "links reach this Brindlequillworth, 4 they do not, 5 it cannot be told.\n",
          to);
}

// Prints the complaint, then the whole usage, to err; settings_usage is the usage's exit 3.
settings_exit usage_error(FILE *err, const char *what) {
    fprintf(err, "%s\n", what);
    print_usage(err);
    return settings_usage;
}

// Prints text with its controls escaped as \xNN, so that nothing of a
// template or an account acts on a terminal.
void print_escaped(FILE *out, const char *text) {
    // Quotes and backslashes are printed as they are; only the bytes of characters that
    // next_character marks as controls become \xNN.
    for (const char *s = text; *s;) {
        bool control;
        size_t n = next_character(s, &control);
        for (size_t i = 0; i < n; i++, s++) {
            if (control)
                fprintf(out, "\\x%02x", static_cast<unsigned char>(*s));
            else
                putc(*s, out);
        }
    }
}

// What link.txt at path holds, in words.
void describe(FILE *out, const char *path) {
    // Room for a service name, an account and a sentence; describe_active cuts the text to this
    // size.
    char text[2 * line_capacity + sentence_capacity];
    describe_active(recognise_file(path), path, text, sizeof text);
    print_escaped(out, text);
}

settings_exit list(const invocation &c) {
    active_template active = recognise_file(c.path);
    for (size_t i = 0; i < service_count; i++) {
        const service &t = services[i];
        // One line per service, by its own template; the mark compares services, so an account
        // variant or a whole-link template in link.txt also marks its service.
        if (!t.own) continue;
        bool marked = active.chosen && strcmp(active.chosen->service, t.service) == 0;
        fprintf(c.out, "%c %-18s %s: %s\n", marked ? '*' : ' ', t.service, t.name, t.account);
    }
    return settings_done;
}

// Prints the address that the link in the command's words (none: the test
// link) opens with link.txt, or why it opens nothing.
settings_exit show(const invocation &c) {
    fputs("link.txt: ", c.out);
    describe(c.out, c.path);
    fputs("\nfile:     ", c.out);
    print_escaped(c.out, c.path);
#ifndef _WIN32
    if (c.place == template_users) fputs(" (your own)", c.out);
    if (c.place == template_beside) fputs(" (this installation's, until you choose)", c.out);
#endif
    fputc('\n', c.out);
    char *link = nullptr, *address = nullptr;
    char line[line_capacity] = "";
    // c.argv[0] is the command's name, so link_from_args joins only the words after it, as the
    // handler joins its arguments.
    compose_status status = link_from_args(c.argc, c.argv, &link);
    if (status == compose_ok) status = compose_from_file(link, c.path, &address, &line);
    free(link);
    if (status == compose_ok) {
        fputs("opens:    ", c.out);
        print_escaped(c.out, address);
        fputc('\n', c.out);
    } else {
        failure_facts facts;
        facts.path = c.path;
        facts.line = line;
        char sentence[sentence_capacity];
        failure_text(failure_of(status, open_no_opener), facts, audience_none, sentence);
        // A link that opens nothing is reported on out and the command still ends in
        // settings_done.
        fprintf(c.out, "opens:    nothing: %s\n", sentence);
    }
    free(address);
    return settings_done;
}

// Saves line as link.txt, whole or not at all, and says what it holds.
settings_exit save(const invocation &c, const char *line) {
    // One byte more than a line for the newline; callers pass lines shorter than line_capacity
    // (template_line's result, or custom's checked length).
    char text[line_capacity + 1];
    snprintf(text, sizeof text, "%s\n", line);
    char why[512];
    // The user's folder is made first only when saving to the user's own file; either failure
    // leaves the old link.txt as it was.
    if ((c.save_to_users && !make_user_folder(why, sizeof why)) ||
        !replace_file(c.save_to, text, why, sizeof why)) {
        fprintf(c.err, "link.txt was not changed: %s\n", why);
        return settings_refused;
    }
    fputs("link.txt: ", c.out);
    // Describes the file by reading it back, not the line that was meant to be written.
    describe(c.out, c.save_to);
    fputc('\n', c.out);
    return settings_done;
}

settings_exit use(const invocation &c) {
    const char *name = nullptr, *account = nullptr;
    bool whole_link = false;
    for (int i = 1; i < c.argc; i++) {
        const char *a = c.argv[i];
        if (strcmp(a, "--whole-link") == 0) {
            whole_link = true;
        } else if (strcmp(a, "--account") == 0) {
            if (i + 1 >= c.argc) return usage_error(c.err, "use: --account needs an address");
            account = c.argv[++i];
        } else if (strncmp(a, "--account=", 10) == 0) {
            account = a + 10;
        } else if (a[0] != '-' && !name) {
            name = a;
        } else {
            char said[192];
            snprintf(said, sizeof said, "use: unexpected %.100s", a);
            return usage_error(c.err, said);
        }
    }
    if (!name) return usage_error(c.err, "use: which service?");
    bool whole_only = false;
    const service *chosen = named_template(name, whole_link, &whole_only);
    if (!chosen) {
        // With whole_only the message reads "NAME has no template that reads the whole link";
        // otherwise "no service NAME: …".
        fputs(whole_only ? "" : "no service ", c.err);
        print_escaped(c.err, name);
        fputs(whole_only ? " has no template that reads the whole link\n"
                         : ": brindlequillworth-settings list names them\n",
              c.err);
        return settings_refused;
    }
    char taken[line_capacity] = "", why[256];
    // An account of only blanks gives an empty taken and counts as none.
    if (account && !take_account(account, taken, why, sizeof why)) {
        fprintf(c.err, "%s\n", why);
        return settings_refused;
    }
    // A non-empty account for a service whose line lacks the account prefix is refused here, so
    // template_line below can fail only on length.
    if (taken[0] && !takes_account(*chosen)) {
        fprintf(c.err, "%s uses the account your browser is signed in to: there is no --account\n",
                chosen->name);
        return settings_refused;
    }
    char line[line_capacity];
    if (!template_line(*chosen, taken, line)) {
        fprintf(c.err, "the account is too long: the line would pass %d bytes\n",
                line_capacity - 1);
        return settings_refused;
    }
    return save(c, line);
}

settings_exit custom(const invocation &c) {
    // argv[1] always exists: custom's least and most are both 1.
    const char *line = c.argv[1];
    if (strlen(line) >= static_cast<size_t>(line_capacity)) {
        fprintf(c.err, "the template is longer than %d bytes\n", line_capacity - 1);
        return settings_refused;
    }
    // First the handler's own judgement, then check_custom's stricter rules; a line that equals a
    // table template passes both and is saved like a custom one.
    active_template active = recognise_line(line);
    if (active.status != compose_ok) {
        failure_facts facts;
        facts.line = line;
        char sentence[sentence_capacity];
        failure_text(failure_of(active.status, open_no_opener), facts, audience_none, sentence);
        fprintf(c.err, "refused: the handler would open nothing: %s\n", sentence);
        return settings_refused;
    }
    char why[256];
    if (!check_custom(line, why, sizeof why)) {
        fprintf(c.err, "refused: %s\n", why);
        return settings_refused;
    }
    return save(c, line);
}

settings_exit status(const invocation &c) {
    mail_default_found found = mail_default();
    char said[3 * sizeof found.who];
    describe_status(found, false, said, sizeof said);
    fprintf(c.out, "%s\n", said);
    // Exit 0 when links reach this handler, 5 when it cannot be told, 4 otherwise, as the usage
    // says.
    return found.status == default_ours      ? settings_done
           : found.status == default_unknown ? settings_unknown
                                             : settings_not_ours;
}

settings_exit make_default(const invocation &c) {
    char said[3 * sizeof mail_default_found{}.who];
    // The same text goes to out on success and to err on failure.
    bool made = make_mail_default(said, sizeof said);
    fprintf(made ? c.out : c.err, "%s\n", said);
    return made ? settings_done : settings_refused;
}

settings_exit repair(const invocation &c) {
    bool force = false;
    for (int i = 1; i < c.argc; i++) {
        // Any word other than --force is a usage error; --force given twice is accepted.
        if (strcmp(c.argv[i], "--force") != 0) {
            char said[192];
            snprintf(said, sizeof said, "repair: unexpected %.100s", c.argv[i]);
            return usage_error(c.err, said);
        }
        force = true;
    }
    char why[1024];
    repair_result result = repair_registration(path_capacity, force, why, sizeof why);
    // An unlisted copy gets the hint to use --force.
    if (result == repair_unlisted) {
        fprintf(c.err, "%s Run brindlequillworth-settings repair --force to register it anyway.\n",
                why);
        return settings_refused;
    }
    if (result != repaired) {
        fprintf(c.err, "%s\n", why);
        return settings_refused;
    }
    fputs("Brindlequillworth is registered for mail links again, from this folder.\n", c.out);
    return settings_done;
}

settings_exit check_at_login_command(const invocation &c) {
    // argv[1] exists because the command takes exactly one word; anything but "on" or "off" is a
    // usage error.
    bool on = strcmp(c.argv[1], "on") == 0;
    if (!on && strcmp(c.argv[1], "off") != 0)
        return usage_error(c.err, "check-at-login: on or off?");
    char why[512];
    if (!set_check_at_login(on, why, sizeof why)) {
        fprintf(c.err, "%s\n", why);
        return settings_refused;
    }
    fputs(on ? "Mail links are checked at each login.\n" : "Mail links are not checked at login.\n",
          c.out);
    return settings_done;
}

// The check at login: remembers that mail links reached us; once they did and
// no longer do, says so, with the way out.
settings_exit check_default(const invocation &c) {
    mail_default_found found = mail_default();
    // Reaching this handler is remembered so that a later change can be noticed.
    if (found.status == default_ours) {
        remember_reached();
        return settings_done;
    }
    if (found.status == default_unknown) return settings_unknown;
    // Links have never reached this handler, so the check stays silent.
    if (!reached_once()) return settings_not_ours;
    char said[3 * sizeof found.who];
    // default_other gets its own wording, naming the program when one is known; stale or gone
    // registrations reuse describe_status's text for the command line.
    if (found.status == default_other && found.who[0])
        snprintf(said, sizeof said,
                 "Mail links now go to %s. Run brindlequillworth-settings "
                 "make-default to send them to Brindlequillworth again.",
                 found.who);
    else if (found.status == default_other)
        snprintf(said, sizeof said,
                 "No program gets mail links now. Run "
                 "brindlequillworth-settings make-default to send them to "
                 "Brindlequillworth again.");
    else
        describe_status(found, false, said, sizeof said);
    fprintf(c.out, "%s\n", said);
    // The notice goes both to out and to the desktop's notifications.
    notify_user("Mail links no longer open in your web mail", said);
    return settings_not_ours;
}

// The desktop entry that mail links for brindlequillworth.desktop reach, so
// that an uninstaller can tell whether another installation remains.
settings_exit entry(const invocation &c) {
#ifdef _WIN32
    fputs("desktop entries are for Linux\n", c.err);
    return settings_refused;
#else
    char path[4096];
    // Exit 4 (settings_not_ours) when no entry is found, as the usage says for this command.
    if (!first_desktop_entry("brindlequillworth.desktop", path, sizeof path)) {
        fputs("No brindlequillworth.desktop is where the desktop reads entries.\n", c.err);
        return settings_not_ours;
    }
    print_escaped(c.out, path);
    fputc('\n', c.out);
    return settings_done;
#endif
}

// Runs the handler beside this program on the link (none: the test link).
settings_exit test(const invocation &c) {
#ifdef _WIN32
    static const char name[] = "brindlequillworth.exe";
    static const char handed[] = "The handler handed the address to your browser.\n";
#else
    static const char name[] = "brindlequillworth";
    static const char handed[] = "The handler handed the address to xdg-open.\n";
#endif
    char handler[path_capacity];
    if (!program_beside(name, handler, path_capacity)) {
        fputs("cannot find the handler: the path of this program is too long\n", c.err);
        return settings_refused;
    }
    // At most one word reaches the handler (most is 1); null means the handler's test link.
    int code = run_and_wait(handler, c.argc > 1 ? c.argv[1] : nullptr);
    if (code == 0) {
        fputs(handed, c.out);
#ifndef _WIN32
        const char *display = getenv("DISPLAY"), *wayland = getenv("WAYLAND_DISPLAY");
        if (!(display && *display) && !(wayland && *wayland))
            fprintf(c.out, "%s\n", outside_session);
#endif
        return settings_done;
    }
    // A negative code means the handler could not be started; 1 means no usable link; any other
    // non-zero code means it opened nothing.
    if (code < 0)
        fprintf(c.err, "cannot start %s\n", handler);
    else if (code == 1)
        fputs("The handler found no usable link in it.\n", c.err);
    else
        fputs("The handler opened nothing: brindlequillworth-settings show says why.\n", c.err);
    return settings_refused;
}

} // namespace

settings_exit settings_main(int argc, char **argv, FILE *out, FILE *err) {
    const char *template_file = nullptr;
    int i = 1;
    // Options are read only before the command; a lone "-" is an unknown option.
    for (; i < argc && argv[i][0] == '-'; i++) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            print_usage(out);
            return settings_done;
        } else if (strcmp(argv[i], "--version") == 0) {
            fputs("brindlequillworth-settings " BQW_VERSION "\n", out);
            return fflush(out) == 0 && !ferror(out) ? settings_done : settings_refused;
        } else if (strcmp(argv[i], "--template") == 0) {
            if (i + 1 >= argc) return usage_error(err, "--template needs a FILE");
            template_file = argv[++i];
        } else if (strncmp(argv[i], "--template=", 11) == 0) {
            template_file = argv[i] + 11;
        } else {
            char said[192];
            snprintf(said, sizeof said, "unknown option %.100s", argv[i]);
            return usage_error(err, said);
        }
    }
    // No command: exit 3 with the usage, except on Windows when there were no arguments at all and
    // a settings window could be opened.
    if (i >= argc) {
#ifdef _WIN32
        // A double-click: the settings window, where there is one beside.
        if (argc == 1 && open_settings_window()) return settings_done;
#endif
        print_usage(err);
        return settings_usage;
    }
    const command *chosen = nullptr;
    // Names in the table are distinct, so at most one entry matches.
    for (const command &c : commands)
        if (strcmp(argv[i], c.name) == 0) chosen = &c;
    int words = argc - i - 1;
    char said[192];
    // A command whose most is -1 is not capped here and checks its own words.
    if (!chosen || (chosen->most >= 0 && words > chosen->most)) {
        snprintf(said, sizeof said, "unknown command or arguments: %.100s", argv[i]);
        return usage_error(err, said);
    }
    if (words < chosen->least) {
        snprintf(said, sizeof said, "%s: needs %s", chosen->name, chosen->arguments);
        return usage_error(err, said);
    }
    char found[path_capacity], target[path_capacity];
    template_place place = template_beside;
    const char *path = template_file, *save_to = template_file;
    // With --template, both reading and saving use that file and place stays template_beside.
    if (!template_file) {
        place = find_template(found);
        if (place == template_beside || place == template_users) path = found;
        if (template_to_save(target)) save_to = target;
    }
    // A reading command with no link.txt found stops here, telling whether the user's path was too
    // long or no path could be had.
    if (chosen->needs == need_reading && !path) {
        failure_facts facts;
        facts.path = found;
        char sentence[sentence_capacity];
        failure_text(place == template_users_long ? failure_users_long : failure_no_path, facts,
                     audience_terminal, sentence);
        fprintf(err, "%s\n", sentence);
        return settings_refused;
    }
    if (chosen->needs == need_writing && !save_to) {
#ifdef _WIN32
        fputs("cannot find link.txt: the path of this program is too long\n", err);
#else
        fputs("there is no place for your own link.txt: set XDG_CONFIG_HOME or HOME to a folder "
              "with a shorter path\n",
              err);
#endif
        return settings_refused;
    }
#ifdef _WIN32
    bool save_to_users = false;
#else
    // Only a save to the user's own file may need its folder made; on Windows there is none.
    bool save_to_users = save_to == target;
#endif
    // argc is the words plus one and argv starts at the command's name, so commands read their
    // words from argv[1].
    invocation call{out, err, path, save_to, place, save_to_users, words + 1, argv + i};
    settings_exit code = chosen->run(call);
    // A command that wrote its output but could not flush it ends in settings_refused.
    if (code == settings_done && (fflush(out) != 0 || ferror(out))) return settings_refused;
    return code;
}
