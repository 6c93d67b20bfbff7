"""The Linux handler as a real process: exit codes and exactly what it opens.

BQW_HANDLER names the executable. With BQW_VALGRIND=1 every case also runs
under valgrind's memcheck and must show no error and no leak. BQW_FAILMALLOC
names a preloadable library that fails one chosen allocation, and
BQW_FAILMALLOC_HANDLER the dynamic build of the handler that it can reach.
"""

import os
import shutil
import subprocess
import tempfile
import unittest

import expected
from expected import H, RECI
from harness import require, run_native

HANDLER = os.environ.get("BQW_HANDLER", "")
VALGRIND = os.environ.get("BQW_VALGRIND") == "1"
FAILMALLOC = os.environ.get("BQW_FAILMALLOC", "")
# A preloaded library reaches malloc in a dynamic program only.
FAILMALLOC_HANDLER = os.environ.get("BQW_FAILMALLOC_HANDLER", "")

TEST_RECIPIENT = b"someone@example.com"

# (name, arguments, template bytes or None for no link.txt, exit code, address or None)
CASES = [
    ("no arguments use the test link", [], RECI, 0, H + TEST_RECIPIENT),
    ("five characters", ["abcde"], RECI, 1, None),
    ("six counted, but no room for a recipient", ["ab", "cde"], RECI, 1, None),
    ("empty arguments count their gaps", ["", "", "", "", "", "x"], RECI, 1, None),
    ("a '?' inside the scheme", ["mail?to:ann"], RECI, 1, None),
    ("scheme only", ["mailto:"], RECI, 0, H),
    ("joined arguments", ["mailto:ann?subject=Hello", "World"], RECI, 0, H + b"ann"),
    ("empty leading argument", ["", "mailto:ann"], RECI, 0, H + b"ann"),
    ("empty middle argument keeps two spaces", ["mailto:ann", "", "x"], RECI, 0,
     H + b"ann%20%20x"),
    ("no query", ["mailto:ann"], RECI, 0, H + b"ann"),
    ("empty recipient with a query", ["mailto:?x=1"], RECI, 0, H),
    ("every %RECI% replaced", ["mailto:ann"], H + b"%RECI%/%RECI%", 0, H + b"ann/ann"),
    ("CR LF cut off", ["mailto:ann"], RECI[:-1] + b"\r\n", 0, H + b"ann"),
    ("text after a CR cut off", ["mailto:ann"], RECI[:-1] + b"\rtail\n", 0, H + b"ann"),
    ("text after a NUL cut off", ["mailto:ann"], RECI[:-1] + b"\0tail\n", 0, H + b"ann"),
    ("only 299 bytes of the line count", ["mailto:ann"], RECI[:-1] + b"x" * 400, 0,
     H + b"ann" + b"x" * 283),
    ("plus-address", ["mailto:ann+news@example.com"], RECI, 0, H + b"ann%2bnews@example.com"),
    ("parameter injection", ["mailto:x&su=hi"], RECI, 0, H + b"x%26su=hi"),
    ("UNC path", ["mailto:\\\\host\\share"], RECI, 0, H + b"%5c%5chost%5cshare"),
    ("non-ASCII recipient", ["mailto:j\u00f6rg@x.de"], RECI, 0, H + b"j%c3%b6rg@x.de"),
    ("spaces stay in one argument", ["mailto:ann"], RECI[:-1] + b" \"x\" y", 0,
     H + b"ann \"x\" y"),
    ("a placeholder past 299 bytes", ["mailto:ann"], H + b"x" * 285 + b"%RECI%", 2, None),
    # Openers such as xdg-open match schemes in lower case only.
    ("an upper-case scheme goes on in lower case", ["mailto:ann"], b"HTTPS://H/%RECI%", 0,
     b"https://H/ann"),
] + expected.TEMPLATE_RULE + expected.LINK_RULE + expected.EXIT_CODES


def expected_launches(address):
    return [] if address is None else [(1, address)]


class HandlerProcess(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = [] if HANDLER else ["the handler (BQW_HANDLER)"]
        if VALGRIND and not shutil.which("valgrind"):
            missing.append("valgrind")
        require(missing, "handler tests")

    def run_case(self, args, template, **kw):
        self.notices = []
        code, launches, log = run_native(HANDLER, args, template, valgrind=VALGRIND,
                                         notices=self.notices, **kw)
        if VALGRIND:
            self.assertNotEqual(code, 97, log)
            self.assertEqual(log.strip(), "", log)
        return code, launches

    def test_cases(self):
        for name, args, template, code, address in CASES:
            with self.subTest(name):
                got_code, launches = self.run_case(args, template)
                self.assertEqual(got_code, code)
                self.assertEqual(launches, expected_launches(address))
                # One notification for a usable link that opened nothing.
                self.assertEqual(len(self.notices), int(code == 2), self.notices)

    def test_a_click_that_opens_nothing_says_why(self):
        # The notification is the handler's own words and the way out: never
        # bytes of the link, since a notification's body is markup. The same
        # line goes to standard error.
        big = "b" * 70000
        choose = " Run brindlequillworth-settings to choose your web mail."
        cases = [
            ("no link.txt", ["mailto:<b>ann</b>"], None,
             "No web mail is chosen yet: {}/link.txt is missing." + choose),
            ("empty", ["mailto:ann"], b"", "No web mail is chosen yet: {}/link.txt is empty." +
             choose),
            ("refused", ["mailto:ann"], b"%RECI%", "The chosen web mail address in "
             "{}/link.txt does not begin with http:// or https:// and a host name." + choose),
            ("a control", ["mailto:ann"], RECI[:-1] + b"\t", "The chosen web mail address in "
             "{}/link.txt holds a control character, \\x09, at byte %d." % len(RECI) + choose),
            ("no placeholder", ["mailto:ann"], H + b"\n", "The chosen web mail address in "
             "{}/link.txt has no place for the recipient: neither %RECI% nor %URL%." + choose),
            # Two arguments of 70,000 bytes make an address past the 128 KiB
            # that one argument of xdg-open may hold.
            ("too long", ["mailto:ann?body=" + big, big], RECI[:-1] + b"?b=%BODY%\n",
             "The mail link makes an address of %d bytes, too long to hand to your browser. "
             "Copy the link and write the mail in your web mail instead." %
             len(H + b"ann?b=" + (big + "+" + big).encode())),
            # No opener on PATH at all.
            ("no xdg-open", ["mailto:ann"], RECI, "Your browser could not be started. Make sure a "
             "web browser is installed and chosen as the default for web pages."),
        ]
        for name, args, template, sentence in cases:
            if VALGRIND and name in ("too long", "no xdg-open"):
                continue  # valgrind itself dies when the opener's execve fails
            with self.subTest(name):
                err = []
                code, launches = self.run_case(args, template, err=err,
                                               no_opener=name == "no xdg-open")
                self.assertEqual((code, launches), (2, []))
                self.assertEqual(len(self.notices), 1, self.notices)
                self.assertEqual(self.notices[0][:3], ["--app-name=Brindlequillworth",
                                                       "--icon=mail-unread",
                                                       "The mail link could not be opened"])
                app = err[0][1]
                self.assertEqual(self.notices[0][3:], [sentence.format(app.replace("&", "&amp;"))])
                self.assertEqual(err[0][0], ("brindlequillworth: " + sentence.format(app) +
                                             "\n").encode())

    def test_no_usable_link_says_so_on_standard_error(self):
        for args in (["abcde"], ["mailto?x"], [""]):
            with self.subTest(args):
                err = []
                code, launches = self.run_case(args, RECI, err=err)
                self.assertEqual((code, launches, self.notices), (1, [], []))
                self.assertEqual(err[0][0], b"brindlequillworth: There is no mail link to open. "
                                 b"A mail link looks like mailto:someone@example.com.\n")

    def test_complete_handler(self):
        for name, args, template, address in expected.CASES:
            with self.subTest(name):
                code, launches = self.run_case(args, template + b"\n")
                self.assertEqual((code, launches), (0, [(1, address)]))
                # Whatever the link holds, the address holds only what an
                # address may.
                self.assertTrue(expected.is_address(launches[0][1]), launches[0][1])

    def test_link_of_32000_bytes(self):
        link = expected.long_link(32000)
        code, launches = self.run_case([link.decode()], expected.GMAIL + b"\r\n")
        self.assertEqual(code, 0)
        self.assertEqual(launches, [(1, expected.gmail_address(link))])

    def test_does_not_wait_for_the_browser(self):
        # The opener blocks until the handler has returned.
        code, launches = self.run_case(["mailto:ann"], RECI, gate=True)
        self.assertEqual(code, 0)
        self.assertEqual(launches, [(1, H + b"ann")])

    def test_folder_length_limit(self):
        # The executable's path and "link.txt" after its folder must fit 250
        # bytes; beyond that nothing is launched and nothing overruns.
        name = os.path.basename(HANDLER)
        for extra, address in [(0, H + b"ann"), (1, None), (200, None)]:
            with self.subTest(extra=extra):
                root_len = len(tempfile.gettempdir()) + len("/bqw-XXXXXXXX/")
                fill = 250 - 2 - len(name) - root_len + extra  # path and terminator: 250
                parts = [fill // 2, fill - fill // 2 - 1]
                app = "/".join("d" * n for n in parts)
                code, launches = self.run_case(["mailto:ann"], RECI, app_dir_name=app)
                self.assertEqual(code, 0 if address else 2)
                self.assertEqual(launches, expected_launches(address))

    def test_the_users_own_link_txt_comes_first_and_is_never_passed_over(self):
        # Beside the handler: the installation's Gmail. In the config folder:
        # what the user chose, or a broken file, which is told with its path.
        config = tempfile.mkdtemp(prefix="bqw-config-")
        self.addCleanup(shutil.rmtree, config, True)
        own = os.path.join(config, "brindlequillworth", "link.txt")
        choose = " Run brindlequillworth-settings to choose your web mail."

        def place(data=None, folder=False, link_to=None):
            shutil.rmtree(os.path.join(config, "brindlequillworth"), True)
            os.makedirs(os.path.dirname(own))
            if folder:
                os.makedirs(own)
            elif link_to:
                os.symlink(link_to, own)
            elif data is not None:
                with open(own, "wb") as f:
                    f.write(data)

        # (name, how the user's file is, address or the sentence told)
        cases = [
            ("none", {}, H + b"ann"),
            ("the user's choice", {"data": H + b"own/%RECI%\n"}, H + b"own/ann"),
            ("empty", {"data": b""}, "No web mail is chosen yet: %s is empty." % own + choose),
            ("refused", {"data": b"%RECI%\n"}, "The chosen web mail address in %s does not begin "
             "with http:// or https:// and a host name." % own + choose),
            ("a folder", {"folder": True}, "%s cannot be read." % own + choose),
            ("a link to nothing", {"link_to": os.path.join(config, "gone")},
             "No web mail is chosen yet: %s is missing." % own + choose),
        ]
        for name, how, outcome in cases:
            with self.subTest(name):
                place(**how)
                err = []
                code, launches = self.run_case(["mailto:ann"], RECI, err=err,
                                               env_extra={"XDG_CONFIG_HOME": config})
                if isinstance(outcome, bytes):
                    self.assertEqual((code, launches), (0, [(1, outcome)]))
                else:
                    self.assertEqual((code, launches), (2, []))
                    self.assertEqual(err[0][0].decode(), "brindlequillworth: %s\n" % outcome)
        # A relative XDG_CONFIG_HOME is ignored: HOME's .config counts.
        home = os.path.join(config, "home")
        os.makedirs(os.path.join(home, ".config", "brindlequillworth"))
        with open(os.path.join(home, ".config", "brindlequillworth", "link.txt"), "wb") as f:
            f.write(H + b"home/%RECI%\n")
        place(H + b"relative/%RECI%\n")
        code, launches = self.run_case(["mailto:ann"], RECI, env_extra={
            "XDG_CONFIG_HOME": os.path.relpath(config), "HOME": home})
        self.assertEqual((code, launches), (0, [(1, H + b"home/ann")]))
        # A user's path that does not fit is named, cut, and nothing opens.
        deep = os.path.join(config, *["d" * 60] * 4)
        os.makedirs(os.path.join(deep, "brindlequillworth"))
        with open(os.path.join(deep, "brindlequillworth", "link.txt"), "wb") as f:
            f.write(RECI)
        err = []
        code, launches = self.run_case(["mailto:ann"], RECI, err=err,
                                       env_extra={"XDG_CONFIG_HOME": deep})
        self.assertEqual((code, launches), (2, []))
        told = err[0][0].decode()
        self.assertTrue(told.startswith("brindlequillworth: Your own link.txt cannot be used: "
                                        "its path, %s" % config), told)
        self.assertIn("..., is too long. Set XDG_CONFIG_HOME", told)

    def test_no_opener_to_start(self):
        # Without xdg-open on PATH nothing can be handed on: a failure, not 0.
        # (Not under valgrind, which is itself found on PATH.)
        empty = tempfile.mkdtemp(prefix="bqw-path-")
        try:
            code, launches, _ = run_native(HANDLER, ["mailto:ann"], RECI, env_extra={"PATH": empty})
        finally:
            os.rmdir(empty)
        self.assertEqual((code, launches), (2, []))


# The allocation-failure library is preloaded into the plain build only:
# valgrind and the sanitizers bring allocators of their own.
@unittest.skipUnless(FAILMALLOC_HANDLER and FAILMALLOC and not VALGRIND,
                     "allocation failures are not tried under valgrind or the sanitizers")
class AllocationFailure(unittest.TestCase):
    TEMPLATE = b"https://mail.example.com/?to=%RECI%&su=%SUBJ%&body=%BODY%&u=%URL%\n"
    ARGS = ["mailto:ann@example.com?subject=Hi&body=Hello there"]
    FULL = b"https://mail.example.com/?to=ann@example.com&su=Hi&body=Hello+there&u="
    URL = b"mailto%3aann%40example.com%3fsubject%3dHi%26body%3dHello%20there"
    # A value whose memory could not be had is left empty.
    ACCEPTED = [[], [(1, FULL + URL)], [(1, FULL)],
                [(1, FULL.replace(b"su=Hi", b"su=") + URL)],
                [(1, FULL.replace(b"Hello+there", b"") + URL)]]

    def test_every_allocation_failing_in_turn(self):
        env = {"LD_PRELOAD": FAILMALLOC, "BQW_FAIL_AT": "0"}
        code, launches, _ = run_native(FAILMALLOC_HANDLER, self.ARGS, self.TEMPLATE, env_extra=env)
        self.assertEqual((code, launches), (0, [(1, self.FULL + self.URL)]))
        failed_nothing = 0
        outcomes = set()
        for n in range(1, 200):
            env["BQW_FAIL_AT"] = str(n)
            with self.subTest(fail_at=n):
                code, launches, _ = run_native(FAILMALLOC_HANDLER, self.ARGS, self.TEMPLATE,
                                               env_extra=env)
                self.assertIn(launches, self.ACCEPTED)
                # No crash, no signal; out of memory is a failure, not success.
                self.assertEqual(code, 2 if launches == [] else 0)
                outcomes.add(self.ACCEPTED.index(launches))
                if launches == self.ACCEPTED[1]:
                    failed_nothing += 1
                    if failed_nothing >= 5:
                        break  # past the run's last allocation
        # The library did reach the handler's allocations: failures changed
        # what was launched, down to nothing at all.
        self.assertIn(0, outcomes)
        self.assertTrue(outcomes - {0, 1}, outcomes)


if __name__ == "__main__":
    unittest.main()
