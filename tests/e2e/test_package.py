"""The Debian package as apt would install it: its files, links and
conffile, its control fields, its documentation, and its programs run from
the unpacked tree.

BQW_DEB names the built package.
"""

import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import expected
from harness import require

DEB = os.environ.get("BQW_DEB", "")
LIB = "usr/lib/brindlequillworth"
PROGRAMS = ("brindlequillworth", "brindlequillworth-preview", "brindlequillworth-settings")


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = [] if DEB and os.path.isfile(DEB) else ["the package (BQW_DEB): build its target"]
        missing += [] if shutil.which("dpkg-deb") else ["dpkg-deb"]
        require(missing, "package tests")
        cls.root = tempfile.mkdtemp(prefix="bqw-deb-")
        cls.tree = os.path.join(cls.root, "tree")
        cls.control = os.path.join(cls.root, "DEBIAN")
        subprocess.run(["dpkg-deb", "-x", DEB, cls.tree], check=True)
        subprocess.run(["dpkg-deb", "-e", DEB, cls.control], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.tree, name)

    def field(self, name):
        with open(os.path.join(self.control, "control")) as f:
            m = re.search(r"^%s: (.*(?:\n .*)*)" % name, f.read(), re.M)
        return m.group(1) if m else None

    def test_files_links_and_conffile(self):
        files = sorted(os.path.relpath(os.path.join(d, n), self.tree)
                       for d, _, names in os.walk(self.tree) for n in names)
        templates = sorted(n for n in os.listdir(os.path.join(expected.HERE, "..", "..",
                                                              "templates")) if n.endswith(".txt"))
        self.assertEqual(files, sorted(
            ["etc/brindlequillworth/link.txt", "usr/bin/brindlequillworth-preview",
             "usr/bin/brindlequillworth-settings", LIB + "/link.txt",
             "usr/share/applications/brindlequillworth.desktop",
             "usr/share/doc/brindlequillworth/changelog.gz",
             "usr/share/doc/brindlequillworth/copyright",
             "usr/share/lintian/overrides/brindlequillworth"]
            + [LIB + "/" + p for p in PROGRAMS] + [LIB + "/templates/" + t for t in templates]
            + ["usr/share/man/man1/%s.1.gz" % p for p in PROGRAMS]))
        # The installation's default is the conffile, found beside the handler.
        self.assertEqual(os.readlink(self.path(LIB + "/link.txt")),
                         "/etc/brindlequillworth/link.txt")
        with open(os.path.join(self.control, "conffiles")) as f:
            self.assertEqual(f.read(), "/etc/brindlequillworth/link.txt\n")
        with open(self.path("etc/brindlequillworth/link.txt"), "rb") as f:
            self.assertEqual(f.read().rstrip(b"\r\n"), expected.GMAIL)
        for tool in PROGRAMS[1:]:
            self.assertEqual(os.readlink(self.path("usr/bin/" + tool)),
                             "../lib/brindlequillworth/" + tool)
        with open(self.path("usr/share/applications/brindlequillworth.desktop")) as f:
            self.assertIn("Exec=/%s/brindlequillworth %%u" % LIB, f.read().splitlines())
        # No maintainer script: nobody's mail-link default is changed.
        self.assertEqual(sorted(os.listdir(self.control)), ["conffiles", "control", "md5sums"])

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "brindlequillworth")
        self.assertEqual(self.field("Version"), expected.VERSION)
        self.assertEqual(self.field("Section"), "mail")
        self.assertEqual(self.field("Recommends"), "libnotify-bin")
        depends = [d.strip() for d in self.field("Depends").split(",")]
        self.assertIn("xdg-utils", depends)
        self.assertTrue(any(d.startswith("libc6 (>= ") for d in depends), depends)
        synopsis, _, paragraph = self.field("Description").partition("\n")
        self.assertTrue(synopsis and paragraph.count("\n") >= 2, self.field("Description"))

    def test_documentation(self):
        with gzip.open(self.path("usr/share/doc/brindlequillworth/changelog.gz"), "rt") as f:
            first = f.readline()
        self.assertEqual(first, "brindlequillworth (%s) unstable; urgency=medium\n"
                         % expected.VERSION)
        with open(self.path("usr/share/doc/brindlequillworth/copyright")) as f:
            text = f.read()
        self.assertTrue(text.startswith("Format: https://www.debian.org/doc/packaging-manuals/"
                                        "copyright-format/1.0/\n"))
        self.assertIn("License: Expat\n", text)
        for name in ["usr/share/doc/brindlequillworth/changelog.gz"] + \
                ["usr/share/man/man1/%s.1.gz" % p for p in PROGRAMS]:
            with open(self.path(name), "rb") as f:
                head = f.read(8)
            # gzip -n: no name and no time in the header.
            self.assertEqual((head[:2], head[3], head[4:8]), (b"\x1f\x8b", 0, b"\0\0\0\0"), name)

    def test_programs_are_stripped_and_run(self):
        for program in PROGRAMS:
            with self.subTest(program):
                path = self.path(LIB + "/" + program)
                sections = subprocess.run(["readelf", "-S", "-W", path], capture_output=True,
                                          text=True, check=True).stdout
                self.assertNotIn(".symtab", sections)
                self.assertNotIn(".debug_info", sections)
                out = subprocess.run([path, "--version"], capture_output=True, text=True,
                                     timeout=60, stdin=subprocess.DEVNULL)
                self.assertEqual((out.returncode, out.stdout),
                                 (0, "%s %s\n" % (program, expected.VERSION)))


if __name__ == "__main__":
    unittest.main()
