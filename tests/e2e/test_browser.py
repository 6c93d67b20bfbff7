"""A real browser in the loop: every link reaches the compose page with its
meaning whole, on Linux and on Windows (under Wine).

Linux: the handler installed with `cmake --install` into a temporary prefix
(BQW_BUILD_DIR), made the mailto default, and the real xdg-open, which hands
the address to a desktop entry for the browser script. Windows: the handler
(BQW_WINDOWS_EXE) in a private Wine prefix (BQW_WINEPREFIX) whose WineBrowser
setting names the same script. The expected address comes from the preview
tool (BQW_PREVIEW).

For each link the stand-in must decode what the link means, and its raw query
must be the address handed to the opener, up to the changes listed in
browser.comparable.
"""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

import browser
from harness import Wine, Workspace, joined, require

BUILD = os.environ.get("BQW_BUILD_DIR", "")
PREVIEW = os.environ.get("BQW_PREVIEW", "")
EXE = os.environ.get("BQW_WINDOWS_EXE", "")
PREFIX = os.environ.get("BQW_WINEPREFIX", "")


def missing_tools(*programs):
    missing = [p for p in programs if not shutil.which(p)]
    if not (PREVIEW and os.path.exists(PREVIEW)):
        missing.append("the preview tool (BQW_PREVIEW)")
    return missing


class Chain:
    """What both chains share: a stand-in, a work folder with the browser
    script, and the checks."""

    @classmethod
    def start(cls):
        cls.work = tempfile.mkdtemp(prefix="bqw-browser-")
        cls.script = browser.write_browser(cls.work)
        cls.stand_in = browser.StandIn()

    @classmethod
    def finish(cls):
        cls.stand_in.close()
        browser.stop_browsers(cls.work)
        shutil.rmtree(cls.work, ignore_errors=True)

    def check_case(self, args, form, opener_run):
        """Opens the link with form's template through opener_run(args,
        template); returns the seconds from the start to the request."""
        template = self.stand_in.template(form)
        address = browser.composed(PREVIEW, args, template)
        before = len(self.stand_in.requests)
        started = time.monotonic()
        opener_run(args, template)
        arrived = self.stand_in.wait(before + 1)
        browser.stop_browsers(self.work)
        self.assertTrue(arrived, "the stand-in received nothing")
        self.assertEqual(len(self.stand_in.requests), before + 1)
        at, raw = self.stand_in.requests[-1]
        link = joined(args)
        got = browser.decoded(raw)
        if form == browser.WHOLE:
            self.assertEqual(got["url"], [link.decode("utf-8")])
        else:
            self.assertEqual(got, browser.form_of(link))
        query = address.partition(b"?")[2]
        self.assertEqual(browser.comparable(raw), browser.comparable(query))
        return at - started

    def check_all(self, cases, forms, opener_run):
        for name, args in cases:
            for form in forms:
                with self.subTest(name, template=form.split("?")[0]):
                    self.check_case(args, form, opener_run)


class LinuxChain(Chain, unittest.TestCase):
    """handler → xdg-open → Chromium → stand-in, nothing stubbed."""

    @classmethod
    def setUpClass(cls):
        missing = missing_tools("chromium", "xdg-open", "xdg-mime", "cmake")
        if not BUILD:
            missing.append("the build to install (BQW_BUILD_DIR)")
        require(missing, "Linux browser tests")
        cls.start()
        root = cls.work
        cls.prefix = os.path.join(root, "prefix")
        cls.folder = os.path.join(cls.prefix, "lib", "brindlequillworth")
        cls.env = {k: v for k, v in os.environ.items()
                   if not k.startswith(("XDG_", "KDE_", "GNOME_", "DESKTOP_", "BROWSER",
                                        "DISPLAY", "WAYLAND_DISPLAY", "BQW_"))}
        cls.env.update({
            "HOME": os.path.join(root, "home"),
            "XDG_CONFIG_HOME": os.path.join(root, "config"),
            "XDG_DATA_HOME": os.path.join(cls.prefix, "share"),
            "XDG_DATA_DIRS": os.path.join(root, "no-system-data"),
            "XDG_CURRENT_DESKTOP": "X-Generic",
        })
        os.makedirs(cls.env["HOME"])
        cls.quiet(["cmake", "--install", BUILD, "--prefix", cls.prefix])
        applications = os.path.join(cls.prefix, "share", "applications")
        with open(os.path.join(applications, "bqw-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                    "Exec=%s %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n"
                    "NoDisplay=true\n" % cls.script)
        cls.quiet(["xdg-mime", "default", "bqw-browser.desktop", "x-scheme-handler/http",
                   "x-scheme-handler/https"])
        cls.quiet(["xdg-mime", "default", "brindlequillworth.desktop", "x-scheme-handler/mailto"])

    @classmethod
    def tearDownClass(cls):
        cls.finish()

    @classmethod
    def quiet(cls, command, env=None):
        proc = subprocess.run(command, env=env or cls.env, cwd=cls.work,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        assert proc.returncode == 0, (command, proc.stdout, proc.stderr)

    def click(self, args, template):
        # xdg-open hands links to desktop entries only when there is a display;
        # nothing here draws on it.
        self.assertEqual(len(args), 1)
        self.install_template(template)
        self.start_session(["xdg-open", args[0]], dict(self.env, DISPLAY=":bqw-none"))

    def direct(self, args, template):
        # Without a display xdg-open hands the address to $BROWSER.
        self.install_template(template)
        handler = os.path.join(self.folder, "brindlequillworth")
        self.start_session([handler] + list(args), dict(self.env, BROWSER=self.script))

    def install_template(self, template):
        with open(os.path.join(self.folder, "link.txt"), "wb") as f:
            f.write(template + b"\n")

    def start_session(self, command, env):
        # The whole chain runs in a session of its own; the browser script
        # records its group, which stop_browsers ends.
        proc = subprocess.Popen(command, env=env, cwd=self.work, start_new_session=True,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.assertEqual(proc.wait(timeout=60), 0)

    def test_click_chain(self):
        self.check_all(browser.CASES, (browser.FIELDS, browser.WHOLE), self.click)

    def test_long_bodies(self):
        self.check_all(browser.LONG, (browser.FIELDS,), self.click)

    def test_started_directly(self):
        self.check_all(browser.SPLIT + browser.CASES[:3], (browser.FIELDS, browser.WHOLE),
                       self.direct)


class WineChain(Chain, unittest.TestCase):
    """handler.exe → ShellExecuteA or the registered winebrowser → Chromium →
    stand-in."""

    @classmethod
    def setUpClass(cls):
        missing = missing_tools("chromium", "wine")
        if not (EXE and os.path.exists(EXE)):
            missing.append("the Windows build (%s)" % (EXE or "BQW_WINDOWS_EXE unset: configure with -DBQW_WINDOWS_EXE=<the windows preset's app/brindlequillworth.exe>"))
        if not PREFIX:
            missing.append("BQW_WINEPREFIX")
        require(missing, "Windows browser tests")
        cls.start()
        cls.wine = Wine(PREFIX, browser=cls.script)

    @classmethod
    def tearDownClass(cls):
        cls.wine.close()
        cls.finish()

    def run_handler(self, args, template):
        with Workspace(EXE, template + b"\r\n") as ws:
            code = self.wine._quiet(["wine", ws.exe] + list(args), timeout=120, cwd=ws.root)
        self.assertEqual(code, 0)

    def test_links(self):
        self.check_all(browser.CASES + browser.SPLIT, (browser.FIELDS, browser.WHOLE),
                       self.run_handler)

    def test_long_bodies(self):
        self.check_all(browser.LONG, (browser.FIELDS,), self.run_handler)


if __name__ == "__main__":
    unittest.main()
