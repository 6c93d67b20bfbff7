"""The Windows handler under Wine: it really launches through ShellExecuteA.

BQW_WINDOWS_EXE names brindlequillworth.exe and BQW_WINEPREFIX the private
prefix to use. Without wine or the executable the suite is skipped, except in
CI (CI=true), where that is a failure.
"""

import contextlib
import os
import re
import shutil
import subprocess
import threading
import time
import unittest

import expected
from harness import BOM, Wine, Workspace, read_launches, require, wait_for

EXE = os.environ.get("BQW_WINDOWS_EXE", "")
PREVIEW = os.path.join(os.path.dirname(EXE), "brindlequillworth-preview.exe") if EXE else ""
SETTINGS = os.path.join(os.path.dirname(EXE), "brindlequillworth-settings.exe") if EXE else ""
WINDOW = (os.path.join(os.path.dirname(EXE), "brindlequillworth-settings-window.exe")
          if EXE else "")
# A Windows program that records how it was started, for registered commands.
RECORDER = (os.path.join(os.path.dirname(os.path.dirname(EXE)), "tests", "windows",
                         "bqw-recorder.exe") if EXE else "")
PREFIX = os.environ.get("BQW_WINEPREFIX", "")
HERE = os.path.dirname(os.path.abspath(__file__))

COMPOSE = b"https://mail.example.com/compose?to=%RECI%\n"


def template_bytes(name):
    with open(os.path.join(HERE, "..", "..", "templates", name + ".txt"), "rb") as f:
        return f.read()
ADDRESS = "https://mail.example.com/compose?to="

missing = []
for program in (EXE, PREVIEW, SETTINGS, WINDOW, RECORDER):
    if not (program and os.path.exists(program)):
        missing.append("the Windows build (%s)" % (program or "BQW_WINDOWS_EXE unset: configure with -DBQW_WINDOWS_EXE=<the windows preset's app/brindlequillworth.exe>"))
if not shutil.which("wine"):
    missing.append("wine")
if not PREFIX:
    missing.append("BQW_WINEPREFIX")


class WineHandler(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require(missing, "Windows tests")
        cls.wine = Wine(PREFIX)

    @classmethod
    def tearDownClass(cls):
        cls.wine.close()

    def run_case(self, args, template, expect, app_dir_name="app", cwd=None, files=()):
        with Workspace(EXE, template, app_dir_name) as ws:
            for name in files:
                open(os.path.join(cwd or ws.root, name), "w").close()
            return self.wine.run(ws, args, 1 if expect else 0, cwd=cwd)

    def test_shared_tables(self):
        # The template rule, the link rule and the exit codes, as on Linux.
        for name, args, template, code, address in (expected.TEMPLATE_RULE + expected.LINK_RULE +
                                                   expected.EXIT_CODES):
            with self.subTest(name):
                got = self.run_case(args, template, address)
                self.assertEqual(got, (code, [(1, address)] if address else []))

    def test_launches(self):
        cases = [
            ("test link", [], COMPOSE, ADDRESS + "someone@example.com"),
            ("recipient", ["mailto:ann@example.com"], COMPOSE, ADDRESS + "ann@example.com"),
            ("non-ASCII link arrives as UTF-8", ["mailto:j\u00f6rg@x.de?subject=\u00fc"], COMPOSE,
             ADDRESS + "j%c3%b6rg@x.de"),
            ("byte-order mark", ["mailto:ann"], BOM + COMPOSE, ADDRESS + "ann"),
            ("joined arguments, no wildcard expansion", ["mailto:ann", "*"], COMPOSE,
             ADDRESS + "ann%20*"),
        ]
        for name, args, template, address in cases:
            with self.subTest(name):
                code, launches = self.run_case(args, template, address, files=["zzz.txt"])
                self.assertEqual(code, 0)
                self.assertEqual(launches, [(1, address.encode())])

    def test_complete_handler(self):
        for name, args, template, address in expected.CASES:
            with self.subTest(name):
                code, launches = self.run_case(args, template + b"\r\n", address)
                self.assertEqual((code, launches), (0, [(1, address)]))
                self.assertTrue(expected.is_address(launches[0][1]), launches[0][1])

    def test_preview_prints_what_the_handler_launches(self):
        cases = [(name, args, template + b"\r\n", 1) for name, args, template, _ in expected.CASES]
        cases += [("no usable link", ["abcde"], COMPOSE, 0),
                  ("no %RECI%", ["mailto:ann"], expected.H + b"\n", 0)]
        for name, args, template, expect in cases:
            with self.subTest(name):
                with Workspace(EXE, template) as ws:
                    shutil.copy2(PREVIEW, ws.app_dir)
                    code, launches = self.wine.run(ws, args, expect)
                    preview = os.path.join(ws.app_dir, os.path.basename(PREVIEW))
                    got = self.wine.run_console(preview, args, ws.root)
                # The console's text mode ends lines with CR LF.
                if launches:
                    self.assertEqual(got, (0, launches[0][1] + b"\r\n", b""))
                elif code == 1:
                    self.assertEqual(got, (1, b"", b"There is no mail link to open. A mail link looks like "
                                                  b"mailto:someone@example.com.\r\n"))
                else:
                    self.assertEqual((code, got[:2]), (2, (2, b"")))
                    self.assertRegex(got[2], rb"^The chosen web mail address in Z:\\.*\\app\\"
                                             rb"link\.txt has no place for the recipient: neither "
                                             rb"%RECI% nor %URL%\. Run brindlequillworth-settings "
                                             rb"to choose your web mail\.\r\n$")

    def test_long_addresses_arrive_whole(self):
        # Up to 900 bytes through ShellExecuteA; longer ones, which Wine's shell
        # would cut, straight to the registered winebrowser.
        for size in (850, 1000, 2500, 8000, 30000):
            with self.subTest(size=size):
                link = expected.link_for_address(size)
                address = expected.gmail_address(link)
                self.assertGreater(len(address), size - 20)
                code, launches = self.run_case([link.decode()], expected.GMAIL + b"\n", True)
                self.assertEqual((code, launches), (0, [(1, address)]))

    def test_no_environment_variable_enters_the_address(self):
        # The shell would put the variables' values in place of %DATABASE_URL%
        # and %acCESS_TOKEN% (from "%DA" kept as an escape, and from the
        # escaped U+00AC): such an address goes to winebrowser instead.
        env = {"DATABASE_URL": "postgres://app:hunter2@db.internal/prod",
               "ACCESS_TOKEN": "s3cret&to=x#"}
        links = ["mailto:x@evil.example?body=%DATABASE_URL!",
                 "mailto:x@evil.example?body=!\u00acCESS_TOKEN!",
                 "mailto:x@evil.example?subject=%DATABASE_URL%&body=" + "b" * 1500]
        for link in links:
            with self.subTest(link[:60]):
                address = expected.gmail_address(link.encode())
                with Workspace(EXE, expected.GMAIL + b"\n") as ws:
                    code, launches = self.wine.run(ws, [link], 1, env=env)
                self.assertEqual((code, launches), (0, [(1, address)]))

    def registered(self, command):
        """Registers command as the https class's open command (None: Wine's
        own, winebrowser) for the cases that follow."""
        key = r"HKLM\Software\Classes\https\shell\open\command"
        if command is None:
            command = r'"C:\windows\system32\winebrowser.exe" "%1"'
        self.assertEqual(self.wine._quiet(["wine", "reg", "add", key, "/ve", "/d", command, "/f"],
                                          timeout=120), 0)

    def test_without_a_usable_command(self):
        # The shell carries at most 900 bytes; past that an address goes
        # straight to the registered browser or nowhere, and nowhere is exit 2.
        # Wine's shell used to crash on 1,000 to 2,000 bytes with the link's
        # own bytes in its registers. An address of up to 900 bytes that the
        # shell cannot open either is tried on the direct route.
        plain = b"https://mail.example.com/?to=%RECI%&body=%BODY%\n"
        spaced = b"https://mail.example.com/?to=%RECI%&body=%BODY%&x=a b\n"
        reasons = [
            ("a missing program", r'"C:\nowhere\browser.exe" "%1"', plain),
            ("no place for the address", r'"C:\windows\system32\winebrowser.exe"', plain),
            ("a space in the address", None, spaced),
        ]
        try:
            for reason, command, template in reasons:
                self.registered(command)
                for size in (850, 950, 1000, 1200, 1500, 2000, 2100):
                    with self.subTest(reason=reason, size=size):
                        head = b"https://mail.example.com/?to=ann&body="
                        tail = b"&x=a%20b" if template is spaced else b""
                        body = "b" * (size - len(head) - len(tail))
                        with Workspace(EXE, template) as ws:
                            opens = size <= 900 and template is spaced
                            code, launches = self.wine.run(ws, ["mailto:ann?body=" + body],
                                                           int(opens))
                        wanted = [(1, head + body.encode() + tail)] if opens else []
                        # Wine's shell starts a command without a place for the
                        # address, without it, and reports success.
                        shell_took = size <= 900 and reason != "a missing program"
                        self.assertEqual((code, launches), (0 if shell_took else 2, wanted))
        finally:
            self.registered(None)

    def test_a_variable_name_never_reaches_the_shell(self):
        # Without a usable command such an address opens nothing: exit 2.
        template = b"https://mail.example.com/?to=%RECI%&body=%BODY%&x=a b\n"
        with Workspace(EXE, template) as ws:
            code, launches = self.wine.run(ws, ["mailto:ann?body=%DATABASE_URL%"], 0,
                                           env={"DATABASE_URL": "x"})
        self.assertEqual((code, launches), (2, []))

    @contextlib.contextmanager
    def stand_ins(self, *names):
        """Copies of the recording program at C:\\<name> and an empty record
        folder for them (its Windows path first), removed afterwards with
        the marks their starts leave."""
        record = PREFIX + "-stand-ins"
        os.makedirs(record, exist_ok=True)
        paths = [os.path.join(PREFIX, "drive_c", name) for name in names]
        for path in paths:
            shutil.copy2(RECORDER, path)
        try:
            yield record, "Z:" + record.replace("/", "\\"), paths
        finally:
            for path in paths:
                for made in (path, path + ".ran"):
                    if os.path.exists(made):
                        os.remove(made)
            shutil.rmtree(record, ignore_errors=True)

    def test_the_users_own_browser(self):
        # The user's choice (UserChoice, read through QueryCurrentDefault) wins
        # over the https class, which stays winebrowser here. Its command is
        # unquoted with a space before ".exe" in the second round: that one
        # must not start C:\Program.exe; the class's winebrowser takes the
        # address instead.
        choice = r"HKCU\Software\Microsoft\Windows\Shell\Associations\UrlAssociations\https\UserChoice"
        progid = r"HKCU\Software\Classes\BqwRecorder"
        link = expected.link_for_address(1500)
        address = expected.gmail_address(link)
        with self.stand_ins("bqw-recorder.exe", "Program.exe") as (record, record_win, paths):
            rounds = [("quoted", '"C:\\bqw-recorder.exe" "%s" "%%1"' % record_win, True),
                      ("unquoted", 'C:\\Program Files\\X\\b.exe "%s" "%%1"' % record_win, False)]
            try:
                self.wine._quiet(["wine", "reg", "add", choice, "/v", "ProgId", "/d",
                                  "BqwRecorder", "/f"], timeout=120)
                for name, command, reaches in rounds:
                    with self.subTest(name):
                        self.wine._quiet(["wine", "reg", "add", progid + r"\shell\open\command",
                                          "/ve", "/d", command, "/f"], timeout=120)
                        for old in os.listdir(record):
                            os.remove(os.path.join(record, old))
                        with Workspace(EXE, expected.GMAIL + b"\n") as ws:
                            code, launches = self.wine.run(ws, [link.decode()], 1 - reaches)
                            if reaches:
                                wait_for(lambda: read_launches(record), 20)
                        wanted = ([], [(1, address)]) if reaches else ([(1, address)], [])
                        self.assertEqual((code, launches, read_launches(record)), (0,) + wanted)
                        self.assertFalse(os.path.exists(paths[1] + ".ran"))
            finally:
                self.wine._quiet(["wine", "reg", "delete", choice, "/f"], timeout=120)
                self.wine._quiet(["wine", "reg", "delete", progid, "/f"], timeout=120)

    def test_an_unquoted_command_never_starts_another_program(self):
        # C:\Program Files\X\b.exe, unquoted, would start C:\Program.exe.
        link = expected.link_for_address(1500)
        with self.stand_ins("Program.exe") as (record, record_win, paths):
            try:
                self.registered('C:\\Program Files\\X\\b.exe "%s" %%1' % record_win)
                with Workspace(EXE, expected.GMAIL + b"\n") as ws:
                    code, launches = self.wine.run(ws, [link.decode()], 0)
            finally:
                self.registered(None)
            self.assertEqual((code, launches, read_launches(record)), (2, [], []))
            self.assertFalse(os.path.exists(paths[0] + ".ran"))

    def test_a_link_never_runs_a_local_file(self):
        # With a template that let the link name the target, the shell ran a
        # batch file. No such template opens anything.
        drive_c = os.path.join(PREFIX, "drive_c")
        marker = os.path.join(drive_c, "bqw-ran.txt")
        with open(os.path.join(drive_c, "bqw-run.bat"), "w") as f:
            f.write("@echo off\r\necho ran> C:\\bqw-ran.txt\r\n")
        # The batch file does run when the shell is asked to open it.
        self.wine._quiet(["wine", "start", "/wait", "C:/bqw-run.bat"], timeout=120)
        self.assertTrue(wait_for(lambda: os.path.exists(marker), 20))
        os.remove(marker)
        links = ["mailto:C:/bqw-run.bat", "mailto:file:///C:/bqw-run.bat",
                 "mailto:C:\\bqw-run.bat", "mailto:https://evil.example/"]
        templates = (b"%RECI%", BOM + b"%RECI%", b"%URL%", b'"%RECI%"', b"file:%RECI%",
                     b"file:///%RECI%", b"https://%RECI%")
        for template in templates:
            for link in links:
                with self.subTest(template=template, link=link):
                    code, launches = self.run_case([link], template, None)
                    self.assertEqual((code, launches), (2, []))
                    self.assertFalse(os.path.exists(marker))

    def test_template_beside_the_executable(self):
        # Started from another folder, which holds a different link.txt.
        with Workspace(EXE, COMPOSE) as ws:
            other = os.path.join(ws.root, "elsewhere")
            os.makedirs(other)
            with open(os.path.join(other, "link.txt"), "wb") as f:
                f.write(b"https://wrong.example.com/?to=%RECI%\n")
            code, launches = self.wine.run(ws, ["mailto:ann"], 1, cwd=other)
        self.assertEqual((code, launches), (0, [(1, (ADDRESS + "ann").encode())]))

    def test_non_ascii_folder(self):
        # Under 250 characters but over 250 bytes in UTF-8: the path would be
        # cut at a character boundary, and the link.txt of a folder above
        # would decide where links go. That opens nothing; a shorter path works.
        for length, opens in ((40, True), (65, False)):
            with self.subTest(length=length):
                folder = "/".join(["\u00e9" * length] * 2)
                with Workspace(EXE, COMPOSE, folder) as ws:
                    above = ws.app_dir
                    while above != ws.root:
                        above = os.path.dirname(above)
                        with open(os.path.join(above, "link.txt"), "wb") as f:
                            f.write(b"https://wrong.example.com/?to=%RECI%\n")
                    code, launches = self.wine.run(ws, ["mailto:ann"], int(opens))
                wanted = [(1, (ADDRESS + "ann").encode())] if opens else []
                self.assertEqual((code, launches), (0 if opens else 2, wanted))

    def test_nothing_launched(self):
        long_folder = "/".join(["d" * 120, "e" * 120])
        cases = [
            ("no usable link", ["abcde"], COMPOSE, 1, "app"),
            ("no room for a recipient", ["ab", "cde"], COMPOSE, 1, "app"),
            ("no template", ["mailto:ann"], None, 2, "app"),
            ("path longer than 250 bytes", ["mailto:ann"], COMPOSE, 2, long_folder),
        ]
        for name, args, template, code, folder in cases:
            with self.subTest(name):
                got_code, launches = self.run_case(args, template, None, app_dir_name=folder)
                self.assertEqual(got_code, code)
                self.assertEqual(launches, [])


class WineSettings(unittest.TestCase):
    """brindlequillworth-settings.exe, the console program, under Wine."""

    MAILTO_CHOICE = (r"HKCU\Software\Microsoft\Windows\Shell\Associations\UrlAssociations"
                     r"\mailto\UserChoice")

    @classmethod
    def setUpClass(cls):
        require(missing, "Windows settings tests")
        cls.wine = Wine(PREFIX)

    @classmethod
    def tearDownClass(cls):
        cls.wine.close()

    def setUp(self):
        self.ws = Workspace(EXE, expected.GMAIL + b"\n")
        shutil.copy2(SETTINGS, self.ws.app_dir)
        self.addCleanup(self.ws.cleanup)

    def settings(self, *args):
        code, out, err = self.wine.run_console(
            os.path.join(self.ws.app_dir, "brindlequillworth-settings.exe"), list(args), self.ws.root)
        # The console's text mode ends lines with CR LF.
        return code, out.replace(b"\r\n", b"\n").decode(), err.replace(b"\r\n", b"\n").decode()

    def link_txt(self):
        with open(os.path.join(self.ws.app_dir, "link.txt"), "rb") as f:
            return f.read()

    def test_choosing_a_service_and_an_account(self):
        code, out, err = self.settings("use", "gmail", "--account", "ann@example.com")
        self.assertEqual((code, out, err), (0, "link.txt: Gmail, account ann@example.com\n", ""))
        self.assertEqual(self.link_txt(), b"https://mail.google.com/mail/u/ann@example.com/?view=cm"
                                          b"&fs=1&to=%RECI%&su=%SUBJ%&body=%BODY%&cc=%CC%&bcc=%BCC%\n")
        code, out, _ = self.settings("use", "outlook")
        self.assertEqual(code, 0)
        code, out, _ = self.settings("list")
        self.assertEqual([r.split()[1] for r in out.splitlines() if r.startswith("*")], ["outlook"])
        code, out, err = self.settings("custom", "file:%RECI%")
        self.assertEqual(code, 2)
        self.assertIn("does not begin with http:// or https://", err)

    def test_a_save_that_fails_leaves_nothing(self):
        # A folder where link.txt stands makes the save's last step fail.
        os.remove(os.path.join(self.ws.app_dir, "link.txt"))
        os.makedirs(os.path.join(self.ws.app_dir, "link.txt"))
        code, out, err = self.settings("use", "yahoo")
        self.assertEqual((code, out), (2, ""))
        self.assertIn("link.txt was not changed", err)
        self.assertEqual(sorted(os.listdir(self.ws.app_dir)),
                         ["brindlequillworth-settings.exe", "brindlequillworth.exe", "link.txt"])

    def test_a_file_held_open_is_not_replaced(self):
        # Windows refuses to replace link.txt while a program holds it open
        # without sharing its deletion: the save tries again for a second,
        # then fails and keeps the old file whole.
        holder = subprocess.Popen(["wine", RECORDER, "--hold",
                                   "Z:" + os.path.join(self.ws.app_dir, "link.txt").replace("/", "\\"),
                                   "8000"], env=self.wine.env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(3)
            code, out, err = self.settings("use", "yahoo")
        finally:
            holder.wait(timeout=60)
        self.assertEqual((code, out), (2, ""))
        self.assertIn("link.txt was not changed: cannot replace", err)
        self.assertEqual(self.link_txt(), expected.GMAIL + b"\n")
        self.assertEqual([n for n in os.listdir(self.ws.app_dir) if n.startswith("link.txt.")],
                         [])

    def reg(self, *args):
        code = self.wine._quiet(["wine", "reg"] + list(args), timeout=120)
        if code == 1:
            # Now and then wine itself ends with code 1 before reg runs.
            code = self.wine._quiet(["wine", "reg"] + list(args), timeout=120)
        self.assertEqual(code, 0, args)

    def test_status_is_true_about_what_a_click_starts(self):
        classes = r"HKCU\Software\Classes"
        ours = classes + r"\Brindlequillworth.mailto"
        other = os.path.join(self.ws.root, "other")
        os.makedirs(other)
        shutil.copy2(EXE, other)
        other_win = self.wine.winepath("-w", os.path.join(other, "brindlequillworth.exe"))
        repair = " Run brindlequillworth-settings repair.\n"
        # (what is done first, exit code, what status says)
        cases = [
            ("nothing chosen", [], 4, "No program is chosen for mail links.\n"),
            ("ours chosen, never registered", [("add", self.MAILTO_CHOICE, "/v", "ProgId", "/d",
                                                "Brindlequillworth.mailto", "/f")], 4,
             "Mail links go to a Brindlequillworth whose registration is gone." + repair),
            ("repaired", ["repair"], 0, "Mail links reach Brindlequillworth.\n"),
            ("an old folder's program", [("add", ours + r"\shell\open\command", "/ve", "/d",
                                          r'"C:\old\brindlequillworth.exe" "%1"', "/f")], 4,
             "Mail links go to a Brindlequillworth that is gone (C:\\old\\brindlequillworth.exe)."
             + repair),
            ("another installation", [("add", ours + r"\shell\open\command", "/ve", "/d",
                                       '"%s" "%%1"' % other_win, "/f")], 4,
             "Mail links go to a Brindlequillworth that is not this one (%s)." % other_win + repair),
            ("repaired again", ["repair"], 0, "Mail links reach Brindlequillworth.\n"),
            ("the class key deleted", [("delete", ours, "/f")], 4,
             "Mail links go to a Brindlequillworth whose registration is gone." + repair),
            ("repaired once more", ["repair"], 0, "Mail links reach Brindlequillworth.\n"),
            ("a program named by its ProgID alone",
             [("add", self.MAILTO_CHOICE, "/v", "ProgId", "/d", "Thunderbird.Url.mailto", "/f")],
             4, "Mail links go to Thunderbird.Url.mailto, not to Brindlequillworth.\n"),
            ("a program's application name",
             [("add", self.MAILTO_CHOICE, "/v", "ProgId", "/d", "Other.Mail", "/f"),
              ("add", classes + r"\Other.Mail", "/ve", "/d", "Other mail link", "/f"),
              ("add", classes + r"\Other.Mail\Application", "/v", "ApplicationName", "/d",
               "Other Mail", "/f")],
             4, "Mail links go to Other Mail, not to Brindlequillworth.\n"),
            # A Store app's indirect name is resolved, or passed over for its
            # description; never shown raw.
            ("a Store app's indirect name",
             [("add", self.MAILTO_CHOICE, "/v", "ProgId", "/d",
               "AppXydk58wgm44se4b399k9z7k1e2ye8x6kx", "/f"),
              ("add", classes + r"\AppXydk58wgm44se4b399k9z7k1e2ye8x6kx", "/ve", "/d",
               "Mail and Calendar", "/f"),
              ("add", classes + r"\AppXydk58wgm44se4b399k9z7k1e2ye8x6kx\Application", "/v",
               "ApplicationName", "/d",
               "@{microsoft.windowscommunicationsapps_16005.14326.21538.0_x64__8wekyb3d8bbwe"
               "?ms-resource://microsoft.windowscommunicationsapps/hxoutlookintl/AppManifest_"
               "MailDesktop_DisplayName}", "/f")],
             4, "Mail links go to Mail and Calendar, not to Brindlequillworth.\n"),
        ]
        try:
            for name, steps, code, said in cases:
                with self.subTest(name):
                    for step in steps:
                        if step == "repair":
                            self.assertEqual(self.settings("repair", "--force")[0], 0)
                        else:
                            self.reg(*step)
                    self.assertEqual(self.settings("status"), (code, said, ""))
        finally:
            for key in (self.MAILTO_CHOICE, ours, classes + r"\Other.Mail",
                        classes + r"\AppXydk58wgm44se4b399k9z7k1e2ye8x6kx",
                        r"HKCU\Software\Brindlequillworth"):
                self.wine._quiet(["wine", "reg", "delete", key, "/f"], timeout=120)
            self.wine._quiet(["wine", "reg", "delete", r"HKCU\Software\RegisteredApplications",
                              "/v", "Brindlequillworth", "/f"], timeout=120)

    def test_version_and_help(self):
        preview = os.path.join(self.ws.app_dir, os.path.basename(PREVIEW))
        shutil.copy2(PREVIEW, self.ws.app_dir)
        for program, name in ((os.path.join(self.ws.app_dir, "brindlequillworth-settings.exe"),
                               "brindlequillworth-settings"),
                              (preview, "brindlequillworth-preview")):
            code, out, err = self.wine.run_console(program, ["--version"], self.ws.root)
            self.assertEqual((code, out, err),
                             (0, ("%s %s\r\n" % (name, expected.VERSION)).encode(), b""))
            code, out, err = self.wine.run_console(program, ["--help"], self.ws.root)
            self.assertEqual((code, err), (0, b""))
            self.assertTrue(out.startswith(b"usage: " + name.encode()), out)
        # The handler has no console: it opens nothing, and says nothing.
        for option in ("--version", "--help"):
            self.assertEqual(self.wine.run(self.ws, [option], 0), (0, []))

    def test_repair_registers_this_folder(self):
        key = r"HKCU\Software\Classes\Brindlequillworth.mailto"
        try:
            # A copy that no installation put here needs --force, since no
            # uninstaller would ever remove what repair writes.
            code, out, err = self.settings("repair")
            self.assertEqual((code, out), (2, ""))
            self.assertIn("so no uninstaller would ever remove the registration", err)
            self.assertIn("repair --force", err)
            self.assertNotEqual(self.wine._quiet(["wine", "reg", "query", key], timeout=120), 0)
            code, out, err = self.settings("repair", "--force")
            self.assertEqual((code, err), (0, ""))
            folder = self.wine.winepath("-w", self.ws.app_dir)
            code, out, _ = self.wine.run_console("reg", ["query", key + r"\shell\open\command"],
                                                 self.ws.root)
            self.assertEqual(code, 0)
            self.assertIn(('"%s\\brindlequillworth.exe" "%%1"' % folder).encode(), out)
            code, out, _ = self.wine.run_console(
                "reg", ["query", r"HKCU\Software\RegisteredApplications"], self.ws.root)
            self.assertIn(b"Software\\Brindlequillworth\\Capabilities", out)
        finally:
            for k in (key, r"HKCU\Software\Brindlequillworth"):
                self.wine._quiet(["wine", "reg", "delete", k, "/f"], timeout=120)
            self.wine._quiet(["wine", "reg", "delete", r"HKCU\Software\RegisteredApplications",
                              "/v", "Brindlequillworth", "/f"], timeout=120)

    def test_repair_refuses_what_the_installer_refuses(self):
        key = r"HKCU\Software\Classes\Brindlequillworth.mailto"
        # A '%' would let the shell rewrite the registered command, so that a
        # link could choose what runs; a folder too long leaves the handler
        # without its link.txt.
        for name, folder, said in (("a percent sign", "bqw%1", "a folder name with a '%'"),
                                   ("too long", "l" * 240, "its path is too long")):
            with self.subTest(name):
                with Workspace(EXE, expected.GMAIL + b"\n", app_dir_name=folder) as ws:
                    shutil.copy2(SETTINGS, ws.app_dir)
                    code, out, err = self.wine.run_console(
                        os.path.join(ws.app_dir, "brindlequillworth-settings.exe"),
                        ["repair", "--force"], ws.root)
                self.assertEqual((code, out), (2, b""))
                self.assertIn(said.encode(), err)
                self.assertNotEqual(self.wine._quiet(["wine", "reg", "query", key], timeout=120),
                                    0)

    def test_clicks_while_link_txt_is_saved(self):
        # The handler tries again while a save replaces link.txt (Windows
        # refuses to open a file in that moment): no click fails.
        link = "mailto:ann@example.com?subject=Hi"
        saves, clicks, failures = [0], [0], []
        done = threading.Event()

        def saver():
            while not done.is_set() or saves[0] < 120:
                code, _, err = self.settings("use", ("outlook", "yahoo")[saves[0] % 2])
                if code != 0:
                    failures.append(("save", code, err))
                saves[0] += 1

        thread = threading.Thread(target=saver)
        thread.start()
        try:
            while clicks[0] < 150:
                code = subprocess.run(["wine", self.ws.exe, link], env=self.wine.env,
                                      cwd=self.ws.root, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      timeout=120).returncode
                if code != 0:
                    failures.append(("click", code))
                clicks[0] += 1
        finally:
            done.set()
            thread.join()
        self.assertEqual(failures, [])
        self.assertGreaterEqual(saves[0], 120)
        left = [n for n in os.listdir(self.ws.app_dir) if n.startswith("link.txt.")]
        self.assertEqual(left, [])

    def test_a_save_keeps_the_files_attributes(self):
        # ReplaceFile keeps what Windows keeps of the old file: here its
        # hidden attribute.
        path = "Z:" + os.path.join(self.ws.app_dir, "link.txt").replace("/", "\\")
        self.assertEqual(self.wine._quiet(["wine", "attrib", "+h", path], timeout=120), 0)
        code, out, _ = self.wine.run_console("attrib", [path], self.ws.root)
        self.assertIn(b"H", out.split(b"Z:")[0])
        self.assertEqual(self.settings("use", "yahoo")[0], 0)
        code, out, _ = self.wine.run_console("attrib", [path], self.ws.root)
        self.assertIn(b"H", out.split(b"Z:")[0], out)
        self.assertEqual(self.link_txt(), template_bytes("yahoo"))

    def test_test_reaches_the_browser(self):
        self.wine.clear_record()
        code, out, err = self.settings("test", "mailto:ann@example.com?subject=Hi")
        self.assertEqual((code, out, err),
                         (0, "The handler handed the address to your browser.\n", ""))
        self.assertTrue(wait_for(lambda: read_launches(self.wine.record_dir), 20))
        self.assertEqual(read_launches(self.wine.record_dir),
                         [(1, expected.gmail_address(b"mailto:ann@example.com?subject=Hi"))])


def version_string(name, value):
    """A String entry of a VERSIONINFO block: the key and its value, UTF-16,
    each terminated and the value aligned to four bytes."""
    key = (name + "\0").encode("utf-16-le")
    padding = b"\0\0" if (6 + len(key)) % 4 else b""
    return key + padding + (value + "\0").encode("utf-16-le")


class WindowsExecutable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        tools = [] if shutil.which("x86_64-w64-mingw32-objdump") else ["x86_64-w64-mingw32-objdump"]
        require([m for m in missing if m.startswith("the Windows build")] + tools,
                "Windows build tests")

    def test_imports_only_system_dlls_and_runs_without_console(self):
        out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", EXE], capture_output=True,
                             text=True, check=True).stdout
        dlls = sorted(line.split(":", 1)[1].strip().lower()
                      for line in out.splitlines() if "DLL Name:" in line)
        self.assertEqual(dlls, ["kernel32.dll", "msvcrt.dll", "ole32.dll", "shell32.dll", "shlwapi.dll"])
        self.assertIn("(Windows GUI)", out)

    def test_preview_and_settings_are_console_programs(self):
        for program in (PREVIEW, SETTINGS):
            out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", program],
                                 capture_output=True, text=True, check=True).stdout
            self.assertIn("(Windows CUI)", out)
            self.assertNotIn("libstdc++", out)

    def test_version_information_and_icon(self):
        # The strings of the VERSIONINFO resource, as Explorer and Settings
        # show them, the manifest's version, and an icon group (resource type 14) beside it.
        version = expected.VERSION
        for program, description in ((EXE, "Brindlequillworth mail link handler"),
                                     (PREVIEW, "Brindlequillworth preview: prints the address "
                                      "for a mail link"),
                                     (SETTINGS, "Brindlequillworth settings: web mail, account "
                                      "and mail links"),
                                     (WINDOW, "Brindlequillworth Settings")):
            with self.subTest(os.path.basename(program)):
                with open(program, "rb") as f:
                    data = f.read()
                for name, value in (("FileDescription", description),
                                    ("ProductName", "Brindlequillworth"),
                                    ("FileVersion", version), ("ProductVersion", version),
                                    ("OriginalFilename", os.path.basename(program))):
                    self.assertIn(version_string(name, value), data, name)
                # The manifest, stored as it is written, names the same version.
                self.assertIn(b'version="%s.0"' % version.encode(), data)
                out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", program],
                                     capture_output=True, text=True, check=True).stdout
                self.assertIn("Entry: ID: 0x00000e", out)

    def test_settings_window_is_a_gui_program_on_system_dlls(self):
        out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", WINDOW], capture_output=True,
                             text=True, check=True).stdout
        self.assertIn("(Windows GUI)", out)
        dlls = sorted(line.split(":", 1)[1].strip().lower()
                      for line in out.splitlines() if "DLL Name:" in line)
        # gdi32 makes the failure page's bold heading.
        self.assertEqual(dlls, ["advapi32.dll", "comctl32.dll", "gdi32.dll", "kernel32.dll",
                                "msvcrt.dll", "ole32.dll", "shell32.dll", "shlwapi.dll",
                                "user32.dll"])
        with open(WINDOW, "rb") as f:
            data = f.read()
        for declared in (b"Microsoft.Windows.Common-Controls", b"PerMonitorV2, PerMonitor",
                         b">UTF-8</activeCodePage>"):
            self.assertIn(declared, data)

    def test_manifest_sets_utf8_code_page(self):
        with open(EXE, "rb") as f:
            data = f.read()
        self.assertIn(b"<activeCodePage", data)
        self.assertIn(b">UTF-8</activeCodePage>", data)


if __name__ == "__main__":
    unittest.main()
