// What a template line must be for the handler to open what it makes: the
// template alone decides what kind of thing opens and on which host, never the
// link that fills it.
#pragma once

#include <cstddef>

enum template_verdict {
    template_usable,         // an http:// or https:// address with its own host
    template_not_web,        // it does not begin with http:// or https:// and its own host
    template_control,        // it holds a control character
    template_no_placeholder, // it has neither %RECI% nor %URL%, so no recipient goes in
};

// The length of the character at s, the first byte of a character or of a
// byte that belongs to none: 1 to 4 bytes for a valid UTF-8 sequence, 1 for a
// byte that is not part of one. Sets *control when it is a control that no
// address or terminal line may carry: a C0 byte, DEL, a C1 control (U+0080 to
// U+009F, or a byte 0x80 to 0x9F outside valid UTF-8) or a bidirectional
// control (U+202A to U+202E, U+2066 to U+2069). Never reads past a NUL.
size_t next_character(const char *s, bool *control);

// Judges a template line (after an optional UTF-8 byte-order mark): the
// controls first, then the web address and its host, then a placeholder. For
// template_control, *control_at (when not null) is set to the offset of the
// first control in line.
template_verdict check_template(const char *line, size_t *control_at);
