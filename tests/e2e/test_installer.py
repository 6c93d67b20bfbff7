"""The Windows installer under Wine, end to end: a silent installation, its
files and registry values, the ProgID made the mailto handler, a mailto link
opened through the shell reaching the recorder as the compose address, and a
silent uninstallation that leaves nothing of its own behind. Then the same
through the installer's pages, typed into on a virtual display.

BQW_INSTALLER names the setup program and BQW_WINEPREFIX the private prefix.
Without wine or the installer the cases skip, except in CI (CI=true).
"""

import os
import shutil
import subprocess
import time
import unittest

import expected
from harness import Display, Wine, read_launches, require, wait_for

SETUP = os.path.abspath(os.environ["BQW_INSTALLER"]) if os.environ.get("BQW_INSTALLER") else ""
PREFIX = os.environ.get("BQW_WINEPREFIX", "")
HERE = os.path.dirname(os.path.abspath(__file__))
TEMPLATES = os.path.join(HERE, "..", "..", "templates")

PROGID = r"HKCU\Software\Classes\Brindlequillworth.mailto"
APP_KEY = r"HKCU\Software\Brindlequillworth"
REGISTERED = r"HKCU\Software\RegisteredApplications"
ARP = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brindlequillworth"
MAILTO = r"HKCR\mailto\shell\open\command"
SETTINGS = r"HKCR\ms-settings"
SETTINGS_OPENED = (b"https://settings.invalid/?opened=ms-settings%3adefaultapps%3fregisteredAppUser"
                   b"%3dBrindlequillworth")
LINK = "mailto:ann@example.com?subject=Gr\u00fc\u00dfe & more&body=Hi there&cc=bob@example.com"

missing = [what for what, ok in [("the installer (%s)" % (SETUP or "BQW_INSTALLER unset: configure with -DBQW_WINDOWS_INSTALLER=<the windows preset's installer>"),
                                  SETUP and os.path.exists(SETUP)),
                                 ("wine", shutil.which("wine")), ("BQW_WINEPREFIX", PREFIX)]
           if not ok]


missing_display = [what for what in ("Xvfb", "xdotool", "import") if not shutil.which(what)]
SCREENSHOTS = os.environ.get("BQW_SCREENSHOTS", "")


def template(name):
    with open(os.path.join(TEMPLATES, name + ".txt"), "rb") as f:
        return f.read()


class InstallerCase(unittest.TestCase):
    """The prefix, where the installation goes, and ways to look at it."""

    @classmethod
    def start(cls, display="", prefix=PREFIX):
        cls.wine = Wine(prefix, display)
        cls.work = prefix + "-installer"
        shutil.rmtree(cls.work, ignore_errors=True)
        os.makedirs(cls.work)
        local = cls.console(["cmd", "/c", "echo %LOCALAPPDATA%"])[1].strip()
        cls.folder_win = local + r"\Programs\Brindlequillworth"
        cls.folder = cls.unix_path(cls.folder_win)
        cls.programs = os.path.dirname(cls.folder)
        cls.programs_existed = os.path.isdir(cls.programs)
        roaming = cls.console(["cmd", "/c", "echo %APPDATA%"])[1].strip()
        cls.shortcut = cls.unix_path(roaming + r"\Microsoft\Windows\Start Menu\Programs"
                                     r"\Brindlequillworth Settings.lnk")

    @classmethod
    def start_on_display(cls, prefix_name):
        """A display at cls.DPI (as many dots larger as the pages are) and
        the prefix; at another DPI than 96 a prefix of its own, prefix_name
        with the DPI, whose LogPixels says it."""
        cls.display = Display(SCREENSHOTS, cls.DPI)
        scaled = cls.DPI != 96
        cls.start(cls.display.name, prefix_name % cls.DPI if scaled else PREFIX)
        if scaled:
            cls.reg("add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                    "/d", str(cls.DPI), "/f")

    @classmethod
    def tearDownClass(cls):
        # What the test itself set up in the prefix, standing in for the user.
        cls.reg("add", MAILTO, "/ve", "/d", r'"C:\windows\system32\winebrowser.exe" "%1"', "/f")
        cls.reg("delete", SETTINGS, "/f")
        shutil.rmtree(cls.work, ignore_errors=True)
        cls.wine.close()

    @classmethod
    def console(cls, command):
        code, out, err = cls.wine.run_console(command[0], command[1:], cls.work)
        return code, out.decode("utf-8", "replace"), err.decode("utf-8", "replace")

    @classmethod
    def unix_path(cls, path):
        return cls.wine.winepath("-u", path)

    @classmethod
    def reg(cls, *args):
        return cls.console(["reg"] + list(args))

    def value(self, key, name=None):
        """A registry value's data, or None when it or its key is missing."""
        code, out, _ = self.reg("query", key, *(["/v", name] if name else ["/ve"]))
        if code != 0:
            return None
        for line in out.splitlines():
            parts = line.strip().split("    ")
            if len(parts) >= 2 and parts[0] == (name or "(Default)"):
                return parts[2] if len(parts) > 2 else ""
        return None

    def key_exists(self, key):
        return self.reg("query", key)[0] == 0

    def install(self, *switches):
        """Installs silently; returns the exit code. What the console said is
        kept in last_said, for a failing test's message."""
        code, out, err = self.console([SETUP, "/S"] + list(switches))
        self.last_said = out + err
        return code

    def files(self):
        found = []
        for root, _, names in os.walk(self.folder):
            found += [os.path.relpath(os.path.join(root, n), self.folder) for n in names]
        return sorted(found)

    def link_txt(self):
        with open(os.path.join(self.folder, "link.txt"), "rb") as f:
            return f.read()

    def open_through_the_shell(self, link):
        self.wine.clear_record()
        code, _, _ = self.console(["start", link])
        wait_for(lambda: read_launches(self.wine.record_dir), 20)
        return code, read_launches(self.wine.record_dir)

    def stand_in_for_settings(self):
        """Wine has no default-apps page: a copy of the installed handler
        stands in for the ms-settings scheme and passes the address it was
        given on to the recorder."""
        stand_in = os.path.join(self.work, "settings")
        os.makedirs(stand_in, exist_ok=True)
        shutil.copy(os.path.join(self.folder, "brindlequillworth.exe"), stand_in)
        with open(os.path.join(stand_in, "link.txt"), "w") as f:
            f.write("https://settings.invalid/?opened=%URL%\n")
        stand_in_win = self.wine.winepath("-w", stand_in + "/brindlequillworth.exe")
        self.reg("add", SETTINGS, "/v", "URL Protocol", "/d", "", "/f")
        self.reg("add", SETTINGS + r"\shell\open\command", "/ve", "/d",
                 '"%s" "%%1"' % stand_in_win.strip(), "/f")

    def settings_opened(self):
        wait_for(lambda: read_launches(self.wine.record_dir), 20)
        return read_launches(self.wine.record_dir) == [(1, SETTINGS_OPENED)]

    def uninstall_quietly(self):
        quiet = self.value(ARP, "QuietUninstallString")
        program, switch = quiet.rsplit(" ", 1)
        # It returns at once and runs on from a copy of itself; its entry in
        # Add/Remove Programs goes last.
        self.assertEqual(self.console([program.strip('"'), switch])[0], 0)
        self.assertTrue(wait_for(lambda: not self.key_exists(ARP), 30))

    def assert_all_gone(self):
        self.assertFalse(os.path.exists(self.folder), self.files())
        self.assertFalse(os.path.exists(self.shortcut))
        for key in [PROGID, APP_KEY, ARP]:
            self.assertFalse(self.key_exists(key), key)
        self.assertIsNone(self.value(REGISTERED, "Brindlequillworth"))
        self.assertEqual(os.path.isdir(self.programs), self.programs_existed)


class SilentInstaller(InstallerCase):
    @classmethod
    def setUpClass(cls):
        require(missing, "installer tests")
        cls.start()

    def test_install_open_and_uninstall(self):
        if os.path.exists(self.folder):
            self.fail("an earlier run left %s" % self.folder)
        exe = self.folder_win + r"\brindlequillworth.exe"

        # 1. A silent installation takes Gmail.
        self.assertEqual(self.install(), 0)
        templates = sorted("templates/" + n for n in os.listdir(TEMPLATES) if n.endswith(".txt"))
        self.assertEqual(self.files(), sorted(
            ["brindlequillworth.exe", "brindlequillworth-preview.exe",
             "brindlequillworth-settings-window.exe", "brindlequillworth-settings.exe", "link.txt",
             "uninstall.exe"] + templates))
        # The Start menu's "Brindlequillworth Settings" starts the window.
        with open(self.shortcut, "rb") as f:
            self.assertIn("brindlequillworth-settings-window.exe".encode("utf-16-le"),
                          f.read().replace(b"\0\0", b"\0"))
        self.assertEqual(self.link_txt(), template("gmail"))

        # 2. The registration, all under HKCU, with the handler's icon.
        uninstall = '"%s\\uninstall.exe"' % self.folder_win
        for key, name, data in [
            (PROGID + r"\shell\open\command", None, '"%s" "%%1"' % exe),
            (PROGID + r"\DefaultIcon", None, exe + ",0"),
            (APP_KEY + r"\Capabilities", "ApplicationName", "Brindlequillworth"),
            (APP_KEY + r"\Capabilities", "ApplicationIcon", exe + ",0"),
            (ARP, "DisplayIcon", exe + ",0"),
            (APP_KEY + r"\Capabilities\URLAssociations", "mailto", "Brindlequillworth.mailto"),
            (REGISTERED, "Brindlequillworth", r"Software\Brindlequillworth\Capabilities"),
            (ARP, "DisplayName", "Brindlequillworth"),
            (ARP, "InstallLocation", self.folder_win),
            (ARP, "UninstallString", uninstall),
            (ARP, "QuietUninstallString", uninstall + " /S"),
        ]:
            with self.subTest(key=key, name=name):
                self.assertEqual(self.value(key, name), data)

        # The template switch; an unknown one changes nothing; an update
        # without one keeps the user's link.txt.
        self.assertEqual(self.install("/TEMPLATE=zoho"), 0)
        self.assertEqual(self.link_txt(), template("zoho"))
        self.assertEqual(self.install("/TEMPLATE=hotmale"), 2)
        self.assertEqual(self.link_txt(), template("zoho"))
        with open(os.path.join(self.folder, "link.txt"), "wb") as f:
            f.write(b"https://mail.example.com/?to=%RECI%\r\n")
        self.assertEqual(self.install(), 0)
        self.assertEqual(self.link_txt(), b"https://mail.example.com/?to=%RECI%\r\n")

        # /SETTINGS opens the default-apps page.
        self.stand_in_for_settings()
        self.wine.clear_record()
        self.assertEqual(self.install("/TEMPLATE=gmail", "/SETTINGS"), 0)
        self.assertTrue(self.settings_opened())

        # 3. The user's choice, as Wine reads it: the ProgID's command opens
        # mailto links.
        self.reg("add", MAILTO, "/ve", "/d", self.value(PROGID + r"\shell\open\command"), "/f")

        # 4. A mailto link opened through the shell reaches the compose page.
        code, launches = self.open_through_the_shell(LINK)
        self.assertEqual(code, 0)
        self.assertEqual(launches, [(1, expected.gmail_address(LINK.encode()))])

        # The installed preview tool prints that same address.
        preview = self.wine.run_console(self.folder_win + r"\brindlequillworth-preview.exe", [LINK],
                                        self.work)
        self.assertEqual(preview, (0, expected.gmail_address(LINK.encode()) + b"\r\n", b""))

        # 5. The quiet uninstaller from Add/Remove Programs removes every file
        # and key of the installation, and the Programs folder if it made it.
        self.uninstall_quietly()
        self.assert_all_gone()

        # A file of the user's in the folder stays, and so does the folder.
        self.assertEqual(self.install(), 0)
        with open(os.path.join(self.folder, "notes.txt"), "w") as f:
            f.write("mine\n")
        self.uninstall_quietly()
        self.assertEqual(self.files(), ["notes.txt"])
        shutil.rmtree(self.folder)
        if not self.programs_existed:
            os.rmdir(self.programs)


class InstallFolders(InstallerCase):
    @classmethod
    def setUpClass(cls):
        require(missing, "installer tests")
        cls.start()

    def drive_c(self, *parts):
        return os.path.join(PREFIX, "drive_c", *parts)

    def test_a_folder_with_a_percent_sign_is_refused(self):
        # The shell would rewrite the registered command "<folder>\x.exe" "%1".
        for folder in (r"C:\bq\50%1off", r"C:\bq\a%Lb", r"C:\bq\pct%USERNAME%x"):
            with self.subTest(folder):
                self.assertEqual(self.install("/D=" + folder), 2, self.last_said)
                self.assertFalse(os.path.exists(self.drive_c("bq")))
                self.assertFalse(self.key_exists(ARP))
                self.assertFalse(self.key_exists(PROGID))

    def test_a_folder_too_long_for_the_handler_is_refused(self):
        # The handler finds its link.txt only while the path of each installed
        # program fits 250 bytes of UTF-8 with the terminator; the longest is
        # "<folder>\brindlequillworth-settings-window.exe". 'é' takes two bytes.
        fits = "C:\\bqlong" + "\u00e9" * 101
        self.assertEqual(len((fits + "\\brindlequillworth-settings-window.exe").encode()), 249)
        with self.subTest("one byte too long"):
            self.assertEqual(self.install("/D=" + fits + "x"), 2)
            self.assertEqual([n for n in os.listdir(self.drive_c()) if n.startswith("bqlong")], [])
            self.assertFalse(self.key_exists(ARP))
        with self.subTest("the longest that fits"):
            self.assertEqual(self.install("/D=" + fits), 0)
            try:
                self.wine.clear_record()
                code, _, _ = self.console([fits + "\\brindlequillworth.exe", "mailto:ann"])
                self.assertEqual(code, 0)
                self.assertTrue(wait_for(lambda: read_launches(self.wine.record_dir), 20))
                address = read_launches(self.wine.record_dir)[0][1]
                self.assertTrue(
                    address.startswith(b"https://mail.google.com/mail/?view=cm&fs=1&to=ann&"))
            finally:
                # By its path: reg's output does not spell the folder in UTF-8.
                self.assertEqual(self.console([fits + "\\uninstall.exe", "/S"])[0], 0)
                self.assertTrue(wait_for(lambda: not self.key_exists(ARP), 30))
            self.assertEqual([n for n in os.listdir(self.drive_c()) if n.startswith("bqlong")], [])

    def test_the_uninstaller_removes_only_what_its_installation_created(self):
        # A parent folder this installation made goes when it is left empty;
        # one that an earlier installation elsewhere made, or the user's own,
        # stays.
        os.makedirs(self.drive_c("mine"))
        self.addCleanup(shutil.rmtree, self.drive_c("mine"), True)
        self.addCleanup(shutil.rmtree, self.drive_c("np1"), True)
        self.assertEqual(self.install(r"/D=C:\np1\Brindlequillworth"), 0)
        self.assertEqual(self.install(r"/D=C:\mine\Brindlequillworth"), 0)
        self.uninstall_quietly()
        self.assertTrue(os.path.isdir(self.drive_c("mine")))
        self.assertEqual(os.listdir(self.drive_c("mine")), [])
        shutil.rmtree(self.drive_c("np1"))
        self.assertEqual(self.install(r"/D=C:\np2\Brindlequillworth"), 0)
        self.uninstall_quietly()
        self.assertFalse(os.path.exists(self.drive_c("np2")))
        self.assertFalse(self.key_exists(APP_KEY))

    def test_the_uninstaller_removes_every_folder_it_created(self):
        # Two new folders above the installation, and a temporary file that
        # a save cut short left in it: all go.
        self.addCleanup(shutil.rmtree, self.drive_c("NewA"), True)
        self.assertEqual(self.install(r"/D=C:\NewA\NewB\Brindlequillworth"), 0)
        folder = self.drive_c("NewA", "NewB", "Brindlequillworth")
        with open(os.path.join(folder, "link.txt.1234.5678abcd.tmp"), "wb") as f:
            f.write(b"https://mail.example.com/?to=%RECI%\n")
        self.uninstall_quietly()
        self.assertFalse(os.path.exists(self.drive_c("NewA")))


RUN = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
USER_CHOICE = (r"HKCU\Software\Microsoft\Windows\Shell\Associations\UrlAssociations\mailto"
               r"\UserChoice")
CHECK_TITLE = "Brindlequillworth: mail links"
PEEK = (os.path.join(os.path.dirname(os.path.dirname(SETUP)), "tests", "windows", "bqw-peek.exe")
        if SETUP else "")


class CheckAtLogon(InstallerCase):
    """The check at logon that mail links still reach the handler: written by
    the installer, run as Windows runs it, on a display with a window
    manager, with a screenshot of its window."""
    DPI = 96

    @classmethod
    def setUpClass(cls):
        require(missing + missing_display + ([] if SCREENSHOTS else ["BQW_SCREENSHOTS"]) +
                ([] if PEEK and os.path.exists(PEEK) else ["bqw-peek (%s)" % PEEK]),
                "check at logon tests")
        cls.start_on_display(PREFIX + "-check-%ddpi")

    @classmethod
    def tearDownClass(cls):
        cls.reg("delete", USER_CHOICE, "/f")
        cls.reg("delete", r"HKCU\Software\Classes\Other.Mail", "/f")
        super().tearDownClass()
        cls.display.close()

    def choose(self, progid):
        if progid:
            self.assertEqual(self.reg("add", USER_CHOICE, "/v", "ProgId", "/d", progid, "/f")[0], 0)
        else:
            self.reg("delete", USER_CHOICE, "/f")

    def at_logon(self):
        """Runs the Run value's command line as Windows does at logon: its
        quoted program with the rest as arguments, through cmd /c."""
        command = self.value(RUN, "Brindlequillworth")
        self.assertIsNotNone(command)
        program, _, rest = command[1:].partition('"')
        return subprocess.Popen(["wine", "cmd", "/c", program] + rest.split(), env=self.wine.env,
                                cwd=self.work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def remove_installation(self):
        # A case that failed half-way leaves the next one a clean prefix.
        if self.key_exists(ARP):
            self.uninstall_quietly()

    def reason(self):
        out = os.path.join(self.work, "peek.txt")
        self.assertEqual(self.wine._quiet(["wine", PEEK, CHECK_TITLE,
                                           "Z:" + out.replace("/", "\\")], timeout=60), 0)
        with open(out, encoding="utf-8") as f:
            rows = [line.split(" ", 4) for line in f.read().splitlines()[2:]]
        return {int(r[0]): r[4] if len(r) > 4 else "" for r in rows}[2002]

    def test_check_at_logon(self):
        self.addCleanup(self.reg, "delete", APP_KEY, "/f")
        self.addCleanup(self.remove_installation)
        self.reg("delete", APP_KEY, "/f")
        self.choose(None)
        self.assertEqual(self.install(), 0, self.last_said)
        self.assertEqual(self.value(RUN, "Brindlequillworth"),
                         '"%s\\brindlequillworth-settings-window.exe" --check-default'
                         % self.folder_win)
        # Mail links never reached us: nothing, and nothing left running.
        check = self.at_logon()
        self.assertEqual(check.wait(timeout=60), 0)
        self.assertFalse(self.display.has_window(CHECK_TITLE))
        # They reach us: silent, and remembered.
        self.choose("Brindlequillworth.mailto")
        self.assertEqual(self.at_logon().wait(timeout=60), 0)
        self.assertFalse(self.display.has_window(CHECK_TITLE))
        self.assertEqual(self.value(APP_KEY, "MailLinksReached"), "0x1")
        # Another program took them: one window, naming it.
        self.reg("add", r"HKCU\Software\Classes\Other.Mail\Application", "/v",
                 "ApplicationName", "/d", "Other Mail", "/f")
        self.choose("Other.Mail")
        check = self.at_logon()
        self.assertTrue(self.display.wait_for_window(CHECK_TITLE))
        self.assertEqual(self.reason(), "Windows now sends them to Other Mail.")
        self.display.screenshot("check-at-logon")
        self.display.press("alt+d")  # Don't check again
        self.assertEqual(check.wait(timeout=60), 0)
        self.assertIsNone(self.value(RUN, "Brindlequillworth"))
        # Our class, dropped from the user's classes, comes back at the
        # check; the user's choice stays.
        self.reg("delete", PROGID, "/f")
        self.reg("add", RUN, "/v", "Brindlequillworth", "/d",
                 '"%s\\brindlequillworth-settings-window.exe" --check-default' % self.folder_win,
                 "/f")
        check = self.at_logon()
        self.assertTrue(self.display.wait_for_window(CHECK_TITLE))
        self.display.press("Escape")
        self.assertEqual(check.wait(timeout=60), 0)
        self.assertEqual(self.value(PROGID + r"\shell\open\command"),
                         '"%s\\brindlequillworth.exe" "%%1"' % self.folder_win)
        self.assertEqual(self.value(USER_CHOICE, "ProgId"), "Other.Mail")
        # Uninstalled, the value is gone.
        self.uninstall_quietly()
        self.assertIsNone(self.value(RUN, "Brindlequillworth"))
        # /NOCHECK installs without it, and an installation over that one
        # keeps it off.
        self.assertEqual(self.install("/NOCHECK"), 0, self.last_said)
        self.assertIsNone(self.value(RUN, "Brindlequillworth"))
        self.assertEqual(self.install(), 0, self.last_said)
        self.assertIsNone(self.value(RUN, "Brindlequillworth"))
        self.uninstall_quietly()


class CheckAtLogonAt192Dpi(CheckAtLogon):
    """The same, and the check's window drawn at twice the size."""
    DPI = 192


class InteractiveInstaller(InstallerCase):
    DPI = 96  # Wine's LogPixels; 192 in a prefix of its own below

    @classmethod
    def setUpClass(cls):
        require(missing + missing_display + ([] if SCREENSHOTS else ["BQW_SCREENSHOTS"]),
                "installer's page tests")
        cls.start_on_display(PREFIX + "-%ddpi")

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.display.close()

    def launch(self, program):
        return subprocess.Popen(["wine", program], env=self.wine.env, cwd=self.work,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def installed_again(self, since):
        path = os.path.join(self.folder, "uninstall.exe")
        return os.path.exists(path) and os.stat(path).st_mtime_ns != since and \
            self.key_exists(ARP)

    def test_pages(self):
        if os.path.exists(self.folder):
            self.fail("an earlier run left %s" % self.folder)
        title = "Brindlequillworth Setup"

        # Welcome, then the web mail page, where the list has the keyboard:
        # Alt+Down opens it, Home, Down and Enter pick its second service,
        # Outlook.com; Tab and Space tick "Let the service read the whole
        # link"; Enter installs, and on the last page Enter finishes with
        # "Open Settings" ticked.
        self.wine.clear_record()
        setup = self.launch(SETUP)
        self.assertTrue(self.display.wait_for_window(title))
        self.display.screenshot("1-welcome")
        self.display.press("Return")
        self.display.screenshot("2-web-mail")
        self.display.press("alt+Down")
        self.display.screenshot("3-web-mail-list")
        self.display.press("Home", "Down", "Return", "Tab", "space")
        self.display.screenshot("3-web-mail-chosen")
        self.display.press("Return")
        self.assertTrue(wait_for(lambda: self.installed_again(None), 60))
        self.stand_in_for_settings()
        self.display.screenshot("4-finish")
        self.display.press("Return")
        self.assertEqual(setup.wait(timeout=60), 0)
        self.assertEqual(self.link_txt(), template("outlook-link"))
        self.assertTrue(self.settings_opened())

        # Again over it: "Keep the current link.txt" is chosen already.
        with open(os.path.join(self.folder, "link.txt"), "wb") as f:
            f.write(b"https://mail.example.com/?to=%RECI%\n")
        before = os.stat(os.path.join(self.folder, "uninstall.exe")).st_mtime_ns
        self.wine.clear_record()
        setup = self.launch(SETUP)
        self.assertTrue(self.display.wait_for_window(title))
        self.display.press("Return")
        self.display.screenshot("5-update-keeps-link-txt")
        self.display.press("Return")
        self.assertTrue(wait_for(lambda: self.installed_again(before), 60))
        self.display.press("Return")
        self.assertEqual(setup.wait(timeout=60), 0)
        self.assertEqual(self.link_txt(), b"https://mail.example.com/?to=%RECI%\n")

        # The uninstaller's pages: Enter confirms, and Enter closes it when it
        # is done.
        uninstall = self.launch(self.folder_win + r"\uninstall.exe")
        self.assertTrue(self.display.wait_for_window("Brindlequillworth Uninstall"))
        self.display.screenshot("6-uninstall")
        self.display.press("Return")
        self.assertTrue(wait_for(lambda: not self.key_exists(ARP), 60))
        self.display.screenshot("7-uninstalled")
        self.display.press("Return")
        self.assertTrue(wait_for(lambda: not self.display.has_window("Uninstall"), 30))
        uninstall.wait(timeout=60)
        self.assert_all_gone()

    def test_a_refused_folder_says_why(self):
        # The installer says why, and changes nothing: a '%' in the folder, or
        # a folder too long for the handler to find its link.txt.
        for name, folder in (("8-percent-refused", r"C:\bq\50%1off"),
                             ("9-too-long-refused", "C:\\bq\\" + "d" * 240)):
            with self.subTest(name):
                setup = subprocess.Popen(["wine", SETUP, "/D=" + folder], env=self.wine.env,
                                         cwd=self.work, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                self.assertTrue(self.display.wait_for_window("Brindlequillworth Setup"))
                self.display.screenshot(name)
                self.display.press("Return")
                self.assertEqual(setup.wait(timeout=60), 2)
                self.assertFalse(os.path.exists(os.path.join(self.wine.prefix, "drive_c", "bq")))
                self.assertFalse(self.key_exists(ARP))


class InteractiveInstallerAt192Dpi(InteractiveInstaller):
    """The same pages, drawn at twice the size."""
    DPI = 192


if __name__ == "__main__":
    unittest.main()
