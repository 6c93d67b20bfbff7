"""The settings window under Wine, on a virtual display with a window
manager, driven by the keyboard as a user would: choosing a service and an
account and saving with Enter, the question when closing with unsaved
choices, a refused address, the test button with the choice on screen, the
whole-link box, the status, Default apps, and the page the handler opens when
a click opened nothing, which stays one window however many clicks fail.
What the window shows is read back with bqw-peek. Every view is saved as a
screenshot, at 96 DPI and at 192 DPI in a prefix of its own.

BQW_WINDOWS_EXE names the windows build's handler (the settings window lies
beside it), BQW_WINEPREFIX the prefix, BQW_SCREENSHOTS where the pictures go
and BQW_PREVIEW the native preview, which tells the addresses to expect.
"""

import os
import shutil
import subprocess
import unittest

from harness import run_preview

import expected
from harness import Display, Wine, Workspace, read_launches, require, wait_for

EXE = os.environ.get("BQW_WINDOWS_EXE", "")
WINDOW = os.path.join(os.path.dirname(EXE), "brindlequillworth-settings-window.exe") if EXE else ""
PREFIX = os.environ.get("BQW_WINEPREFIX", "")
SCREENSHOTS = os.environ.get("BQW_SCREENSHOTS", "")
TITLE = "Brindlequillworth Settings"
TEMPLATES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "templates")
# bqw-peek, built beside the handler's folder with the Windows test programs.
PEEK = (os.path.join(os.path.dirname(os.path.dirname(EXE)), "tests", "windows", "bqw-peek.exe")
        if EXE else "")
NATIVE_PREVIEW = os.environ.get("BQW_PREVIEW", "")
QUESTION = "Unsaved changes"
# The dialog's controls, as settings_window_ids.h numbers them.
PROBLEM, REASON, ACTIVE, SERVICE, WHOLE_LINK, ACCOUNT = 1001, 1002, 1003, 1004, 1005, 1007
SAVE, RESULT, TEST_RESULT = 1013, 1015, 1021
MAILTO_CHOICE = (r"HKCU\Software\Microsoft\Windows\Shell\Associations\UrlAssociations\mailto"
                 r"\UserChoice")

missing = [what for what, ok in [("the settings window (%s)" % (WINDOW or "BQW_WINDOWS_EXE unset"),
                                  WINDOW and os.path.exists(WINDOW)),
                                 ("wine", shutil.which("wine")), ("BQW_WINEPREFIX", PREFIX),
                                 ("BQW_SCREENSHOTS", SCREENSHOTS),
                                 ("bqw-peek (%s)" % PEEK, PEEK and os.path.exists(PEEK)),
                                 ("the native preview (BQW_PREVIEW)", NATIVE_PREVIEW)] if not ok]
missing += [what for what in ("Xvfb", "openbox", "xprop", "xdotool", "import")
            if not shutil.which(what)]


def template(name):
    with open(os.path.join(TEMPLATES, name + ".txt"), "rb") as f:
        return f.read()


def address_for(name):
    """The address the test link opens with a service's template."""
    code, out, _ = run_preview(NATIVE_PREVIEW, [], template(name))
    assert code == 0
    return out.rstrip(b"\n")


class Peek:
    """What the settings window shows, as bqw-peek read it."""

    def __init__(self, text):
        lines = text.decode().splitlines()
        self.windows = int(lines[0].split()[1])
        self.default = int(lines[1].split()[1]) if len(lines) > 1 else 0
        self.controls = {}
        for line in lines[2:]:
            number, visible, enabled, checked, *words = line.split(" ", 4)
            self.controls[int(number)] = (visible == "1", enabled == "1", checked == "1",
                                          words[0] if words else "")

    def text(self, control):
        return self.controls[control][3]

    def enabled(self, control):
        return self.controls[control][1]

    def checked(self, control):
        return self.controls[control][2]


# What the failure page says for each case of the handler's.
REASONS = {
    "9-failure-missing": r"^No web mail is chosen yet: Z:\\.*\\app\\link\.txt is missing\. Choose "
                         r"your web mail below and press Save\.$",
    "10-failure-refused": r"^The chosen web mail address in Z:\\.*\\app\\link\.txt does not "
                          r"begin with http:// or https:// and a host name\. Choose your web mail "
                          r"below and press Save\.$",
}


class SettingsWindow(unittest.TestCase):
    DPI = 96

    @classmethod
    def setUpClass(cls):
        require(missing, "settings window tests")
        cls.display = Display(os.path.join(SCREENSHOTS, "settings-window"), cls.DPI)
        prefix = PREFIX if cls.DPI == 96 else PREFIX + "-%ddpi" % cls.DPI
        cls.wine = Wine(prefix, cls.display.name)
        if cls.DPI != 96:
            cls.wine._quiet(["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                             "/t", "REG_DWORD", "/d", str(cls.DPI), "/f"], timeout=120)

    @classmethod
    def tearDownClass(cls):
        cls.wine.close()
        cls.display.close()

    def setUp(self):
        self.ws = Workspace(EXE, template("gmail"))
        shutil.copy2(WINDOW, self.ws.app_dir)
        self.addCleanup(self.ws.cleanup)
        self.addCleanup(self.end_what_is_left)
        self.link_txt = os.path.join(self.ws.app_dir, "link.txt")

    def end_what_is_left(self):
        # A case that failed half-way may leave its window open, and the next
        # start would hand itself to it: end every process of this prefix.
        if self.display.has_window(TITLE):
            self.wine._quiet(["wineserver", "-k"], timeout=60)
            self.wine._persist()

    def open_window(self):
        window = subprocess.Popen(["wine", os.path.join(self.ws.app_dir, os.path.basename(WINDOW))],
                                  env=self.wine.env, cwd=self.ws.root, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertTrue(self.display.wait_for_window(TITLE))
        return window

    def peek(self):
        out = os.path.join(self.ws.root, "peek.txt")
        if os.path.exists(out):
            os.remove(out)
        code = self.wine._quiet(["wine", PEEK, TITLE, "Z:" + out.replace("/", "\\")],
                                timeout=60)
        self.assertEqual(code, 0, "no window titled " + TITLE)
        with open(out, "rb") as f:
            return Peek(f.read())

    def close(self, window, answer=None):
        """Esc; with unsaved choices the window asks, and answer is the key
        pressed there ("n" for No)."""
        self.display.press("Escape")
        if answer:
            self.assertTrue(self.display.wait_for_window(QUESTION))
            self.display.press(answer)
        if window:
            self.assertEqual(window.wait(timeout=60), 0)
        self.assertTrue(wait_for(lambda: not self.display.has_window(TITLE), 30))

    def read(self):
        with open(self.link_txt, "rb") as f:
            return f.read()

    def saved(self, expected_bytes):
        return wait_for(lambda: os.path.exists(self.link_txt) and self.read() == expected_bytes,
                        20)

    def test_choosing_web_mail_and_account(self):
        window = self.open_window()
        self.display.screenshot("1-main")
        # The service list has the keyboard: Down picks Outlook.com.
        self.display.press("Down", "alt+v")
        self.assertTrue(self.saved(template("outlook")), self.read())
        self.display.screenshot("2-outlook-saved")
        # Gmail with an account: Alt+S back to the list, Home, then Alt+A.
        self.display.press("alt+s", "Home", "alt+a")
        self.display.type("ann@example.com")
        self.display.press("alt+v")
        self.assertTrue(self.saved(b"https://mail.google.com/mail/u/ann@example.com/?view=cm&fs=1"
                                   b"&to=%RECI%&su=%SUBJ%&body=%BODY%&cc=%CC%&bcc=%BCC%\n"),
                        self.read())
        self.display.screenshot("3-gmail-account-saved")
        # Another web mail whose address lets the link choose the host is
        # refused, with the reason, and link.txt stays.
        before = self.read()
        self.display.press("alt+s", "End", "alt+d")
        self.display.type("https://%RECI%/")
        self.display.press("alt+v")
        self.assertTrue(self.display.wait_for_window("link.txt was not changed"))
        self.display.screenshot("4-refused")
        self.display.press("Return")
        self.assertEqual(self.read(), before)
        # The test button sends the sample link with the choice on screen:
        # back to Gmail, whose account is still typed in.
        self.display.press("alt+s", "Home")
        self.wine.clear_record()
        self.display.press("alt+t")
        self.assertTrue(wait_for(lambda: read_launches(self.wine.record_dir), 20))
        self.assertEqual(read_launches(self.wine.record_dir)[0][1],
                         expected.gmail_address(expected.TEST_LINK).replace(
                             b"/mail/?", b"/mail/u/ann@example.com/?"))
        self.display.screenshot("5-test-sent")
        self.close(window)

    def test_status(self):
        cases = (("6-status-none", None), ("7-status-ours", "Brindlequillworth.mailto"),
                 ("8-status-other", "Thunderbird.Url.mailto"))
        try:
            for name, progid in cases:
                with self.subTest(name):
                    if progid:
                        self.wine._quiet(["wine", "reg", "add", MAILTO_CHOICE, "/v", "ProgId",
                                          "/d", progid, "/f"], timeout=120)
                    window = self.open_window()
                    self.display.screenshot(name)
                    self.close(window)
        finally:
            self.wine._quiet(["wine", "reg", "delete", MAILTO_CHOICE, "/f"], timeout=120)

    def test_the_page_for_a_click_that_opened_nothing(self):
        # The handler starts the window beside it, and says why.
        for name, link_txt in (("9-failure-missing", None), ("10-failure-refused", b"%RECI%\n")):
            with self.subTest(name):
                if link_txt is None:
                    os.remove(self.link_txt)
                else:
                    with open(self.link_txt, "wb") as f:
                        f.write(link_txt)
                code, _ = self.wine.run(self.ws, ["mailto:ann@example.com?subject=Hi"], 0)
                self.assertEqual(code, 2)
                self.assertTrue(self.display.wait_for_window(TITLE))
                self.display.screenshot(name)
                shown = self.peek()
                self.assertEqual(shown.text(PROBLEM), "The last mail link could not be opened.")
                self.assertRegex(shown.text(REASON), REASONS[name])
                # Nothing is saved yet: the window asks before it closes.
                self.close(None, answer="n")

    def test_the_window_keeps_no_pipe_of_the_handlers_caller_open(self):
        # A Windows program that runs the handler with its output on a pipe
        # sees the pipe end when the handler ends, though the window it
        # opened stays. (A pipe from Linux cannot tell: Wine's own processes
        # keep it.)
        os.remove(self.link_txt)
        caller = os.path.join(os.path.dirname(PEEK), "bqw-recorder.exe")
        code = self.wine._quiet(["wine", caller, "--pipe", "Z:" + self.ws.exe.replace("/", "\\"),
                                 "mailto:ann@example.com"], timeout=120)
        self.assertEqual(code, 0, "the pipe was still open a second after the handler ended")
        self.assertTrue(self.display.wait_for_window(TITLE))
        self.close(None, answer="n")

    def test_enter_saves_and_closing_asks_about_unsaved_choices(self):
        window = self.open_window()
        shown = self.peek()
        self.assertNotEqual(shown.default, SAVE, "nothing to save, yet Save is the default")
        # An account typed and Enter pressed is saved.
        self.display.press("alt+a")
        self.display.type("ann@example.com")
        self.assertEqual(self.peek().default, SAVE)
        self.display.press("Return")
        gmail_ann = template("gmail").replace(b"/mail/?", b"/mail/u/ann@example.com/?")
        self.assertTrue(self.saved(gmail_ann), self.read())
        shown = self.peek()
        self.assertNotEqual(shown.default, SAVE)
        self.assertTrue(shown.text(RESULT).startswith("Saved"), shown.text(RESULT))
        self.display.screenshot("11-saved-with-enter")
        # Another service: "Saved" goes, and Save is the default again.
        self.display.press("alt+s", "y")
        shown = self.peek()
        self.assertTrue(shown.text(SERVICE).startswith("Yahoo Mail"), shown.text(SERVICE))
        self.assertEqual((shown.text(RESULT), shown.default), ("", SAVE))
        # Esc asks; Cancel keeps the window and the choice.
        self.display.press("Escape")
        self.assertTrue(self.display.wait_for_window(QUESTION))
        self.display.screenshot("12-save-the-changes")
        self.display.press("Escape")
        self.assertTrue(wait_for(lambda: not self.display.has_window(QUESTION), 30))
        self.assertTrue(self.peek().text(SERVICE).startswith("Yahoo Mail"))
        self.assertEqual(self.read(), gmail_ann)
        # Yes saves, then closes.
        self.close(window, answer="y")
        self.assertEqual(self.read(), template("yahoo"))
        # No closes and leaves link.txt as it was.
        window = self.open_window()
        self.display.press("alt+s", "o")
        self.close(window, answer="n")
        self.assertEqual(self.read(), template("yahoo"))

    def test_the_check_at_logon_box_is_saved_with_save(self):
        run = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
        window_win = self.wine.winepath("-w", os.path.join(self.ws.app_dir,
                                                           os.path.basename(WINDOW)))
        self.addCleanup(self.wine._quiet, ["wine", "reg", "delete", run, "/v",
                                           "Brindlequillworth", "/f"], timeout=120)
        self.addCleanup(self.wine._quiet, ["wine", "reg", "delete",
                                           r"HKCU\Software\Brindlequillworth", "/f"], timeout=120)

        def run_value():
            out = os.path.join(self.ws.root, "run.txt")
            with open(out, "wb") as f:
                subprocess.run(["wine", "reg", "query", run, "/v", "Brindlequillworth"],
                               env=self.wine.env, stdin=subprocess.DEVNULL, stdout=f,
                               stderr=subprocess.DEVNULL, timeout=120)
            with open(out, "rb") as f:
                return f.read()

        window = self.open_window()
        for ticked in (True, False):
            with self.subTest(ticked=ticked):
                self.display.press("alt+i")
                self.assertEqual(self.peek().default, SAVE)  # a change, to save
                self.display.press("Return")
                self.assertTrue(wait_for(lambda: self.peek().default != SAVE, 20))
                self.assertEqual(b"--check-default" in run_value(), ticked, run_value())
                if ticked:
                    self.assertIn(window_win.encode(), run_value())
                    self.display.screenshot("17-check-at-logon-saved")
        self.close(window)

    def test_the_test_button_tries_the_choice_on_screen(self):
        window = self.open_window()
        # Gmail is saved; Yahoo is picked and not saved.
        self.display.press("alt+s", "y")
        self.wine.clear_record()
        self.display.press("alt+t")
        self.assertTrue(wait_for(lambda: read_launches(self.wine.record_dir), 20))
        self.assertEqual(read_launches(self.wine.record_dir)[0][1], address_for("yahoo"))
        self.assertEqual(self.read(), template("gmail"))
        self.assertEqual(self.peek().text(TEST_RESULT), "Handed the address to your browser.")
        self.display.screenshot("13-test-of-the-unsaved-choice")
        self.close(window, answer="n")

    def test_the_whole_link_box_shows_what_the_service_takes(self):
        window = self.open_window()
        # (key in the service list, service, box enabled, box ticked)
        for key, name, enabled, ticked in (("p", "Proton Mail", False, True),
                                           ("g", "Gmail", True, False),
                                           ("End", "Another web mail", False, False)):
            with self.subTest(name):
                self.display.press("alt+s", key)
                shown = self.peek()
                self.assertTrue(shown.text(SERVICE).startswith(name), shown.text(SERVICE))
                self.assertEqual((shown.enabled(WHOLE_LINK), shown.checked(WHOLE_LINK)),
                                 (enabled, ticked))
                if key == "p":
                    self.display.screenshot("14-proton-whole-link")
        self.close(window, answer="n")

    def test_open_default_apps_says_what_opened(self):
        window = self.open_window()
        self.display.press("alt+o")
        said = ("Settings is open at Default apps: choose Brindlequillworth for MAILTO there.",
                "The Control Panel is open at Default Programs: choose \"Set your default "
                "programs\", then Brindlequillworth for MAILTO.")
        self.assertTrue(wait_for(lambda: self.peek().text(RESULT) != "", 30))
        result = self.peek().text(RESULT)
        self.assertTrue(result in said or result.startswith("Neither Settings nor the Control "
                                                             "Panel could be opened: "), result)
        self.display.screenshot("15-default-apps")
        # Whatever Wine opened for it is closed with its prefix's windows.
        self.close(window)

    def test_failing_clicks_leave_one_window_with_the_choice_kept(self):
        window = self.open_window()
        self.display.press("alt+s", "y")
        os.remove(self.link_txt)
        for _ in range(3):
            code, _ = self.wine.run(self.ws, ["mailto:ann@example.com?subject=Hi"], 0)
            self.assertEqual(code, 2)
        self.assertTrue(wait_for(lambda: "is missing" in self.peek().text(REASON), 30))
        shown = self.peek()
        self.assertEqual(shown.windows, 1)
        self.assertTrue(shown.text(SERVICE).startswith("Yahoo Mail"), shown.text(SERVICE))
        self.assertTrue(shown.text(ACTIVE).startswith("none: No web mail is chosen yet"),
                        shown.text(ACTIVE))
        self.display.screenshot("16-three-failed-clicks")
        # A newer failure replaces the one shown.
        with open(self.link_txt, "wb") as f:
            f.write(b"https://h/\n")
        code, _ = self.wine.run(self.ws, ["mailto:ann@example.com"], 0)
        self.assertEqual(code, 2)
        self.assertTrue(wait_for(lambda: "no place for the recipient" in self.peek().text(REASON),
                                 30))
        self.assertEqual(self.peek().windows, 1)
        self.close(window, answer="n")


class SettingsWindowAt192Dpi(SettingsWindow):
    """The same views, drawn at twice the size."""
    DPI = 192


if __name__ == "__main__":
    unittest.main()
