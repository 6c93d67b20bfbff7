// libFuzzer target for the settings' reading of link.txt and their account
// lines. The input is a template line, or an account after a first byte 0.
//
// Checked besides memory safety: a recognised line is rebuilt exactly from
// its template and account; an account always gives a line that the template
// rule takes and that is recognised with the same account; an escaped
// account holds no '%' but its own lower-case escapes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "settings.h"
#include "template_rule.h"

static void check(bool ok) {
    if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size >= static_cast<size_t>(line_capacity)) return 0;
    // The texts end at the first NUL, as C strings do.
    std::string input(reinterpret_cast<const char *>(data), size);
    char line[line_capacity];
    if (data[0] != 0) {
        active_template active = recognise_line(input.c_str());
        if (active.chosen) {
            check(active.status == compose_ok);
            check(template_line(*active.chosen, active.account, line));
            check(strcmp(input.c_str(), line) == 0);
        }
        return 0;
    }
    const char *account = input.c_str() + 1;
    char escaped[3 * line_capacity];
    check(escape_segment(account, escaped, sizeof escaped));
    for (const char *p = strchr(escaped, '%'); p; p = strchr(p + 1, '%'))
        check(strchr("0123456789abcdef", p[1]) && p[1] && strchr("0123456789abcdef", p[2]) && p[2]);
    const service *gmail = template_of("gmail", data[size - 1] & 1);
    check(gmail != nullptr);
    if (!*account || !template_line(*gmail, account, line)) return 0;
    check(check_template(line, nullptr) == template_usable);
    active_template again = recognise_line(line);
    check(again.chosen == gmail && strcmp(again.account, account) == 0);
    return 0;
}
