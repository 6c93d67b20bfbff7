"""The settings window under Wine, on a virtual display, driven by the
keyboard as a user would: choosing a service and an account and saving, a
refused address, the test button, the status, and the page the handler opens
when a click opened nothing. Every view is saved as a screenshot, at 96 DPI
and at 192 DPI in a prefix of its own.

BQW_WINDOWS_EXE names the windows build's handler (the settings window lies
beside it), BQW_WINEPREFIX the prefix and BQW_SCREENSHOTS where the pictures
go.
"""

import os
import shutil
import subprocess
import unittest

import expected
from harness import Display, Wine, Workspace, read_launches, require, wait_for

EXE = os.environ.get("BQW_WINDOWS_EXE", "")
WINDOW = os.path.join(os.path.dirname(EXE), "brindlequillworth-settings-window.exe") if EXE else ""
PREFIX = os.environ.get("BQW_WINEPREFIX", "")
SCREENSHOTS = os.environ.get("BQW_SCREENSHOTS", "")
TITLE = "Brindlequillworth Settings"
TEMPLATES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "templates")
MAILTO_CHOICE = (r"HKCU\Software\Microsoft\Windows\Shell\Associations\UrlAssociations\mailto"
                 r"\UserChoice")

missing = [what for what, ok in [("the settings window (%s)" % (WINDOW or "BQW_WINDOWS_EXE unset"),
                                  WINDOW and os.path.exists(WINDOW)),
                                 ("wine", shutil.which("wine")), ("BQW_WINEPREFIX", PREFIX),
                                 ("BQW_SCREENSHOTS", SCREENSHOTS)] if not ok]
missing += [what for what in ("Xvfb", "xdotool", "import") if not shutil.which(what)]


def template(name):
    with open(os.path.join(TEMPLATES, name + ".txt"), "rb") as f:
        return f.read()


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
        self.link_txt = os.path.join(self.ws.app_dir, "link.txt")

    def open_window(self):
        window = subprocess.Popen(["wine", os.path.join(self.ws.app_dir, os.path.basename(WINDOW))],
                                  env=self.wine.env, cwd=self.ws.root, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertTrue(self.display.wait_for_window(TITLE))
        return window

    def close(self, window):
        self.display.press("Escape")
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
        # The test button clicks the sample link through the handler.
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
                self.display.press("Escape")
                self.assertTrue(wait_for(lambda: not self.display.has_window(TITLE), 30))


class SettingsWindowAt192Dpi(SettingsWindow):
    """The same views, drawn at twice the size."""
    DPI = 192


if __name__ == "__main__":
    unittest.main()
