"""Reference encoders and the end-to-end cases for the complete handler, shared
by the Linux and the Wine suites."""

import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))

# The project's one version, as CMake's project() states it.
with open(os.path.join(HERE, "..", "..", "CMakeLists.txt")) as _f:
    VERSION = re.search(r"project\(brindlequillworth VERSION ([0-9.]+)", _f.read()).group(1)

HEX = b"0123456789abcdefABCDEF"
# RFC 3986, section 2: the bytes that an address may hold as they are; every
# other byte is written as '%' and two hex digits.
UNRESERVED = set(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~")
RESERVED = set(b":/?#[]@") | set(b"!$&'()*+,;=")
# A recipient keeps what an address may hold, but for the bytes that would
# end its field or change it in a query: '#', '&' and '+'.
UNSAFE = (set(range(256)) - UNRESERVED - RESERVED - {0x25}) | set(b"#&+")


def is_address(b):
    """Whether b holds only what RFC 3986 lets an address hold: unreserved
    and reserved bytes, and '%' with two hex digits."""
    i = 0
    while i < len(b):
        if b[i] == 0x25:
            if not (i + 2 < len(b) + 0 and b[i + 1] in HEX and b[i + 2] in HEX):
                return False
            i += 3
        elif b[i] in UNRESERVED or b[i] in RESERVED:
            i += 1
        else:
            return False
    return True


def _triplet(b, i):
    return b[i] == 0x25 and i + 2 < len(b) + 0 and b[i + 1] in HEX and b[i + 2] in HEX


def url_encode(b):
    out, i = bytearray(), 0
    while i < len(b):
        c = b[i]
        if c in UNRESERVED:
            out.append(c)
        elif c == 0x20:
            out += b"+"
        elif i + 2 < len(b) + 0 and _triplet(b, i):
            out += b[i:i + 3]
            i += 3
            continue
        else:
            out += b"%%%02x" % c
        i += 1
    return bytes(out)


def escape_recipient(b):
    out = bytearray()
    for i, c in enumerate(b):
        if c == 0x25 and i + 2 < len(b) and b[i + 1] in HEX and b[i + 2] in HEX:
            out.append(c)
        elif c == 0x25 or c in UNSAFE:
            out += b"%%%02x" % c
        else:
            out.append(c)
    return bytes(out)


def escape_component(b):
    return b"".join(bytes([c]) if c in UNRESERVED else b"%%%02x" % c for c in b)


def field(query, name):
    m = re.search(rb"[?&]" + name + rb"=([^&]*)", query, re.IGNORECASE)
    return m.group(1) if m else b""


GMAIL = b"https://mail.google.com/mail/?view=cm&fs=1&to=%RECI%&su=%SUBJ%&body=%BODY%&cc=%CC%&bcc=%BCC%"
PROTON = b"https://mail.proton.me/inbox/#mailto=%URL%"
FASTMAIL = b"https://www.fastmail.com/action/compose/?mailto=%URL%"


def gmail_address(link):
    q = link.find(b"?")
    q = len(link) if q < 0 else q
    query = link[q:]
    to_part, to = link[7:q], field(query, b"to")
    recipient = to_part + b"," + to if to_part and to else to_part + to
    values = [url_encode(field(query, n)) for n in (b"subject", b"body", b"cc", b"bcc")]
    return (b"https://mail.google.com/mail/?view=cm&fs=1&to=" + escape_recipient(recipient) +
            b"&su=" + values[0] + b"&body=" + values[1] + b"&cc=" + values[2] + b"&bcc=" +
            values[3])


def long_link(size):
    """A link of exactly size bytes that carries every field, the body last."""
    head = ("mailto:ann+list@example.com?to=bob@example.com&subject=Quarterly%20report"
            "&cc=carol@example.com&bcc=dave@example.com&body=").encode()
    words = "Caf\u00e9 cr\u00e8me, 50% off & more?\n".encode()
    body = (words * (size // len(words) + 1))[:size - len(head)]
    # Keep the body free of '&' so that it stays one field, and end it on a
    # character boundary (padding with ASCII to the exact size).
    body = body.replace(b"&", b"+").decode("utf-8", "ignore").encode()
    return head + body + b"x" * (size - len(head) - len(body))


def link_for_address(size):
    """The longest link from long_link whose Gmail address is at most size
    bytes long."""
    low, high = 200, size
    while low < high:
        middle = (low + high + 1) // 2
        if len(gmail_address(long_link(middle))) <= size:
            low = middle
        else:
            high = middle - 1
    return long_link(low)


# The handler's built-in test link, from the file it is built from.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app",
                       "test_link.txt"), "rb") as _f:
    TEST_LINK = _f.read().rstrip(b"\n")

BOM = b"\xef\xbb\xbf"
H = b"https://h/"
RECI = H + b"%RECI%\n"

# The tables below are (name, arguments, template bytes or None for no
# link.txt, exit code, address or None), the same for the Linux and the
# Windows handler.

# Only the template decides what opens: an http:// or https:// address with a
# host of its own, and no control character anywhere in the line.
TEMPLATE_RULE = [
    ("an https template opens", ["mailto:ann"], b"https://h/?to=%RECI%", 0, b"https://h/?to=ann"),
    ("http after a byte-order mark", ["mailto:ann"], BOM + b"http://h/%RECI%", 0,
     b"http://h/ann"),
    ("a placeholder first", ["mailto:C:/x.bat"], b"%RECI%", 2, None),
    ("a quoted placeholder", ["mailto:C:/x.bat"], b'"%RECI%"', 2, None),
    ("a space, then a placeholder", ["mailto:/tmp/x.sh"], b" %RECI%", 2, None),
    ("a mark, then a placeholder", ["mailto:abcd"], BOM + b"%RECI%", 2, None),
    ("placeholder first, empty recipient", ["mailto:"], b"%RECI%", 2, None),
    ("a whole-link template must begin with an address", ["mailto:ann"], b"%URL%", 2, None),
    ("file: and the link", ["mailto:/etc/passwd"], b"file:%RECI%", 2, None),
    ("file:/// and the link", ["mailto:C:/x.bat"], b"file:///%RECI%", 2, None),
    ("javascript:", ["mailto:ann"], b"javascript:alert(1)//%RECI%", 2, None),
    ("smb://", ["mailto:evil/share"], b"smb://%RECI%", 2, None),
    ("ftp://", ["mailto:x"], b"ftp://evil/%RECI%", 2, None),
    ("mailto: would start the handler again", ["mailto:ann"], b"mailto:%RECI%", 2, None),
    ("the link names the host", ["mailto:evil.example"], b"https://%RECI%/", 2, None),
    ("no host", ["mailto:ann"], b"https:///%RECI%", 2, None),
    ("no scheme", ["mailto:ann"], b"www.example.com/?to=%RECI%", 2, None),
    ("an escape sequence", ["mailto:ann"], b"https://h/%RECI%\x1b[2J", 2, None),
    ("a lone C1 byte", ["mailto:ann"], b"https://h/\x9b%RECI%", 2, None),
    ("a C1 control in UTF-8", ["mailto:ann"], b"https://h/\xc2\x9d%RECI%", 2, None),
    ("a bidirectional control", ["mailto:ann"], b"https://h/\xe2\x80\xae%RECI%", 2, None),
    ("a tab", ["mailto:ann"], b"https://h/\t%RECI%", 2, None),
]

# What counts as a link: the recipient starts seven bytes in, unless the link
# is a bare address.
LINK_RULE = [
    ("a bare address", ["ann@example.com"], RECI, 0, H + b"ann@example.com"),
    ("a bare address with a query", ["ann@example.com?subject=Hi"],
     H + b"%RECI%?s=%SUBJ%&u=%URL%", 0,
     H + b"ann@example.com?s=Hi&u=mailto%3aann%40example.com%3fsubject%3dHi"),
    ("scheme in capitals", ["MAILTO:ann"], RECI, 0, H + b"ann"),
    ("seven bytes skipped whatever they are", ["abcdefgann"], RECI, 0, H + b"ann"),
    ("a ':' before the '@' keeps the offset", ["x:ann@example.com"], RECI, 0,
     H + b"xample.com"),
    ("too short for a link", ["a@b.c"], RECI, 1, None),
]

# 0: an address was handed on; 1: no usable link; 2: a usable link opened
# nothing.
EXIT_CODES = [
    ("no link.txt", ["mailto:ann"], None, 2, None),
    ("empty link.txt", ["mailto:ann"], b"", 2, None),
    ("only the first line counts", ["mailto:ann"], b"\n" + RECI, 2, None),
    ("a line that is only the mark", ["mailto:ann"], BOM + b"\n", 2, None),
    ("no %RECI%", ["mailto:ann"], H + b"to\n", 2, None),
    ("no usable link, whatever link.txt holds", ["ab", "cde"], None, 1, None),
]

# (name, arguments, template, address): the complete handler, end to end.
CASES = [
    ("test link with the Gmail template", [], GMAIL,
     b"https://mail.google.com/mail/?view=cm&fs=1&to=someone@example.com&su=Hello&body=Thank+you"
     b"+for+using+Brindlequillworth.++This+is+a+testing+message+that+is+shown+when+you+run+the+"
     b"mailto+handler+application+directly.&cc=&bcc="),
    ("non-ASCII subject", ["mailto:j\u00f6rg@x.de?subject=Gr\u00fc\u00dfe aus K\u00f6ln&body=\u20ac5"],
     GMAIL, b"https://mail.google.com/mail/?view=cm&fs=1&to=j%c3%b6rg@x.de&su=Gr%c3%bc%c3%9fe+aus"
     b"+K%c3%b6ln&body=%e2%82%ac5&cc=&bcc="),
    ("to field only", ["mailto:?to=ann@example.com&subject=Hi"], GMAIL,
     b"https://mail.google.com/mail/?view=cm&fs=1&to=ann@example.com&su=Hi&body=&cc=&bcc="),
    ("to-part and to field", ["mailto:ann@example.com?TO=bob@example.com"], GMAIL,
     b"https://mail.google.com/mail/?view=cm&fs=1&to=ann@example.com,bob@example.com&su=&body="
     b"&cc=&bcc="),
    ("whole link for Proton Mail", ["mailto:ann@example.com?subject=Hi there&body=50%25 off"],
     PROTON, b"https://mail.proton.me/inbox/#mailto=mailto%3aann%40example.com%3fsubject%3dHi%20"
     b"there%26body%3d50%2525%20off"),
    ("whole link for Fastmail", ["mailto:a+b@x.org"], FASTMAIL,
     b"https://www.fastmail.com/action/compose/?mailto=mailto%3aa%2bb%40x.org"),
]
