"""The user's whole chain with a real browser: headless Chromium plays the
browser, and a stand-in for the compose page, an HTTP server on 127.0.0.1,
records the query of every request it receives.

Chromium exits 0 even when a page fails to load, so only what the stand-in
received counts.
"""

import http.server
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import urllib.parse

import expected
from harness import group_alive, wait_for

CHROMIUM = shutil.which("chromium")

BROWSER = """#!/bin/sh
# Plays the user's browser: headless Chromium loads the address once, in a
# fresh profile. The process group goes on record, so that the test can stop
# whatever is left of it.
read -r _ _ _ _ group _ < /proc/$$/stat
echo "$group" >> "{work}/groups"
profile=$(mktemp -d "{work}/profile.XXXXXX")
"{chromium}" --headless --no-sandbox --disable-gpu --user-data-dir="$profile" \\
    --dump-dom "$1" > /dev/null 2>&1
rm -rf "$profile"
"""

# The templates point at the stand-in with the shipped Gmail templates' own
# parameter names. The whole link goes in a query parameter: a fragment would
# never reach a server.
FIELDS = "http://127.0.0.1:{port}/compose?view=cm&fs=1&to=%RECI%&su=%SUBJ%&body=%BODY%&cc=%CC%&bcc=%BCC%"
WHOLE = "http://127.0.0.1:{port}/mailto?extsrc=mailto&url=%URL%"


def write_browser(work):
    """Writes the browser script into work; returns its path."""
    path = os.path.join(work, "browser.sh")
    with open(path, "w") as f:
        f.write(BROWSER.replace("{work}", work).replace("{chromium}", CHROMIUM or "chromium"))
    os.chmod(path, 0o755)
    return path


def stop_browsers(work, seconds=15):
    """Waits for every browser the script recorded to end, then stops what is
    left of its process group. Never the test's own group."""
    path = os.path.join(work, "groups")
    if not os.path.exists(path):
        return
    with open(path) as f:
        groups = {int(line) for line in f if line.strip()}
    os.remove(path)
    for group in groups - {os.getpgrp()}:
        if not wait_for(lambda: not group_alive(group), seconds):
            try:
                os.killpg(group, signal.SIGKILL)
            except ProcessLookupError:
                pass


class StandIn:
    """The compose page: records (time, raw query) of each request for the
    template's paths, and answers with a small page."""

    def __init__(self):
        self.requests = []
        lock = threading.Lock()
        requests = self.requests

        class Page(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path, _, query = self.path.partition("?")
                if path in ("/compose", "/mailto"):
                    with lock:
                        # http.server decodes the request line as Latin-1.
                        requests.append((time.monotonic(), query.encode("latin-1")))
                body = b"<!doctype html><title>Compose</title><p>compose"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                try:
                    self.wfile.write(body)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the browser had what it needed

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def template(self, form):
        return form.replace("{port}", str(self.port)).encode()

    def wait(self, count, seconds=15):
        return wait_for(lambda: len(self.requests) >= count, seconds)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def decoded(raw):
    """The query as a web server decodes a form, blanks kept."""
    return urllib.parse.parse_qs(raw.decode("ascii"), keep_blank_values=True,
                                 encoding="utf-8", errors="strict")


def percent_decoded(b):
    return re.sub(rb"%([0-9A-Fa-f]{2})", lambda m: bytes([int(m.group(1), 16)]), b)


def meaning(link):
    """What the link means: split at its first '?', then at '&' and the first
    '='; each part percent-decoded once, '+' a literal plus and '#' an ordinary
    byte. The recipients are the to-part and the first to field; the other
    fields are the first of each name, in any case."""
    q = link.find(b"?")
    q = len(link) if q < 0 else q
    fields = {}
    for part in link[q + 1:].split(b"&"):
        name, eq, value = part.partition(b"=")
        if eq:
            fields.setdefault(name.lower(), percent_decoded(value))
    to_part, to = percent_decoded(link[7:q]), fields.get(b"to", b"")
    recipients = to_part + b"," + to if to_part and to else to_part + to
    values = {"to": recipients}
    for name in ("subject", "body", "cc", "bcc"):
        values[name] = fields.get(name.encode(), b"")
    return {k: v.decode("utf-8") for k, v in values.items()}


def form_of(link):
    """What the stand-in must decode for the fields template."""
    m = meaning(link)
    return {"view": ["cm"], "fs": ["1"], "to": [m["to"]], "su": [m["subject"]],
            "body": [m["body"]], "cc": [m["cc"]], "bcc": [m["bcc"]]}


UNCHANGED = set(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~'")


def comparable(query):
    """The query with the changes seen on the way undone: Chromium escapes a
    raw "'" as %27, and Wine decodes escapes of unreserved bytes (%41 to A)."""
    def one(m):
        b = int(m.group(1), 16)
        return bytes([b]) if b in UNCHANGED else m.group(0)
    return re.sub(rb"%([0-9A-Fa-f]{2})", one, query)


def body_link(address_size):
    """A link whose body makes the fields template's address about
    address_size bytes long: text, escaped line ends, '#' and raw UTF-8."""
    head = b"mailto:ann@example.com?subject=Long%20body&body="
    chunk = "Line of text, caf\u00e9 #7; 50%25 off.%0D%0A".encode()
    encoded = len(expected.url_encode(chunk))
    count = max(1, (address_size - 130) // encoded)
    return head + chunk * count


# (name, arguments). RFC 6068's examples, section 6, then what a web page adds.
CASES = [
    ("rfc: plain", ["mailto:chris@example.com"]),
    ("rfc: subject", ["mailto:infobot@example.com?subject=current-issue"]),
    ("rfc: body", ["mailto:infobot@example.com?body=send%20current-issue"]),
    ("rfc: body with CR LF",
     ["mailto:infobot@example.com?body=send%20current-issue%0D%0Asend%20index"]),
    ("rfc: other header", ["mailto:list@example.org?In-Reply-To=%3C3469A91.D10AF4C@example.com%3E"]),
    ("rfc: subscribe", ["mailto:majordomo@example.com?body=subscribe%20bamboo-l"]),
    ("rfc: cc and body", ["mailto:joe@example.com?cc=bob@example.com&body=hello"]),
    ("rfc: escaped percent", ["mailto:gorby%25kremvax@example.com"]),
    ("rfc: escaped question mark", ["mailto:unlikely%3Faddress@example.com?blat=foop"]),
    ("rfc: escaped ampersand", ["mailto:Mike%26family@example.org"]),
    ("rfc: quoted local part", ["mailto:%22not%40me%22@example.org"]),
    ("rfc: escaped backslash", ["mailto:%22oh%5C%5Cno%22@example.org"]),
    ("rfc: ugly", ["mailto:%22%5C%5C%5C%22it's%5C%20ugly%5C%5C%5C%22%22@example.org"]),
    ("rfc: escaped UTF-8 subject", ["mailto:user@example.org?subject=caf%C3%A9"]),
    ("rfc: encoded word", ["mailto:user@example.org?subject=%3D%3Futf-8%3FQ%3Fcaf%3DC3%3DA9%3F%3D"]),
    ("rfc: escaped UTF-8 domain",
     ["mailto:user@%E7%B4%8D%E8%B1%86.example.org?subject=Test&body=NATTO"]),
    ("rfc: two in the to field", ["mailto:?to=addr1@an.example,addr2@an.example"]),
    ("rfc: to-part and to field", ["mailto:addr1@an.example?to=addr2@an.example"]),
    ("plus-address", ["mailto:ann+news@example.com?subject=1+1=2"]),
    ("raw UTF-8", ["mailto:j\u00f6rg@example.de?subject=Gr\u00fc\u00dfe aus K\u00f6ln&body=\u20ac5"]),
    ("quotes", ["mailto:ann@example.com?subject=Say \"hi\"&body=it's 'quoted'"]),
    ("hash", ["mailto:ann@example.com?subject=Issue #42&body=see #3"]),
    ("escaped ampersand", ["mailto:ann@example.com?subject=Tom%26Jerry&body=a%26b=c"]),
    ("CR LF in the body", ["mailto:ann@example.com?body=line%20one%0D%0Aline%20two"]),
    ("field names in other cases", ["mailto:ann@example.com?SUBJECT=Hi&Body=Text&CC=c@x.org&bCc=d@x.org"]),
    ("first of each field", ["mailto:ann@example.com?subject=one&subject=two&To=b@x.org&to=c@x.org"]),
    ("empty and missing values", ["mailto:ann@example.com?subject=&body"]),
    ("lone percent signs", ["mailto:ann@example.com?subject=50% off&body=100%"]),
    ("escaped unreserved bytes", ["mailto:%61nn@example.com?subject=%41BC%2D1%7e"]),
]

# The click chain always passes one argument; a link split at its spaces comes
# from other callers.
SPLIT = [
    ("split arguments", ["mailto:ann@example.com?subject=Hello", "World&body=Two", "words"]),
    ("split with an empty argument", ["mailto:ann@example.com?body=a", "", "b"]),
]

LONG = [("address of %d bytes" % size, [body_link(size).decode()])
        for size in (1000, 2500, 8000, 30000)]


def composed(preview, args, template):
    """The address the handler opens, from the preview tool."""
    fd, path = tempfile.mkstemp(prefix="bqw-template-")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(template)
        proc = subprocess.run([preview, "--template", path, "--"] + list(args),
                              capture_output=True, timeout=60)
    finally:
        os.remove(path)
    assert proc.returncode == 0, proc.stderr
    return proc.stdout.rstrip(b"\n")
