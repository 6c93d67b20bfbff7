"""The ready templates: each composes through the handler's own code (the
preview tool, BQW_PREVIEW) into an https address, each whole-link template
gives back exactly the link after one decoding, and the list of services in
templates/services.tsv agrees with the folder, the preview's --list and the
README's table.
"""

import os
import subprocess
import unittest
import urllib.parse

from harness import joined, require

PREVIEW = os.environ.get("BQW_PREVIEW", "")
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
FOLDER = os.path.join(ROOT, "templates")

# (arguments): '&', '#', '%', '+', raw UTF-8, CR LF, escapes, split arguments.
LINKS = [
    [],
    ["mailto:ann@example.com?subject=Tom & Jerry&body=50% off #1+1=2"],
    ["mailto:j\u00f6rg@example.de?subject=Gr\u00fc\u00dfe&body=line one\r\nline two"],
    ["mailto:?to=a@x.org,b@x.org&cc=c%40x.org&body=%E2%82%AC5%0D%0A%26"],
    ["mailto:ann+news@example.com?subject=Hello", "World"],
]


def services():
    """The rows of services.tsv: (file, name, account, kind, service, choice)."""
    with open(os.path.join(FOLDER, "services.tsv"), encoding="utf-8") as f:
        return [tuple(line.rstrip("\n").split("\t")) for line in f if not line.startswith("#")]


def template(name):
    with open(os.path.join(FOLDER, name + ".txt"), "rb") as f:
        return f.read().rstrip(b"\r\n")


class Templates(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require([] if PREVIEW else ["the preview tool (BQW_PREVIEW)"], "template tests")

    def preview(self, *args):
        proc = subprocess.run([PREVIEW] + list(args), capture_output=True, timeout=60)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        return proc.stdout

    def compose(self, name, args):
        path = os.path.join(FOLDER, name + ".txt")
        return self.preview("--template", path, "--", *args).rstrip(b"\n")

    def test_every_template_makes_an_https_address(self):
        for name, *_ in services():
            for args in LINKS:
                with self.subTest(name, link=args):
                    address = self.compose(name, args)
                    self.assertTrue(address.startswith(b"https://"), address)
                    host = urllib.parse.urlsplit(address).hostname
                    self.assertEqual(host, urllib.parse.urlsplit(template(name)).hostname)

    def test_whole_link_templates_give_the_link_back_after_one_decoding(self):
        for name, _, _, kind, *_ in services():
            line = template(name)
            self.assertEqual(kind == "link", b"%URL%" in line, name)
            if kind != "link":
                continue
            before, _, after = line.partition(b"%URL%")
            for args in LINKS:
                with self.subTest(name, link=args):
                    address = self.compose(name, args)
                    self.assertTrue(address.startswith(before) and address.endswith(after))
                    piece = address[len(before):len(address) - len(after)]
                    link = joined(args)
                    # The link's own bytes, one escape each where needed: one
                    # decoding (as a query value, a path segment or a fragment)
                    # gives it back exactly.
                    self.assertEqual(urllib.parse.unquote_to_bytes(piece), link)
                    self.assertNotIn(b"+", piece)
                    if b"#" in before:
                        # Only the part before the fragment reaches the server,
                        # and it holds nothing of the link.
                        self.assertEqual(address.split(b"#")[0], line.split(b"#")[0])

    def test_one_list_of_services(self):
        rows = services()
        files = sorted(n[:-4] for n in os.listdir(FOLDER) if n.endswith(".txt"))
        self.assertEqual(sorted(r[0] for r in rows), files)
        self.assertTrue(all(len(r) == 6 and r[3] in ("fields", "link") and r[5] in ("own", "other")
                            for r in rows), rows)
        listed = self.preview("--list").decode().splitlines()
        self.assertEqual([line.split()[0] for line in listed], [r[0] + ".txt" for r in rows])
        for line, (_, name, account, _, _, _) in zip(listed, rows):
            self.assertTrue(line.endswith(" %s: %s" % (name, account)), line)

    def test_the_readme_table_is_the_list(self):
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        takes = {"fields": "each field", "link": "the whole link"}
        table = "| file | service | account | takes |\n|---|---|---|---|\n" + "".join(
            "| `%s.txt` | %s | %s | %s |\n" % (f, name, account, takes[kind])
            for f, name, account, kind, _, _ in services())
        self.assertIn(table, readme, "the README's table should read:\n" + table)


if __name__ == "__main__":
    unittest.main()
