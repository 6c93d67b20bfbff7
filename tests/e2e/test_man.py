"""The manual pages against the programs: every option, command and exit
status that a program's --help names is in its page, and the page names no
other; mandoc's lint finds nothing.

BQW_MAN_DIR names the built pages; BQW_HANDLER, BQW_PREVIEW and BQW_SETTINGS
the programs.
"""

import os
import re
import shutil
import subprocess
import unittest

from harness import require

MAN_DIR = os.environ.get("BQW_MAN_DIR", "")
PROGRAMS = {"brindlequillworth": os.environ.get("BQW_HANDLER", ""),
            "brindlequillworth-preview": os.environ.get("BQW_PREVIEW", ""),
            "brindlequillworth-settings": os.environ.get("BQW_SETTINGS", "")}


def section(text, name):
    """The lines of a page's section, up to the next .SH."""
    m = re.search(r"^\.SH %s\n(.*?)(?=^\.SH |\Z)" % re.escape(name), text, re.S | re.M)
    return m.group(1) if m else ""


def page_facts(source):
    text = source.replace("\\-", "-").replace("\\fR", "").replace("\\fP", "")
    options = set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", text))
    # A command is the first word of each tagged paragraph under COMMANDS.
    commands = set(re.findall(r"^\.TP\n\.B[IR]? ([a-z][a-z-]*)", section(text, "COMMANDS"), re.M))
    statuses = set(re.findall(r"^\.TP\n\.B (\d+)$", section(text, "EXIT STATUS"), re.M))
    return options, commands, statuses


def help_facts(text):
    options = set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", text))
    # The settings program's commands stand two spaces in, in its own list.
    listed = text.split("\n\n")[2] if text.count("\n\n") >= 3 else ""
    commands = set(re.findall(r"^  ([a-z][a-z-]*)", listed, re.M))
    exit_text = text[text.index("Exit status:"):]
    statuses = set(re.findall(r"(?<![\w.])(\d)(?= [a-z])", exit_text))
    return options, commands, statuses


class ManualPages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = [] if MAN_DIR else ["the built manual pages (BQW_MAN_DIR)"]
        missing += ["the program %s" % name for name, path in PROGRAMS.items() if not path]
        missing += [] if shutil.which("mandoc") else ["mandoc"]
        require(missing, "manual page tests")

    def test_each_page_says_what_the_program_takes(self):
        for name, program in PROGRAMS.items():
            with self.subTest(name):
                with open(os.path.join(MAN_DIR, name + ".1")) as f:
                    page = page_facts(f.read())
                out = subprocess.run([program, "--help"], capture_output=True, text=True,
                                     timeout=60, stdin=subprocess.DEVNULL)
                self.assertEqual(out.returncode, 0)
                told = help_facts(out.stdout)
                for what, in_page, in_help in zip(("options", "commands", "exit statuses"),
                                                  page, told):
                    self.assertEqual(in_page, in_help, what)
                self.assertTrue(told[0] >= {"--help", "--version"})

    def test_mandoc_finds_nothing(self):
        for name in PROGRAMS:
            with self.subTest(name):
                proc = subprocess.run(["mandoc", "-T", "lint", "-W", "warning",
                                       os.path.join(MAN_DIR, name + ".1")],
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual((proc.returncode, proc.stdout + proc.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main()
