"""The preview tool against the handler: for the same link and template it must
print exactly what the handler launches, or say why nothing would be.

BQW_HANDLER and BQW_PREVIEW name the two Linux executables.
"""

import os
import re
import unittest

import expected
import test_linux
from harness import require, run_native, run_preview

HANDLER = os.environ.get("BQW_HANDLER", "")
PREVIEW = os.environ.get("BQW_PREVIEW", "")

# The failures' sentences, as patterns, each with its way out.
CHOOSE = rb" Run brindlequillworth-settings to choose your web mail\.\n"
IN_LINK_TXT = rb" in .*/app/link\.txt"
NOT_WEB = rb"The chosen web mail address" + IN_LINK_TXT + rb" does not begin with http:// or https:// and a host " \
    rb"name\." + CHOOSE
NO_RECIPIENT = rb"The chosen web mail address" + IN_LINK_TXT + rb" has no place for the recipient: neither %RECI% " \
    rb"nor %URL%\." + CHOOSE
EMPTY = rb"No web mail is chosen yet: .*/app/link\.txt is empty\." + CHOOSE
NO_LINK = b"There is no mail link to open. A mail link looks like mailto:someone@example.com.\n"


def control(escaped, at):
    return rb"The chosen web mail address" + IN_LINK_TXT + rb" holds a control character, " + re.escape(escaped) + \
        rb", at byte %d\." % at + CHOOSE


# Why nothing is launched, for every case of the handler's table that launches
# nothing although the link is usable.
REASONS = {
    "no link.txt": rb"No web mail is chosen yet: .*/app/link\.txt is missing\." + CHOOSE,
    "empty link.txt": EMPTY,
    "no %RECI%": NO_RECIPIENT,
    "only the first line counts": EMPTY,
    "a line that is only the mark": EMPTY,
    "a placeholder past 299 bytes": NO_RECIPIENT,
    "an escape sequence": control(b"\\x1b", 17),
    "a lone C1 byte": control(b"\\x9b", 11),
    "a C1 control in UTF-8": control(b"\\xc2\\x9d", 11),
    "a bidirectional control": control(b"\\xe2\\x80\\xae", 11),
    "a tab": control(b"\\x09", 11),
}
for _name, _args, _template, _code, _address in expected.TEMPLATE_RULE:
    if _code == 2:
        REASONS.setdefault(_name, NOT_WEB)

H = expected.H
RECI = expected.RECI


class PreviewMatchesHandler(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require([name for name, path in (("the handler (BQW_HANDLER)", HANDLER),
                                         ("the preview tool (BQW_PREVIEW)", PREVIEW)) if not path],
                "preview tests")

    def test_prints_what_the_handler_launches(self):
        cases = [(name, args, template) for name, args, template, _, _ in test_linux.CASES]
        cases += [(name, args, template + b"\n") for name, args, template, _ in expected.CASES]
        cases.append(("32,000 bytes", [expected.long_link(32000).decode()], expected.GMAIL))
        for name, args, template in cases:
            with self.subTest(name):
                code, launches, _ = run_native(HANDLER, args, template)
                got = run_preview(PREVIEW, args, template)
                if launches:
                    self.assertEqual(len(launches), 1)
                    self.assertEqual(got, (0, launches[0][1] + b"\n", b""))
                elif code == 1:
                    self.assertEqual(got, (1, b"", NO_LINK))
                else:
                    self.assertIn(name, REASONS, "a new case needs its reason")
                    self.assertEqual(got[:2], (2, b""))
                    self.assertRegex(got[2], b"^" + REASONS[name] + b"$")


class PreviewOptions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require([] if PREVIEW else ["the preview tool (BQW_PREVIEW)"], "preview tests")

    def test_options(self):
        other = {"other.txt": b"https://x/%RECI%\r\n"}
        # (name, arguments, files in the working folder, exit code, output, error pattern)
        cases = [
            ("--template, relative to the working folder", ["--template", "other.txt", "mailto:ann"],
             other, 0, b"https://x/ann\n", b""),
            ("--template=FILE", ["--template=other.txt", "mailto:ann"], other, 0,
             b"https://x/ann\n", b""),
            ("missing template", ["--template", "none.txt", "mailto:ann"], {}, 2, b"",
             rb"No web mail is chosen yet: none\.txt is missing\." + CHOOSE),
            ("a folder as template", ["--template", ".", "mailto:ann"], {}, 2, b"",
             rb"\. cannot be read\." + CHOOSE),
            ("no link: the test link", ["--template", "other.txt"], other, 0,
             b"https://x/someone@example.com\n", b""),
            ("-- ends the options", ["--", "--fields"], {}, 0, H + b"s\n", b""),
            ("options stop at the link", ["mailto:ann", "--fields"], {}, 0,
             H + b"ann%20--fields\n", b""),
            ("a lone '-' is a link", ["-"], {}, 1, b"", re.escape(NO_LINK)),
            ("unknown option", ["-x", "mailto:ann"], {}, 3, b"", rb"unknown option -x\n.*"),
            ("--template without FILE", ["--template"], {}, 3, b"", rb"--template needs a FILE\n.*"),
        ]
        for name, args, files, code, out, err in cases:
            with self.subTest(name):
                got_code, got_out, got_err = run_preview(PREVIEW, args, RECI, files)
                self.assertEqual((got_code, got_out), (code, out))
                self.assertRegex(got_err, re.compile(b"^" + err + b"$", re.S))

    def test_help(self):
        code, out, err = run_preview(PREVIEW, ["--help", "mailto:ann"], RECI)
        self.assertEqual((code, err), (0, b""))
        self.assertTrue(out.startswith(b"usage: brindlequillworth-preview [--template FILE]"))
        self.assertIn(b"Exit status: 0", out)

    def test_fields(self):
        link = 'mailto:ann@example.com?TO=bob@x&subject=Caf\u00e9 "1"%0A&cc=c\\d'
        code, out, err = run_preview(PREVIEW, ["--fields", link], expected.GMAIL)
        self.assertEqual((code, err), (0, b""))
        self.assertEqual(out.decode().splitlines(), [
            'recipient  %RECI%  "ann@example.com" + to "bob@x" -> ann@example.com,bob@x',
            'subject    %SUBJ%  "Caf\u00e9 \\"1\\"%0A" -> Caf%c3%a9+%221%22%0A',
            'body       %BODY%  "" -> ',
            'cc         %CC%    "c\\\\d" -> c%5cd',
            'bcc        %BCC%   "" -> ',
            'link       %URL%   "mailto:ann@example.com?TO=bob@x&subject=Caf\u00e9 \\"1\\"%0A&cc=c'
            '\\\\d" -> mailto%3aann%40example.com%3fTO%3dbob%40x%26subject%3dCaf%c3%a9%20%221%22'
            '%250A%26cc%3dc%5cd',
            "https://mail.google.com/mail/?view=cm&fs=1&to=ann@example.com,bob@x&su=Caf%c3%a9+%22"
            "1%22%0A&body=&cc=c%5cd&bcc=",
        ])

    def test_fields_escape_control_bytes_and_keep_the_reason(self):
        code, out, err = run_preview(PREVIEW, ["--fields", "mailto:a\tb\x7f?subject=x\ny"],
                                     H + b"\n")
        self.assertRegex(err, b"^" + NO_RECIPIENT + b"$")
        self.assertEqual(code, 2)
        self.assertIn(b'recipient  %RECI%  "a\\x09b\\x7f" -> a%09b%7f\n', out)
        self.assertIn(b'subject    %SUBJ%  "x\\x0ay" -> x%0ay\n', out)

    def test_fields_escape_what_a_template_may_not_hold(self):
        # Terminal and bidirectional controls, whether UTF-8 or lone bytes, are
        # escaped; letters outside ASCII stay as they are.
        link = (b"mailto:a\xc2\x9bb?subject=\x9b\x9d\xe2\x80\xae\xe2\x81\xa6"
                b"&body=\xc4\x81\xe2\x82\xac\xc2\xa0")
        code, out, err = run_preview(PREVIEW, ["--fields", link], RECI)
        self.assertEqual((code, err), (0, b""))
        self.assertIn(b'recipient  %RECI%  "a\\xc2\\x9bb" -> ', out)
        self.assertIn(b'subject    %SUBJ%  "\\x9b\\x9d\\xe2\\x80\\xae\\xe2\\x81\\xa6" -> ', out)
        self.assertIn(b'body       %BODY%  "\xc4\x81\xe2\x82\xac\xc2\xa0" -> ', out)
        for raw in (b"\x9b", b"\x9d", b"\xe2\x80\xae", b"\xe2\x81\xa6"):
            self.assertNotIn(raw, out)


if __name__ == "__main__":
    unittest.main()
