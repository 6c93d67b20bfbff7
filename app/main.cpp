// brindlequillworth: opens the compose page for a mailto link. Its results are
// the address handed to the system and the exit code: 0 when an address was
// handed to the system, 1 when there is no usable link, and 2 when a usable
// link opened nothing (no usable link.txt, no way to carry the address, no
// opener that starts, or no memory). It shows no window and writes nothing;
// a click that opened nothing is told to the user in a sentence of its own: a
// desktop notification on Linux, the settings window on Windows.

#include <cstdlib>
#include <cstring>

#include "handler.h"
#include "platform.h"

#ifdef _WIN32
// No wildcard expansion of the command line: a '?' or '*' in a link would
// otherwise be replaced by the names of matching files.
int _dowildcard = 0;
#endif

int main(int argc, char **argv) {
    char template_path[path_capacity];
    bool found = find_template(template_path);
    char *address = nullptr;
    compose_status status = compose_address(argc, argv, found ? template_path : nullptr, &address);
    if (status == compose_no_link) return 1;
    open_result result = status == compose_ok ? open_address(address) : open_no_opener;
    if (result == opened) {
        free(address);
        return 0;
    }
    char sentence[sentence_capacity];
    failure_sentence(status, result, address ? strlen(address) : 0, sentence);
    char *link = nullptr;
    join_link(argc, argv, &link);
    report_failure(sentence, link ? link : "", address ? address : "");
    free(link);
    free(address);
    return 2;
}
