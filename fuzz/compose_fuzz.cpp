// libFuzzer target for the whole composition: arguments and a template line
// to the address. The input is the template line, a NUL, then the arguments
// separated by NUL bytes.
//
// Checked besides memory safety: only a line that the template rule takes
// gives an address, and that address begins with the line's text before its
// first placeholder, which holds the scheme and the whole host; the recipient holds no byte it must
// escape; every inserted value holds only the bytes its encoder lets through.
// The failure's words, with the line and the link as a path, are one line
// that holds no control byte.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "failures.h"
#include "handler.h"
#include "mail_fields.h"
#include "template_rule.h"

constexpr size_t max_input = 8192;

static const char *const placeholders[] = {"%RECI%", "%SUBJ%", "%BODY%", "%CC%", "%BCC%", "%URL%"};

static bool unsafe_in_recipient(unsigned char b) {
    return b <= 0x20 || b >= 0x7F || strchr("\"#&+<>\\^`{|}", b);
}

static bool unreserved(unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
           strchr("-_.~", b);
}

static bool is_hex(unsigned char b) {
    return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
}

// Every '%' begins a triplet and every other byte passes allowed().
static bool well_escaped(const std::string &s, bool (*allowed)(unsigned char), bool plus_ok) {
    for (size_t i = 0; i < s.size(); i++) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b == '%') {
            if (i + 2 >= s.size() || !is_hex(static_cast<unsigned char>(s[i + 1])) ||
                !is_hex(static_cast<unsigned char>(s[i + 2])))
                return false;
            i += 2;
        } else if (!allowed(b) && !(plus_ok && b == '+')) {
            return false;
        }
    }
    return true;
}

static bool safe_recipient_byte(unsigned char b) {
    return !unsafe_in_recipient(b);
}

static void check(bool ok) {
    if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > max_input) return 0;
    std::string input(reinterpret_cast<const char *>(data), size);
    size_t nul = input.find('\0');
    std::string line = input.substr(0, nul == std::string::npos ? size : nul);
    if (line.size() >= line_capacity) line.resize(line_capacity - 1);
    std::vector<std::string> args{"brindlequillworth"};
    if (nul != std::string::npos) {
        for (size_t start = nul + 1;;) {
            size_t end = input.find('\0', start);
            args.push_back(
                input.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    char *link = nullptr;
    if (link_from_args(static_cast<int>(args.size()), argv.data(), &link) != compose_ok) return 0;
    // The line in a buffer of exactly its size, so a read past it shows.
    std::vector<char> line_buffer(line.begin(), line.end());
    line_buffer.push_back(0);
    char *address = nullptr;
    size_t q;
    bool usable_link = find_query(link, &q);
    compose_status status = compose(link, line_buffer.data(), &address);
    check(usable_link || status == compose_no_link);
    if (status != compose_ok) {
        failure_facts facts;
        facts.path = link;
        facts.line = line_buffer.data();
        facts.address_length = size;
        char text[sentence_capacity];
        failure_text(failure_of(status, open_no_opener), facts, audience_terminal, text);
        for (const char *p = text; *p;) {
            bool control;
            p += next_character(p, &control);
            check(!control);
        }
    }
    check((status == compose_ok) == (address != nullptr));
    if (status == compose_ok) check(check_template(line.c_str(), nullptr) == template_usable);

    if (usable_link) {
        field_set fields = extract_mail_fields(link, link + q);
        const char *recipient = fields.recipient;
        check(recipient && well_escaped(recipient, safe_recipient_byte, false));
        char *filled =
            substitute_mail_fields("%SUBJ%\x01%BODY%\x01%CC%\x01%BCC%\x01%URL%", &fields);
        check(filled != nullptr);
        // Split at the separators: four form-encoded values, then the link.
        std::string all = filled;
        std::vector<std::string> parts;
        for (size_t start = 0;;) {
            size_t end = all.find('\x01', start);
            parts.push_back(all.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        check(parts.size() == 5);
        for (int i = 0; i < 4; i++)
            check(well_escaped(parts[static_cast<size_t>(i)], unreserved, true));
        check(well_escaped(parts[4], unreserved, false));
        free(filled);
        release_mail_fields(&fields);
    }
    if (address) {
        // The text before the first placeholder stands unchanged at the start,
        // but for its scheme, which goes on in lower case, and it reaches past
        // the host.
        size_t prefix = line.size();
        for (const char *p : placeholders) {
            size_t at = line.find(p);
            if (at < prefix) prefix = at;
        }
        std::string expected = line;
        size_t scheme = expected.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        for (; scheme < expected.size() && expected[scheme] != ':'; scheme++)
            expected[scheme] =
                static_cast<char>(tolower(static_cast<unsigned char>(expected[scheme])));
        check(strncmp(address, expected.c_str(), prefix) == 0);
        size_t scheme_end = line.find("://");
        check(scheme_end != std::string::npos);
        size_t host_end = std::min(line.find_first_of("/?#", scheme_end + 3), line.size());
        check(host_end <= prefix);
    }
    free(address);
    free(link);
    return 0;
}
