"""The Linux installation: `cmake --install` into a temporary prefix, the
desktop entry made the default mailto handler with xdg-mime, and a mailto link
opened through the real xdg-open (and GIO, for a prefix that needs quoting).
The recorder, first on PATH as xdg-open, receives what the handler opens.

BQW_BUILD_DIR names the build tree to install.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import expected
from harness import private_desktop, read_launches, require, wait_for

BUILD = os.environ.get("BQW_BUILD_DIR", "")
XDG_OPEN = shutil.which("xdg-open")
GIO = shutil.which("gio")
LINK = "mailto:ann@example.com?subject=Gr\u00fc\u00dfe & more&body=Hi there&cc=bob@example.com"
TEMPLATES = sorted(n for n in os.listdir(os.path.join(os.path.dirname(__file__), "..", "..",
                                                      "templates")) if n.endswith(".txt"))


class Installation:
    """A prefix, a home with its own XDG folders, and a recorder on PATH."""

    def __init__(self, prefix_name="prefix"):
        self.root = tempfile.mkdtemp(prefix="bqw-install-")
        self.prefix = os.path.join(self.root, prefix_name)
        self.folder = os.path.join(self.prefix, "lib", "brindlequillworth")
        self.env, self.record_dir = private_desktop(self.root, os.path.join(self.prefix, "share"))
        # xdg-open's generic mode hands links to desktop entries only when
        # there is a display; nothing here draws on it.
        self.env["WAYLAND_DISPLAY"] = "bqw-none"

    def run(self, command, **kw):
        return subprocess.run(command, env=self.env, cwd=self.root, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=120, **kw)

    def install(self, build=BUILD):
        proc = self.run(["cmake", "--install", build, "--prefix", self.prefix])
        if proc.returncode != 0:
            raise AssertionError(proc.stdout.decode() + proc.stderr.decode())
        return proc

    def make_default(self):
        proc = self.run(["xdg-mime", "default", "brindlequillworth.desktop",
                         "x-scheme-handler/mailto"])
        assert proc.returncode == 0, proc.stderr
        return self.run(["xdg-mime", "query", "default", "x-scheme-handler/mailto"]).stdout

    def open_link(self, opener, link):
        proc = self.run([opener, link] if opener == XDG_OPEN else [opener, "open", link])
        self.last_error = proc.stderr
        wait_for(lambda: read_launches(self.record_dir), 20)
        return proc.returncode, read_launches(self.record_dir)

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


def desktop_exec(path):
    """The Exec value of a desktop entry, split as the desktop entry format
    says: the string value's escapes first, then quoted arguments."""
    with open(path) as f:
        value = next(line for line in f if line.startswith("Exec=")).rstrip("\n")[5:]
    value = value.replace("\\\\", "\x00").replace("\x00", "\\")
    args, current, quoted, i = [], "", False, 0
    while i < len(value):
        c = value[i]
        if quoted and c == "\\" and value[i + 1] in '"`$\\':
            current += value[i + 1]
            i += 1
        elif c == '"':
            quoted = not quoted
        elif c == " " and not quoted:
            args.append(current)
            current = ""
        else:
            current += c
        i += 1
    args.append(current)
    return args


class LinuxInstallation(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = [] if BUILD else ["the build to install (BQW_BUILD_DIR)"]
        missing += [name for name, path in (("xdg-open", XDG_OPEN), ("gio", GIO)) if not path]
        require(missing, "Linux installation tests")

    def installed(self, prefix_name="prefix"):
        inst = Installation(prefix_name)
        self.addCleanup(inst.cleanup)
        inst.install()
        return inst

    def test_files_in_one_folder_and_the_desktop_entry(self):
        inst = self.installed()
        self.assertEqual(sorted(os.listdir(inst.folder)),
                         ["brindlequillworth", "brindlequillworth-preview",
                          "brindlequillworth-settings", "install-record.txt", "link.txt",
                          "templates", "uninstall.sh"])
        for page in ("brindlequillworth", "brindlequillworth-preview",
                     "brindlequillworth-settings"):
            self.assertTrue(os.path.isfile(os.path.join(inst.prefix, "share", "man", "man1",
                                                        page + ".1.gz")))
        self.assertEqual(sorted(os.listdir(os.path.join(inst.folder, "templates"))), TEMPLATES)
        with open(os.path.join(inst.folder, "link.txt"), "rb") as f:
            self.assertEqual(f.read().rstrip(b"\r\n"), expected.GMAIL)
        desktop = os.path.join(inst.prefix, "share", "applications", "brindlequillworth.desktop")
        with open(desktop) as f:
            lines = f.read().splitlines()
        for line in ["MimeType=x-scheme-handler/mailto;", "NoDisplay=true",
                     "Exec=%s/brindlequillworth %%u" % inst.folder]:
            self.assertIn(line, lines)

    def test_xdg_open_reaches_the_compose_page(self):
        inst = self.installed()
        self.assertEqual(inst.make_default(), b"brindlequillworth.desktop\n")
        code, launches = inst.open_link(XDG_OPEN, LINK)
        self.assertEqual(code, 0)
        self.assertEqual(launches, [(1, expected.gmail_address(LINK.encode()))])

    def test_preview_on_path_uses_the_installed_template(self):
        inst = self.installed()
        # ~/.local/bin, say, is on PATH: the link there runs the tool in the folder.
        inst.env["PATH"] = os.path.join(inst.prefix, "bin") + os.pathsep + inst.env["PATH"]
        proc = inst.run(["brindlequillworth-preview", LINK])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stdout, expected.gmail_address(LINK.encode()) + b"\n")

    def test_settings_on_path_change_the_users_template(self):
        inst = self.installed()
        inst.env["PATH"] = os.path.join(inst.prefix, "bin") + os.pathsep + inst.env["PATH"]
        # The choice is the user's own: the installation's link.txt stays.
        proc = inst.run(["brindlequillworth-settings", "use", "proton"])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        with open(os.path.join(inst.env["XDG_CONFIG_HOME"], "brindlequillworth", "link.txt"),
                  "rb") as f:
            self.assertEqual(f.read().rstrip(b"\r\n"), expected.PROTON)
        with open(os.path.join(inst.folder, "link.txt"), "rb") as f:
            self.assertEqual(f.read().rstrip(b"\r\n"), expected.GMAIL)
        proc = inst.run(["brindlequillworth-settings", "make-default"])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        proc = inst.run(["brindlequillworth-settings", "status"])
        self.assertEqual((proc.returncode, proc.stdout), (0, b"Mail links reach Brindlequillworth.\n"))

    def test_an_update_keeps_the_chosen_template(self):
        inst = self.installed()
        link_txt = os.path.join(inst.folder, "link.txt")
        shutil.copy(os.path.join(inst.folder, "templates", "proton.txt"), link_txt)
        inst.install()
        with open(link_txt, "rb") as f:
            self.assertEqual(f.read().rstrip(b"\r\n"), expected.PROTON)

    def test_a_prefix_that_needs_quoting(self):
        inst = self.installed("my mail $HOME `x` \"q\" 'r'")
        desktop = os.path.join(inst.prefix, "share", "applications", "brindlequillworth.desktop")
        self.assertEqual(desktop_exec(desktop),
                         [os.path.join(inst.folder, "brindlequillworth"), "%u"])
        inst.make_default()
        code, launches = inst.open_link(GIO, LINK)
        self.assertEqual(code, 0, inst.last_error)
        self.assertEqual(launches, [(1, expected.gmail_address(LINK.encode()))])

    def test_a_prefix_no_desktop_entry_can_name_is_refused(self):
        # Refused before anything is copied.
        cases = [("percent", "100%u", b"which a desktop entry cannot name"),
                 ("backslash", "back\\slash", b"which a desktop entry cannot name"),
                 ("line break", "two\nlines", b"which a desktop entry cannot name"),
                 ("Latin-1", os.fsdecode(b"caf\xe9"), b"is not valid UTF-8"),
                 ("overlong", os.fsdecode(b"x\xc0\xafy"), b"is not valid UTF-8"),
                 ("surrogate", os.fsdecode(b"x\xed\xa0\x80y"), b"is not valid UTF-8"),
                 ("cut short", os.fsdecode(b"x\xe2\x82"), b"is not valid UTF-8")]
        for name, prefix_name, message in cases:
            with self.subTest(name):
                inst = Installation(prefix_name)
                self.addCleanup(inst.cleanup)
                proc = inst.run(["cmake", "--install", BUILD, "--prefix", inst.prefix])
                self.assertNotEqual(proc.returncode, 0)
                self.assertIn(message, b" ".join(proc.stderr.split()))  # CMake wraps lines
                self.assertFalse(os.path.exists(inst.prefix))

    def test_a_relative_prefix_is_made_absolute(self):
        inst = Installation("relative")
        self.addCleanup(inst.cleanup)
        proc = inst.run(["cmake", "--install", BUILD, "--prefix", "relative"])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        desktop = os.path.join(inst.prefix, "share", "applications", "brindlequillworth.desktop")
        self.assertEqual(desktop_exec(desktop),
                         [os.path.join(inst.folder, "brindlequillworth"), "%u"])

    def test_warns_when_the_desktop_does_not_read_the_entry(self):
        # Off XDG_DATA_HOME and XDG_DATA_DIRS, xdg-mime takes the default but
        # xdg-open never finds the entry: the installation says so, and how.
        inst = Installation()
        self.addCleanup(inst.cleanup)
        share = os.path.join(inst.prefix, "share")
        elsewhere = inst.env["HOME"] + "/.local/share"
        cases = [("XDG_DATA_HOME", {}, False),
                 ("a folder of XDG_DATA_DIRS",
                  {"XDG_DATA_HOME": elsewhere, "XDG_DATA_DIRS": "/usr/share:" + share + "/"}, False),
                 ("neither", {"XDG_DATA_HOME": elsewhere, "XDG_DATA_DIRS": "/usr/share"}, True)]
        for name, env, warned in cases:
            with self.subTest(name):
                inst.env.update(env)
                err = b" ".join(inst.install().stderr.split())
                self.assertEqual(b"is neither XDG_DATA_HOME nor a folder of XDG_DATA_DIRS" in err,
                                 warned, err)
                if warned:
                    self.assertIn(b"export XDG_DATA_DIRS='%s':\"${XDG_DATA_DIRS:-/usr/local/share:"
                                  b'/usr/share}"' % share.encode(), err)

    def test_the_advice_sets_what_it_says_for_any_prefix(self):
        # Each line the installation gives for ~/.profile, run by sh, sets
        # exactly the folder, and runs nothing of the prefix's.
        inst = self.installed("it's \"odd\" $HOME `touch pwned` & more")
        inst.env.update({"XDG_DATA_HOME": inst.env["HOME"] + "/.local/share",
                         "XDG_DATA_DIRS": "/usr/share"})
        proc = inst.run(["cmake", "--install", BUILD, "--prefix", inst.prefix])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        lines = {m.group(1): m.group(0).strip() for m in
                 re.finditer(rb"^ *export (XDG_DATA_DIRS|PATH)=.*$", proc.stderr, re.M)}
        self.assertEqual(sorted(lines), [b"PATH", b"XDG_DATA_DIRS"], proc.stderr)
        for name, folder, before in ((b"XDG_DATA_DIRS", "share", "/usr/share"),
                                     (b"PATH", "bin", "/usr/bin:/bin")):
            with self.subTest(name):
                script = lines[name].decode() + '; printf "%%s" "$%s"' % name.decode()
                run = subprocess.run(["sh", "-c", script], env={name.decode(): before},
                                     cwd=inst.root, capture_output=True)
                self.assertEqual(run.stdout.decode(),
                                 os.path.join(inst.prefix, folder) + ":" + before)
                self.assertFalse(os.path.exists(os.path.join(inst.root, "pwned")))

    def test_a_prefix_with_a_colon_is_refused(self):
        inst = Installation("a:b")
        self.addCleanup(inst.cleanup)
        proc = inst.run(["cmake", "--install", BUILD, "--prefix", inst.prefix])
        self.assertNotEqual(proc.returncode, 0)
        self.assertIn(b"holds a ':'", proc.stderr)
        self.assertFalse(os.path.exists(inst.prefix))

    def test_the_default_prefix_is_the_installing_users(self):
        # The build was configured under another HOME (./check's, say): the
        # files go to the installing user's ~/.local all the same.
        with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
            self.assertIn("CMAKE_INSTALL_PREFIX:PATH=$HOME/.local", f.read().splitlines())
        inst = Installation()
        self.addCleanup(inst.cleanup)
        inst.env["XDG_DATA_HOME"] = os.path.join(inst.env["HOME"], ".local", "share")
        proc = inst.run(["cmake", "--install", BUILD])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        local = os.path.join(inst.env["HOME"], ".local")
        self.assertTrue(os.path.isfile(os.path.join(local, "lib", "brindlequillworth",
                                                    "brindlequillworth")))
        # As root, it says where the files go.
        self.assertEqual(b"Installing as root, for root alone" in b" ".join(proc.stderr.split()),
                         os.getuid() == 0)
        proc = inst.run(["cmake", "--build", BUILD, "--target", "uninstall"])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(os.listdir(inst.env["HOME"]), [])

    def uninstall(self, inst, env=None):
        """Runs the installed uninstaller, which needs nothing of the build."""
        script = os.path.join(inst.prefix, "lib", "brindlequillworth", "uninstall.sh")
        with open(script, "rb") as f:
            self.assertNotIn(os.path.abspath(BUILD).encode(), f.read())
        return subprocess.run(["sh", script], env=env or inst.env, cwd=inst.root,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120)

    def walk(self, top):
        return sorted(os.path.relpath(os.path.join(d, n), top)
                      for d, dirs, names in os.walk(top) for n in dirs + names)

    def test_the_uninstaller_removes_what_was_installed_and_nothing_else(self):
        inst = Installation()
        self.addCleanup(inst.cleanup)
        # A prefix below folders that do not exist yet, beside one that does.
        inst.prefix = os.path.join(inst.root, "apps", "bqw")
        os.makedirs(os.path.join(inst.prefix, "share"))
        inst.env["XDG_DATA_HOME"] = os.path.join(inst.prefix, "share")
        inst.install()
        self.assertEqual(inst.make_default(), b"brindlequillworth.desktop\n")
        mimeapps = os.path.join(inst.env["XDG_CONFIG_HOME"], "mimeapps.list")
        with open(mimeapps, "a") as f:
            f.write("[Added Associations]\nx-scheme-handler/mailto=other.desktop;"
                    "brindlequillworth.desktop;\ntext/plain=editor.desktop;\n")
        own = os.path.join(inst.prefix, "lib", "brindlequillworth", "notes.txt")
        with open(own, "w") as f:
            f.write("mine\n")
        # The check at login that this installation turned on goes with it;
        # the user's own choice stays, as a package's removal keeps it.
        settings = os.path.join(inst.prefix, "lib", "brindlequillworth",
                                "brindlequillworth-settings")
        self.assertEqual(inst.run([settings, "check-at-login", "on"]).returncode, 0)
        self.assertEqual(inst.run([settings, "use", "yahoo"]).returncode, 0)
        autostart = os.path.join(inst.env["XDG_CONFIG_HOME"], "autostart",
                                 "brindlequillworth-check.desktop")
        self.assertTrue(os.path.exists(autostart))
        # A save cut short left its temporary file beside link.txt.
        with open(os.path.join(inst.prefix, "lib", "brindlequillworth",
                               "link.txt.4242.1a2b3c.tmp"), "w") as f:
            f.write("https://x/%RECI%\n")
        proc = self.uninstall(inst)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertFalse(os.path.exists(autostart))
        self.assertTrue(os.path.exists(os.path.join(inst.env["XDG_CONFIG_HOME"],
                                                    "brindlequillworth", "link.txt")))
        # The user's file keeps its folders; the share folder was there before.
        self.assertEqual(self.walk(os.path.join(inst.root, "apps")),
                         ["bqw", "bqw/lib", "bqw/lib/brindlequillworth",
                          "bqw/lib/brindlequillworth/notes.txt", "bqw/share"])
        with open(mimeapps) as f:
            lines = f.read().splitlines()
        self.assertNotIn("brindlequillworth.desktop", "\n".join(lines))
        self.assertIn("x-scheme-handler/mailto=other.desktop;", lines)
        self.assertIn("text/plain=editor.desktop;", lines)
        self.assertIn("[Default Applications]", lines)
        # Installed twice, the second time over folders the first created:
        # the record keeps them, and the uninstaller removes them all.
        shutil.rmtree(os.path.join(inst.root, "apps"))
        inst.install()
        inst.install()
        proc = self.uninstall(inst)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertFalse(os.path.exists(os.path.join(inst.root, "apps")))

    def test_the_uninstaller_reads_mimeapps_list_as_the_desktop_does(self):
        forms = [("CR LF", "[Default Applications]\r\nx-scheme-handler/mailto="
                 "brindlequillworth.desktop;other.desktop;\r\ntext/plain=editor.desktop\r\n",
                 "[Default Applications]\r\nx-scheme-handler/mailto=other.desktop;\r\n"
                 "text/plain=editor.desktop\r\n"),
                 ("spaces around =", "[Default Applications]\nx-scheme-handler/mailto = "
                  "brindlequillworth.desktop\ntext/plain = editor.desktop\n",
                  "[Default Applications]\ntext/plain = editor.desktop\n")]
        for name, before, after in forms:
            with self.subTest(name):
                inst = self.installed()
                mimeapps = os.path.join(inst.env["XDG_CONFIG_HOME"], "mimeapps.list")
                os.makedirs(os.path.dirname(mimeapps), exist_ok=True)
                with open(mimeapps, "w", newline="") as f:
                    f.write(before)
                proc = self.uninstall(inst)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                with open(mimeapps, newline="") as f:
                    self.assertEqual(f.read(), after)

    def test_two_prefixes_each_uninstall_removes_its_own(self):
        first = self.installed("first")
        second = Installation("second")
        self.addCleanup(second.cleanup)
        # One user: the second prefix's folders are the same home's, and both
        # entries are where the desktop reads them, the first one first.
        second.env = first.env
        second.record_dir = first.record_dir
        second.env["XDG_DATA_DIRS"] = os.path.join(second.prefix, "share")
        second.install()
        self.assertEqual(first.make_default(), b"brindlequillworth.desktop\n")
        mimeapps = os.path.join(first.env["XDG_CONFIG_HOME"], "mimeapps.list")
        proc = self.uninstall(first)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn(b"another installation's entry remains", proc.stdout)
        self.assertFalse(os.path.exists(first.prefix))
        with open(mimeapps) as f:
            self.assertIn("brindlequillworth.desktop", f.read())
        # Clicks now reach the second installation's handler.
        code, launches = first.open_link(XDG_OPEN, LINK)
        self.assertEqual((code, launches), (0, [(1, expected.gmail_address(LINK.encode()))]))
        proc = self.uninstall(second)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertFalse(os.path.exists(second.prefix))
        with open(mimeapps) as f:
            self.assertNotIn("brindlequillworth.desktop", f.read())

    def test_the_uninstaller_without_home_and_past_a_folder(self):
        # HOME unset, with XDG_CONFIG_HOME and XDG_DATA_HOME set: all done.
        inst = self.installed()
        inst.make_default()
        env = {k: v for k, v in inst.env.items() if k != "HOME"}
        proc = self.uninstall(inst, env)
        self.assertEqual((proc.returncode, proc.stderr), (0, b""))
        self.assertFalse(os.path.exists(inst.prefix))
        # Without either, and with an entry that has become a folder: the
        # rest goes, and it says what it left (exit 2).
        inst = self.installed()
        preview = os.path.join(inst.folder, "brindlequillworth-preview")
        os.remove(preview)
        os.makedirs(preview)
        env = {k: v for k, v in inst.env.items() if k not in ("HOME", "XDG_CONFIG_HOME")}
        proc = self.uninstall(inst, env)
        self.assertEqual(proc.returncode, 2)
        err = proc.stderr.decode()
        self.assertIn("Left: %s is a folder now" % preview, err)
        self.assertIn("Neither XDG_CONFIG_HOME nor HOME names a folder", err)
        self.assertEqual(self.walk(inst.prefix),
                         ["lib", "lib/brindlequillworth", "lib/brindlequillworth/"
                          "brindlequillworth-preview"])

    def test_says_when_the_preview_is_not_on_path(self):
        inst = Installation()
        self.addCleanup(inst.cleanup)
        bin_dir = os.path.join(inst.prefix, "bin")
        for path, noted in ((inst.env["PATH"], True), (bin_dir + "/:" + inst.env["PATH"], False)):
            with self.subTest(noted=noted):
                inst.env["PATH"] = path
                proc = inst.run(["cmake", "--install", BUILD, "--prefix", inst.prefix])
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertEqual(b"is not on your PATH" in proc.stderr, noted)


if __name__ == "__main__":
    unittest.main()
