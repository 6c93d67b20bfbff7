"""brindlequillworth-settings as a real process on Linux: every command, its
errors and exit codes, the atomic save, and whether mail links reach the
handler, through the real xdg-mime in a private home.

BQW_SETTINGS and BQW_HANDLER name the two Linux executables.
"""

import os
import shlex
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

import expected
from harness import (private_desktop, read_launches, read_notifications, require, wait_for,
                     write_notifier)

SETTINGS = os.environ.get("BQW_SETTINGS", "")
PREVIEW = os.environ.get("BQW_PREVIEW", "")
HANDLER = os.environ.get("BQW_HANDLER", "")
TEMPLATES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "templates")
# {in_path} stands for " in " and the file's path, where there is a file.
NOT_WEB = ("The chosen web mail address{in_path} does not begin with http:// or https:// and a host "
           "name.")
NO_RECIPIENT = ("The chosen web mail address{in_path} has no place for the recipient: neither %RECI% nor "
                "%URL%.")
GMAIL_ACCOUNT = (b"https://mail.google.com/mail/u/ann@example.com/?view=cm&fs=1&to=%RECI%"
                 b"&su=%SUBJ%&body=%BODY%&cc=%CC%&bcc=%BCC%\n")


OUTSIDE = ("Outside a desktop session (no DISPLAY or WAYLAND_DISPLAY) xdg-open does not use "
           "these defaults.")


def write_entry(folder, name, program):
    """A desktop entry for mail links called brindlequillworth.desktop in
    folder, starting program."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "brindlequillworth.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=%s\nExec=%s %%u\n"
                "MimeType=x-scheme-handler/mailto;\n" % (name, program))


def template(name):
    with open(os.path.join(TEMPLATES, name + ".txt"), "rb") as f:
        return f.read()


class Folder:
    """The handler and the settings program in a fresh folder, a recorder for
    xdg-open, and a home with XDG folders of its own, where the user's own
    link.txt holds link_txt (None: the user has none)."""

    def __init__(self, link_txt):
        self.root = tempfile.mkdtemp(prefix="bqw-settings-")
        self.app = os.path.join(self.root, "app")
        os.makedirs(self.app)
        for program in (SETTINGS, HANDLER):
            shutil.copy2(program, self.app)
        self.env, self.record = private_desktop(self.root, os.path.join(self.root, "data"))
        self.own = os.path.join(self.env["XDG_CONFIG_HOME"], "brindlequillworth")
        self.link_txt = os.path.join(self.own, "link.txt")
        if link_txt is not None:
            os.makedirs(self.own)
            with open(self.link_txt, "wb") as f:
                f.write(link_txt)

    def add_desktop_entry(self, name="brindlequillworth"):
        folder = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name + ".desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=%s\n"
                    "Exec=%s/brindlequillworth %%u\nMimeType=x-scheme-handler/mailto;\n"
                    % (name, self.app))

    def run(self, *args):
        proc = subprocess.run([os.path.join(self.app, "brindlequillworth-settings")] + list(args),
                              env=self.env, cwd=self.root, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
        return proc.returncode, proc.stdout.decode(), proc.stderr.decode()

    def read(self):
        with open(self.link_txt, "rb") as f:
            return f.read()

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


class SettingsCommandLine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = [name for name, path in (("the settings program (BQW_SETTINGS)", SETTINGS),
                                           ("the handler (BQW_HANDLER)", HANDLER),
                                           ("the preview (BQW_PREVIEW)", PREVIEW)) if not path]
        missing += [] if shutil.which("xdg-mime") else ["xdg-mime"]
        require(missing, "settings tests")

    def folder(self, link_txt=None):
        folder = Folder(template("gmail") if link_txt is None else link_txt)
        self.addCleanup(folder.cleanup)
        return folder

    def test_switching_services_and_accounts(self):
        # (arguments, link.txt afterwards, what show says it holds)
        cases = [
            (["use", "outlook"], template("outlook"), "Outlook.com (uses the account your browser "
                                                      "is signed in to)"),
            (["use", "gmail", "--account", "ann@example.com"], GMAIL_ACCOUNT,
             "Gmail, account ann@example.com"),
            (["use", "gmail", "--whole-link", "--account=ann@example.com"],
             b"https://mail.google.com/mail/u/ann@example.com/?extsrc=mailto&url=%URL%\n",
             "Gmail (Gmail reads the link), account ann@example.com"),
            (["use", "proton", "--whole-link"], template("proton"), "Proton Mail (uses the "
                                                                    "account your browser is "
                                                                    "signed in to)"),
            (["use", "yahoo", "--whole-link"], template("yahoo-link"), "Yahoo Mail (Yahoo reads "
                                                                       "the link) (uses the "
                                                                       "account your browser is "
                                                                       "signed in to)"),
            (["custom", "https://mail.example.com/?to=%RECI%"],
             b"https://mail.example.com/?to=%RECI%\n", "custom"),
            (["use", "gmail"], template("gmail"), "Gmail"),
        ]
        folder = self.folder()
        for args, link_txt, shown in cases:
            with self.subTest(" ".join(args)):
                code, out, err = folder.run(*args)
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(folder.read(), link_txt)
                self.assertEqual(out, "link.txt: %s\n" % shown)
                code, out, _ = folder.run("show", "mailto:bob@example.com")
                self.assertEqual(code, 0)
                self.assertEqual(out.splitlines()[0], "link.txt: " + shown)

    def test_services_by_the_names_people_type(self):
        # (arguments, link.txt afterwards)
        cases = [
            (["use", "Gmail"], template("gmail")),
            (["use", "OUTLOOK.TXT"], template("outlook")),
            (["use", "gmail-link"], template("gmail-link")),
            (["use", "yahoo-link.txt"], template("yahoo-link")),
            (["use", "yahoo.txt", "--whole-link"], template("yahoo-link")),
            (["use", "Proton"], template("proton")),
            (["use", "gmail.txt", "--account", "  ann@example.com \t"], GMAIL_ACCOUNT),
            (["use", "gmail", "--account", " 2 "],
             template("gmail").replace(b"/mail/?", b"/mail/u/2/?")),
            (["custom", "https://[2001:db8::1]:8443/m?to=%RECI%&su=%SUBJ%"],
             b"https://[2001:db8::1]:8443/m?to=%RECI%&su=%SUBJ%\n"),
            (["custom", "https://xn--bcher-kva.example/m?to=%RECI%"],
             b"https://xn--bcher-kva.example/m?to=%RECI%\n"),
            (["custom", "https://b\u00fccher.example/m?to=%RECI%&x=%41BC%"],
             "https://b\u00fccher.example/m?to=%RECI%&x=%41BC%\n".encode()),
        ]
        folder = self.folder()
        for args, link_txt in cases:
            with self.subTest(repr(args)):
                code, _, err = folder.run(*args)
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(folder.read(), link_txt)

    def test_show_prints_no_control_of_an_account(self):
        # An account spelled with escapes that link.txt holds as they are
        # (written by hand) is shown with its controls escaped.
        folder = self.folder(b"https://mail.google.com/mail/u/%1b%5b31mred@x/?view=cm&fs=1"
                             b"&to=%RECI%&su=%SUBJ%&body=%BODY%&cc=%CC%&bcc=%BCC%\n")
        code, out, _ = folder.run("show")
        self.assertEqual(code, 0)
        self.assertNotIn("\x1b", out)
        self.assertIn("Gmail, account \\x1b[31mred@x", out)

    def test_version_and_help_open_nothing(self):
        folder = self.folder()
        for program, name in ((SETTINGS, "brindlequillworth-settings"),
                              (HANDLER, "brindlequillworth"), (PREVIEW, "brindlequillworth-preview")):
            for option, starts in (("--version", "%s %s\n" % (name, expected.VERSION)),
                                   ("--help", "usage: " + name)):
                with self.subTest(name + " " + option):
                    proc = subprocess.run([program, option], env=folder.env, capture_output=True,
                                          stdin=subprocess.DEVNULL, timeout=60)
                    self.assertEqual((proc.returncode, proc.stderr), (0, b""))
                    self.assertTrue(proc.stdout.decode().startswith(starts), proc.stdout)
        self.assertEqual(read_launches(folder.record), [])

    def test_an_upper_case_scheme_reaches_xdg_open_in_lower_case(self):
        folder = self.folder()
        code, _, err = folder.run("custom", "HTTPS://Mail.Example.com/?to=%RECI%")
        self.assertEqual((code, err), (0, ""))
        code, out, err = folder.run("test", "mailto:ann@example.com")
        self.assertEqual((code, err), (0, ""))
        self.assertTrue(wait_for(lambda: read_launches(folder.record), 20))
        self.assertEqual(read_launches(folder.record),
                         [(1, b"https://Mail.Example.com/?to=ann@example.com")])

    def test_list_marks_the_active_service(self):
        for link_txt, marked in ((template("gmail-link"), "gmail"), (GMAIL_ACCOUNT, "gmail"),
                                 (template("hey"), "hey"), (b"https://x/%RECI%\n", None),
                                 (b"", None)):
            with self.subTest(link_txt[:40]):
                code, out, _ = self.folder(link_txt).run("list")
                self.assertEqual(code, 0)
                rows = out.splitlines()
                self.assertEqual(len(rows), 10)  # one a service
                self.assertEqual([r.split()[1] for r in rows if r.startswith("*")],
                                 [marked] if marked else [])

    def test_show_says_what_opens_or_why_not(self):
        cases = [
            (template("gmail"), [], "link.txt: Gmail",
             "opens:    " + expected.CASES[0][3].decode()),
            (None, ["mailto:ann"], "link.txt: none: No web mail is chosen yet: {} is missing.",
             "opens:    nothing: No web mail is chosen yet: {} is missing."),
            (b"", [], "link.txt: none: No web mail is chosen yet: {} is empty.",
             "opens:    nothing: No web mail is chosen yet: {} is empty."),
            (b"%RECI%\n", [], "link.txt: custom, which opens nothing: " + NOT_WEB,
             "opens:    nothing: " + NOT_WEB),
            (b"https://h/\n", ["mailto:ann"], "link.txt: custom, which opens nothing: " +
             NO_RECIPIENT, "opens:    nothing: " + NO_RECIPIENT),
            (template("gmail"), ["abcde"], "link.txt: Gmail",
             "opens:    nothing: There is no mail link to open."),
        ]
        for link_txt, args, holds, opens in cases:
            with self.subTest(holds):
                # Without a file of the user's own, the installation's is in force.
                folder = self.folder(link_txt if link_txt is not None else b"")
                path, whose = folder.link_txt, "your own"
                if link_txt is None:
                    os.remove(folder.link_txt)
                    path, whose = os.path.join(folder.app, "link.txt"), \
                        "this installation's, until you choose"
                named = " in " + path
                code, out, err = folder.run("show", *args)
                self.assertEqual((code, out.splitlines(), err),
                                 (0, [holds.format(path, in_path=""),
                                      "file:     %s (%s)" % (path, whose),
                                      opens.format(path, in_path=named)], ""))

    def test_refusals_leave_link_txt_as_it_was(self):
        long_account = "a" * 250 + "@example.com"
        cases = [
            (["use", "nosuch"], 2, "no service nosuch"),
            (["use", "outlook", "--account", "ann@example.com"], 2,
             "Outlook.com uses the account your browser is signed in to"),
            (["use", "gmail", "--account", long_account], 2, "the account is too long"),
            (["custom", "%RECI%"], 2, "refused: the handler would open nothing: " + NOT_WEB.format(in_path="")),
            (["custom", "https://%RECI%/"], 2, "refused"),
            (["custom", "https://h/\x1b%RECI%"], 2, "The chosen web mail address holds a control "
             "character, \\x1b, at byte 11."),
            (["custom", "https://h/"], 2, NO_RECIPIENT.format(in_path="")),
            (["custom", "https://h/%RECI%" + "x" * 300], 2, "longer than 299 bytes"),
            (["use"], 3, "use: which service?"),
            (["use", "gmail", "--bogus"], 3, "use: unexpected --bogus"),
            (["use", "gmail", "--account"], 3, "use: --account needs an address"),
            (["custom"], 3, "custom: needs TEMPLATE"),
            (["--template"], 3, "--template needs a FILE"),
            # Accounts that are neither an address nor a number.
            (["use", "gmail", "--account", "a/../../evil.com"], 2, "the account holds '/' at byte 2"),
            (["use", "gmail", "--account", "ann smith@example.com"], 2,
             "the account holds a space or a control character at byte 4"),
            (["use", "gmail", "--account", ".."], 2, "neither an address"),
            (["use", "gmail", "--account", "a@b@example.com"], 2, "neither an address"),
            (["use", "gmail", "--account", "%1b%5b31m@x"], 2, "the account holds '%' at byte 1"),
            # Custom addresses that the handler would take, but no host or
            # service does.
            (["custom", "https://mail example.com/?to=%RECI%"], 2,
             "refused: the host holds a space at byte 13"),
            (["custom", "https://mail.example.com{x}/?to=%RECI%"], 2,
             "refused: the host holds '{' at byte 25, which no host may hold"),
            (["custom", "https://h/?to=%RECI%&su=%SUBJECT%"], 2,
             "refused: %SUBJECT% at byte 25 is not a placeholder"),
            (["custom", "https://h/?to=%reci%&u=%URL%"], 2,
             "refused: %reci% at byte 15 is not a placeholder"),
            (["custom", b"https://h/\xff?to=%RECI%"], 2, "refused: byte 11 (\\xff) is not UTF-8"),
            (["frobnicate"], 3, "unknown command"),
            (["list", "extra"], 3, "unknown command"),
            (["--bogus", "list"], 3, "unknown option --bogus"),
            ([], 3, "usage:"),
        ]
        for args, code, reason in cases:
            with self.subTest(repr(args)):
                folder = self.folder()
                got_code, out, err = folder.run(*args)
                self.assertEqual((got_code, out), (code, ""))
                self.assertIn(reason, err)
                self.assertEqual(folder.read(), template("gmail"))

    def test_a_save_that_fails_leaves_nothing(self):
        # Root ignores permissions: a folder where link.txt stands makes the
        # save's last step fail.
        folder = self.folder()
        os.remove(folder.link_txt)
        os.makedirs(folder.link_txt)
        code, out, err = folder.run("use", "outlook")
        self.assertEqual((code, out), (2, ""))
        self.assertIn("link.txt was not changed: cannot replace", err)
        self.assertEqual(os.listdir(folder.own), ["link.txt"])

    def test_saves_keep_the_mode_and_the_link_and_follow_nothing_planted(self):
        folder = self.folder()
        os.chmod(folder.link_txt, 0o600)
        self.assertEqual(folder.run("use", "outlook")[0], 0)
        self.assertEqual(os.stat(folder.link_txt).st_mode & 0o7777, 0o600)
        # A link.txt that is a link to a dotfiles folder stays a link, and
        # its target gets the new line.
        dotfiles = os.path.join(folder.root, "dotfiles")
        os.makedirs(dotfiles)
        real = os.path.join(dotfiles, "link.txt")
        shutil.move(folder.link_txt, real)
        os.symlink(real, folder.link_txt)
        self.assertEqual(folder.run("use", "yahoo")[0], 0)
        self.assertTrue(os.path.islink(folder.link_txt))
        with open(real, "rb") as f:
            self.assertEqual(f.read(), template("yahoo"))
        self.assertEqual(os.stat(real).st_mode & 0o7777, 0o600)
        # Planted names: the old fixed temporary name, a killed save's name
        # (older than a minute) and a live save's; none is written through.
        victim = os.path.join(folder.root, "victim")
        with open(victim, "wb") as f:
            f.write(b"mine\n")
        planted = {name: os.path.join(dotfiles, name) for name in
                   ("link.txt.new", "link.txt.4242.abc123.tmp", "link.txt.4243.def456.tmp")}
        for path in planted.values():
            os.symlink(victim, path)
        old = time.time() - 3600
        os.utime(planted["link.txt.4242.abc123.tmp"], (old, old), follow_symlinks=False)
        self.assertEqual(folder.run("use", "gmail")[0], 0)
        with open(victim, "rb") as f:
            self.assertEqual(f.read(), b"mine\n")
        with open(real, "rb") as f:
            self.assertEqual(f.read(), template("gmail"))
        self.assertEqual(sorted(os.listdir(dotfiles)),
                         ["link.txt", "link.txt.4243.def456.tmp", "link.txt.new"])

    def test_two_savers_and_clicks_at_once(self):
        # Two saves at a time, each under a name of its own, while the
        # handler reads link.txt: every click finds a whole template, every
        # save succeeds, and nothing is left behind.
        folder = self.folder()
        handler = os.path.join(folder.app, "brindlequillworth")
        failures = []
        done = threading.Event()

        def saver(service):
            for _ in range(150):
                code, _, err = folder.run("use", service)
                if code != 0:
                    failures.append(("save", service, err))

        def clicker():
            while not done.is_set():
                code = subprocess.run([handler, "mailto:ann@example.com"], env=folder.env,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE, timeout=60)
                if code.returncode != 0:
                    failures.append(("click", code.returncode, code.stderr))

        savers = [threading.Thread(target=saver, args=(s,)) for s in ("outlook", "yahoo")]
        clicks = threading.Thread(target=clicker)
        for t in savers + [clicks]:
            t.start()
        for t in savers:
            t.join()
        done.set()
        clicks.join()
        self.assertEqual(failures, [])
        self.assertEqual(os.listdir(folder.own), ["link.txt"])
        self.assertIn(folder.read(), (template("outlook"), template("yahoo")))

    def test_each_user_chooses_in_their_own_file(self):
        # An installation's link.txt beside the programs, and no file of the
        # user's own: a choice goes to the user's config folder, made 0700,
        # and the next click of that user, not another's, opens it.
        folder = Folder(None)
        self.addCleanup(folder.cleanup)
        beside = os.path.join(folder.app, "link.txt")
        with open(beside, "wb") as f:
            f.write(template("gmail"))
        code, out, err = folder.run("use", "outlook")
        self.assertEqual((code, err), (0, ""))
        self.assertTrue(out.startswith("link.txt: Outlook.com"), out)
        self.assertEqual(folder.read(), template("outlook"))
        self.assertEqual(os.stat(folder.own).st_mode & 0o777, 0o700)
        with open(beside, "rb") as f:
            self.assertEqual(f.read(), template("gmail"))
        handler = os.path.join(folder.app, "brindlequillworth")
        other = dict(folder.env, XDG_CONFIG_HOME=os.path.join(folder.root, "other-config"))
        for env, service in ((folder.env, b"https://outlook.live.com/"),
                             (other, b"https://mail.google.com/")):
            with self.subTest(service=service):
                for name in os.listdir(folder.record):
                    os.remove(os.path.join(folder.record, name))
                proc = subprocess.run([handler, "mailto:ann"], env=env, timeout=60,
                                      stdin=subprocess.DEVNULL, capture_output=True)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertTrue(wait_for(lambda: read_launches(folder.record), 20))
                self.assertTrue(read_launches(folder.record)[0][1].startswith(service))
        # A relative XDG_CONFIG_HOME is ignored for HOME's .config; with
        # neither, nothing is saved, and it says why.
        folder.env["XDG_CONFIG_HOME"] = "config"
        self.assertEqual(folder.run("use", "yahoo")[0], 0)
        with open(os.path.join(folder.env["HOME"], ".config", "brindlequillworth", "link.txt"),
                  "rb") as f:
            self.assertEqual(f.read(), template("yahoo"))
        del folder.env["HOME"]
        code, out, err = folder.run("use", "zoho")
        self.assertEqual((code, out), (2, ""))
        self.assertIn("there is no place for your own link.txt: set XDG_CONFIG_HOME or HOME", err)

    def test_another_template_file(self):
        folder = self.folder()
        other = os.path.join(folder.root, "other.txt")
        code, _, err = folder.run("--template", other, "use", "zoho")
        self.assertEqual((code, err), (0, ""))
        with open(other, "rb") as f:
            self.assertEqual(f.read(), template("zoho"))
        self.assertEqual(folder.read(), template("gmail"))

    def test_status_and_make_default(self):
        folder = self.folder()
        folder.env["DISPLAY"] = ":0"  # a desktop session's, though none is there
        code, out, _ = folder.run("status")
        self.assertEqual((code, out), (4, "No program is chosen for mail links.\n"))
        # Without the desktop entry where the desktop reads it, the default
        # does not take, and it says why.
        code, out, err = folder.run("make-default")
        self.assertEqual((code, out), (2, ""))
        self.assertIn("is in none of the folders the desktop reads", err)
        folder.add_desktop_entry()
        code, out, err = folder.run("make-default")
        self.assertEqual((code, out, err), (0, "Mail links now reach Brindlequillworth.\n", ""))
        code, out, _ = folder.run("status")
        self.assertEqual((code, out), (0, "Mail links reach Brindlequillworth.\n"))
        # Another program's entry chosen afterwards.
        folder.add_desktop_entry("other")
        subprocess.run(["xdg-mime", "default", "other.desktop", "x-scheme-handler/mailto"],
                       env=folder.env, check=True, capture_output=True)
        code, out, _ = folder.run("status")
        self.assertEqual((code, out), (4, "Mail links go to other, not to Brindlequillworth.\n"))
        # No xdg-mime: it cannot be told.
        folder.env["PATH"] = folder.root
        code, out, _ = folder.run("status")
        self.assertEqual((code, out), (5, "It cannot be told which program gets mail links.\n"))

    def test_status_is_true_about_which_installation_a_click_starts(self):
        folder = self.folder()
        folder.env["DISPLAY"] = ":0"
        # Another installation, in a prefix whose entry the desktop reads
        # first (XDG_DATA_HOME), and ours in a later folder of XDG_DATA_DIRS.
        other = os.path.join(folder.root, "other-prefix")
        os.makedirs(other)
        shutil.copy2(HANDLER, other)
        ours_data = os.path.join(folder.root, "share")
        folder.env["XDG_DATA_DIRS"] = ours_data
        write_entry(os.path.join(ours_data, "applications"), "Brindlequillworth",
                    os.path.join(folder.app, "brindlequillworth"))
        theirs = os.path.join(folder.env["XDG_DATA_HOME"], "applications")
        write_entry(theirs, "Brindlequillworth", os.path.join(other, "brindlequillworth"))
        code, out, err = folder.run("make-default")
        self.assertEqual((code, out), (2, ""))
        self.assertIn("The desktop finds another installation's entry first, " +
                      os.path.join(theirs, "brindlequillworth.desktop") + ", which starts " +
                      os.path.join(other, "brindlequillworth"), err)
        code, out, _ = folder.run("status")
        self.assertEqual(code, 4)
        self.assertEqual(out, "Mail links go to a Brindlequillworth that is not this one (%s, "
                         "from %s). Uninstall that one, or remove its entry, then run "
                         "brindlequillworth-settings make-default.\n"
                         % (os.path.join(other, "brindlequillworth"),
                            os.path.join(theirs, "brindlequillworth.desktop")))
        # The other installation's handler is gone.
        os.remove(os.path.join(other, "brindlequillworth"))
        code, out, _ = folder.run("status")
        self.assertEqual(code, 4)
        self.assertTrue(out.startswith("Mail links go to a Brindlequillworth that is gone"), out)
        # Its entry removed, ours is found: 0, and through a symbolic link
        # to our folder too.
        os.remove(os.path.join(theirs, "brindlequillworth.desktop"))
        code, out, _ = folder.run("status")
        self.assertEqual((code, out), (0, "Mail links reach Brindlequillworth.\n"))
        link = os.path.join(folder.root, "linked-app")
        os.symlink(folder.app, link)
        write_entry(os.path.join(ours_data, "applications"), "Brindlequillworth",
                    os.path.join(link, "brindlequillworth"))
        code, out, _ = folder.run("status")
        self.assertEqual((code, out), (0, "Mail links reach Brindlequillworth.\n"))
        # Outside a desktop session it says what xdg-open then does.
        del folder.env["DISPLAY"]
        code, out, _ = folder.run("status")
        self.assertEqual((code, out.splitlines()[1:]), (0, [OUTSIDE]))

    def test_a_check_at_login_says_once_when_mail_links_stop_reaching_us(self):
        folder = self.folder()
        folder.env["DISPLAY"] = ":0"
        write_notifier(os.path.join(folder.root, "bin", "notify-send"), folder.record)
        folder.add_desktop_entry()
        code, out, err = folder.run("check-at-login", "on")
        self.assertEqual((code, out, err), (0, "Mail links are checked at each login.\n", ""))
        entry = os.path.join(folder.env["XDG_CONFIG_HOME"], "autostart",
                             "brindlequillworth-check.desktop")
        with open(entry) as f:
            values = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
        settings = os.path.join(folder.app, "brindlequillworth-settings")
        self.assertEqual(values["TryExec"], settings)
        command = shlex.split(values["Exec"])
        self.assertEqual(command, [settings, "check-default"])

        def at_login(notified=False):
            # As the session starts it: the Exec's words, no shell. The
            # notification is not waited for.
            proc = subprocess.run(command, env=folder.env, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=60)
            if notified:
                wait_for(lambda: read_notifications(folder.record), 20)
            return proc.returncode, proc.stdout.decode(), read_notifications(folder.record)

        applications = os.path.join(folder.env["XDG_DATA_HOME"], "applications")
        with open(os.path.join(applications, "othermail.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Other Mail\nExec=/bin/true %u\n"
                    "MimeType=x-scheme-handler/mailto;\n")

        def other_takes_them():
            subprocess.run(["xdg-mime", "default", "othermail.desktop", "x-scheme-handler/mailto"],
                           env=folder.env, check=True, capture_output=True)

        # Mail links go elsewhere, and never reached us: nothing to say.
        other_takes_them()
        self.assertEqual(at_login(), (4, "", []))
        # They reach us: silent, and remembered.
        self.assertEqual(folder.run("make-default")[0], 0)
        self.assertEqual(at_login(), (0, "", []))
        # Another program took them: one notification, naming it by name,
        # with the way out.
        other_takes_them()
        code, out, notices = at_login(notified=True)
        said = ("Mail links now go to Other Mail. Run brindlequillworth-settings make-default to "
                "send them to Brindlequillworth again.")
        self.assertEqual((code, out), (4, said + "\n"))
        self.assertEqual(notices, [["--app-name=Brindlequillworth", "--icon=mail-unread",
                                    "Mail links no longer open in your web mail", said]])
        code, out, err = folder.run("check-at-login", "off")
        self.assertEqual((code, err), (0, ""))
        self.assertFalse(os.path.exists(entry))

    def test_test_clicks_through_the_handler(self):
        folder = self.folder()
        code, out, err = folder.run("test", "mailto:ann@example.com?subject=Hi")
        self.assertEqual((code, out, err), (0, "The handler handed the address to xdg-open.\n" +
                                            OUTSIDE + "\n", ""))
        self.assertTrue(wait_for(lambda: read_launches(folder.record), 20))
        self.assertEqual(read_launches(folder.record),
                         [(1, expected.gmail_address(b"mailto:ann@example.com?subject=Hi"))])
        os.remove(folder.link_txt)
        code, out, err = folder.run("test")
        self.assertEqual((code, out), (2, ""))
        self.assertIn("The handler opened nothing", err)


if __name__ == "__main__":
    unittest.main()
