// brindlequillworth: opens the compose page for a mailto link. Its results are
// the address handed to the system and the exit code: 0 when an address was
// handed to the system, 1 when there is no usable link, and 2 when a usable
// link opened nothing (no usable link.txt, no way to carry the address, no
// opener that starts, or no memory). It shows no window of its own. A click
// that opened nothing is told to the user in plain words with the way out: a
// desktop notification on Linux, the settings window on Windows. On Linux the
// same line goes to standard error on exit 1 and 2, for a terminal or the
// session's log; on Windows it writes nothing.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "failures.h"
#include "handler.h"
#include "platform.h"

#ifdef _WIN32
// No wildcard expansion of the command line: a '?' or '*' in a link would
// otherwise be replaced by the names of matching files.
int _dowildcard = 0;
constexpr failure_audience audience = audience_window;
#else
constexpr failure_audience audience = audience_terminal;
#endif

#ifndef _WIN32
static const char usage[] =
    "usage: brindlequillworth [LINK ...]\n"
    "       brindlequillworth --help | --version\n"
    "\n"
    "Opens the compose page of your web mail for the mailto LINK: the address in\n"
    "link.txt, filled with the link's recipient and fields, is handed to your\n"
    "browser. link.txt is your own, in ~/.config/brindlequillworth (or\n"
    "$XDG_CONFIG_HOME/brindlequillworth), when it is there, else the one beside\n"
    "this program. Without LINK it opens the test link; several LINK arguments\n"
    "are joined with single spaces.\n"
    "\n"
    "Exit status: 0 the address was handed on, 1 no usable link, 2 the link was\n"
    "usable but nothing could be opened (the reason goes to standard error).\n";
#endif

int main(int argc, char **argv) {
    // No link begins with '-': these two are the program's own. On Windows,
    // which gives the handler no console, they open nothing and say nothing.
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "--version") == 0)) {
#ifndef _WIN32
        if (strcmp(argv[1], "--help") == 0)
            fputs(usage, stdout);
        else
            puts("brindlequillworth " BQW_VERSION);
        return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 2;
#else
        return 0;
#endif
    }
    char *link = nullptr;
    compose_status status = link_from_args(argc, argv, &link);
    char template_path[path_capacity];
    template_place place = find_template(template_path);
    bool found = place == template_beside || place == template_users;
    char line[line_capacity] = "";
    char *address = nullptr;
    if (status == compose_ok)
        status = compose_from_file(link, found ? template_path : nullptr, &address, &line);
    open_result result = status == compose_ok ? open_address(address) : open_no_opener;
    if (result == opened) {
        free(link);
        free(address);
        return 0;
    }
    failure_kind kind = failure_of(status, result);
    if (kind == failure_missing && !found)
        kind = place == template_users_long ? failure_users_long : failure_no_path;
    failure_facts facts;
    facts.path = place != template_nowhere ? template_path : nullptr;
    facts.line = line;
    facts.address_length = address ? strlen(address) : 0;
    char text[sentence_capacity];
    failure_text(kind, facts, audience, text);
#ifndef _WIN32
    fprintf(stderr, "brindlequillworth: %s\n", text);
#endif
    if (kind != failure_no_link) report_failure(text, link ? link : "", address ? address : "");
    free(link);
    free(address);
    return kind == failure_no_link ? 1 : 2;
}
