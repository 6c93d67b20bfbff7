"""Runs the built handler as a real process and records what it launches.

The handler is copied into a fresh folder with the template under test beside
it. Where it would open an address, a recorder stands in for the system's
opener and writes each launch (its argument count and the address) to a file.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import expected

RECORDER = """#!/bin/sh
# Stands in for the opener: one file per launch, argument count then address.
if [ -n "$BQW_GATE" ]; then
    while [ ! -e "$BQW_GATE" ]; do sleep 0.01; done
fi
printf '%s\\n%s' "$#" "$1" > "{record_dir}/launch.tmp.$$"
mv "{record_dir}/launch.tmp.$$" "{record_dir}/launch.$$"
"""

# Stands in for notify-send: one file per notification, its arguments one a line.
# It runs with a PATH that may hold nothing else.
NOTIFIER = """#!/bin/sh
for a in "$@"; do printf '%s\\n' "$a"; done > "{record_dir}/notify.tmp.$$"
/bin/mv "{record_dir}/notify.tmp.$$" "{record_dir}/notify.$$"
"""

BOM = b"\xef\xbb\xbf"


def write_recorder(path, record_dir):
    with open(path, "w") as f:
        f.write(RECORDER.replace("{record_dir}", record_dir))
    os.chmod(path, 0o755)


def write_notifier(path, record_dir):
    with open(path, "w") as f:
        f.write(NOTIFIER.replace("{record_dir}", record_dir))
    os.chmod(path, 0o755)


def read_notifications(record_dir):
    """The notifications recorded so far, each as its list of arguments."""
    found = []
    for name in sorted(os.listdir(record_dir)):
        if name.startswith("notify.") and not name.startswith("notify.tmp"):
            with open(os.path.join(record_dir, name), "rb") as f:
                found.append(f.read().decode().splitlines())
    return found


def read_launches(record_dir):
    """The launches recorded so far, as (argument count, address bytes)."""
    launches = []
    for name in sorted(os.listdir(record_dir)):
        if name.startswith("launch.") and not name.startswith("launch.tmp"):
            with open(os.path.join(record_dir, name), "rb") as f:
                count, _, address = f.read().partition(b"\n")
            launches.append((int(count), address))
    return launches


def joined(args):
    """The link the handler makes of its arguments: joined with single spaces
    (an empty argument adds none while the text is still empty), with
    "mailto:" before a bare address (an '@' with no ':' before it); the test
    link when there are none."""
    if not args:
        return expected.TEST_LINK
    text = b""
    for a in args:
        if text:
            text += b" "
        text += a.encode() if isinstance(a, str) else a
    first = re.search(rb"[@:]", text)
    return b"mailto:" + text if first and first.group() == b"@" else text


def private_desktop(root, data_home):
    """A desktop of the tests' own under root: a recorder first on PATH as
    xdg-open (its record folder is returned), a home, XDG folders that are
    nobody else's (XDG_DATA_HOME is data_home), and nothing of the session's
    desktop. Returns (environment, record folder)."""
    record_dir = os.path.join(root, "record")
    bin_dir = os.path.join(root, "bin")
    os.makedirs(record_dir)
    os.makedirs(bin_dir)
    write_recorder(os.path.join(bin_dir, "xdg-open"), record_dir)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("XDG_", "KDE_", "GNOME_", "DESKTOP_", "BROWSER", "BQW_"))}
    env.update({
        "HOME": os.path.join(root, "home"),
        "XDG_DATA_HOME": data_home,
        "XDG_CONFIG_HOME": os.path.join(root, "config"),
        "XDG_DATA_DIRS": os.path.join(root, "no-system-data"),
        "PATH": bin_dir + os.pathsep + os.environ.get("PATH", ""),
    })
    os.makedirs(env["HOME"])
    return env, record_dir


def require(missing, suite):
    """Skips a suite whose tools are missing, which run_suite.py reports to
    ctest as skipped; in CI (CI=true) it fails the suite at once."""
    if not missing:
        return
    if os.environ.get("CI") == "true":
        raise AssertionError("cannot run the %s: missing %s" % (suite, ", ".join(missing)))
    raise unittest.SkipTest("missing " + ", ".join(missing))


def wait_for(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.01)
    return predicate()


class Workspace:
    """A fresh folder with an app folder, a recorder and a record folder;
    removed at the end of a with block, or by cleanup()."""

    def __init__(self, executable, template, app_dir_name="app"):
        self.root = tempfile.mkdtemp(prefix="bqw-")
        self.app_dir = os.path.join(self.root, app_dir_name)
        os.makedirs(self.app_dir)
        self.exe = os.path.join(self.app_dir, os.path.basename(executable))
        shutil.copy2(executable, self.exe)
        if template is not None:
            with open(os.path.join(self.app_dir, "link.txt"), "wb") as f:
                f.write(template)
        self.record_dir = os.path.join(self.root, "record")
        os.makedirs(self.record_dir)
        self.bin_dir = os.path.join(self.root, "bin")
        os.makedirs(self.bin_dir)

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.cleanup()


def run_native(executable, args, template, valgrind=False, env_extra=None, app_dir_name="app",
               gate=False, notices=None, err=None, no_opener=False):
    """Runs the Linux handler; returns (exit code, launches, valgrind log).
    The notifications it sent, each a list of notify-send's arguments, are
    added to notices when it is a list; (its standard error, its folder) to
    err when that is. With no_opener, PATH holds no xdg-open at all."""
    with Workspace(executable, template, app_dir_name) as ws:
        if not no_opener:
            write_recorder(os.path.join(ws.bin_dir, "xdg-open"), ws.record_dir)
        write_notifier(os.path.join(ws.bin_dir, "notify-send"), ws.record_dir)
        env = dict(os.environ)
        env["PATH"] = ws.bin_dir + ("" if no_opener else os.pathsep + env.get("PATH", ""))
        # No user's own link.txt, unless a test gives a config folder.
        env["XDG_CONFIG_HOME"] = os.path.join(ws.root, "config")
        if gate:
            env["BQW_GATE"] = os.path.join(ws.root, "gate")
        env.update(env_extra or {})
        command = [ws.exe] + list(args)
        log = os.path.join(ws.root, "valgrind.log")
        if valgrind:
            command = ["valgrind", "-q", "--error-exitcode=97", "--leak-check=full",
                       "--show-leak-kinds=definite,indirect,possible",
                       "--errors-for-leak-kinds=definite,indirect,possible",
                       "--log-file=" + log] + command
        err_path = os.path.join(ws.root, "stderr")
        with open(err_path, "wb") as err_file:
            proc = subprocess.Popen(command, cwd=ws.root, env=env, start_new_session=True,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=err_file)
            code = proc.wait(timeout=60)
        if gate:
            # The handler has returned while the opener still waits.
            open(env["BQW_GATE"], "w").close()
        # Everything the handler started shares its process group: wait for it
        # to end rather than for a fixed time.
        wait_for(lambda: not group_alive(proc.pid), 20)
        text = open(log).read() if valgrind and os.path.exists(log) else ""
        if notices is not None:
            notices.extend(read_notifications(ws.record_dir))
        if err is not None:
            with open(err_path, "rb") as f:
                err.append((f.read(), ws.app_dir))
        return code, read_launches(ws.record_dir), text


def run_preview(executable, args, template, cwd_files=None):
    """Runs the preview tool from a fresh folder with template beside it as
    link.txt (None: no link.txt) and files named in cwd_files in the working
    folder. Returns (exit code, standard output, standard error)."""
    with Workspace(executable, template) as ws:
        for name, data in (cwd_files or {}).items():
            with open(os.path.join(ws.root, name), "wb") as f:
                f.write(data)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(ws.root, "config"))
        proc = subprocess.run([ws.exe] + list(args), cwd=ws.root, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60, env=env)
        return proc.returncode, proc.stdout, proc.stderr


def group_alive(pgid):
    """Whether a process of the group still runs; zombies waiting for the
    system to reap them do not count."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[2]) == pgid and fields[0] != "Z":
            return True
    return False


class Display:
    """A virtual X display with a window manager, keys typed into its
    focused window, and screenshots saved in a folder. At dpi other than 96 the screen is as many
    dots larger as the windows are, and the screenshots' names say so."""

    def __init__(self, screenshots, dpi=96):
        self.screenshots = screenshots
        self.suffix = "-%ddpi" % dpi if dpi != 96 else ""
        size = "%dx%d" % (1024 * dpi // 96, 768 * dpi // 96)
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                        size + "x24", "-nolisten", "tcp"], pass_fds=(write,),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        self.name = ":" + number.decode().strip()
        # A window manager, as a desktop has: without one, keys may not reach
        # Wine's windows, and a window that asks for the front is not raised.
        # Once in a long run openbox did not come up on a fresh display: it
        # gets a second start before the suite gives up.
        env = dict(os.environ, DISPLAY=self.name)
        for attempt in range(2):
            if attempt:
                self.manager.kill()
                self.manager.wait(timeout=30)
            self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
            managed = wait_for(lambda: b"window id" in subprocess.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, stdin=subprocess.DEVNULL,
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30).stdout, 30)
            if managed:
                break
        if not managed:
            self.close()
            raise AssertionError("openbox did not start on " + self.name)

    def xdotool(self, *args, timeout=30):
        env = dict(os.environ, DISPLAY=self.name)
        return subprocess.run(["xdotool"] + list(args), env=env, capture_output=True,
                              timeout=timeout).returncode

    def wait_for_window(self, title):
        return self.xdotool("search", "--sync", "--name", title, timeout=60) == 0

    def has_window(self, title):
        return self.xdotool("search", "--name", title) == 0

    def press(self, *keys):
        # A page needs a moment to take the focus after the one before it.
        for key in keys:
            time.sleep(1)
            self.xdotool("key", key)

    def type(self, text):
        time.sleep(1)
        self.xdotool("type", "--delay", "50", text)

    def screenshot(self, name):
        """Saves what the display shows as <screenshots>/name<suffix>.png,
        once the window has had a moment to draw."""
        time.sleep(1)
        os.makedirs(self.screenshots, exist_ok=True)
        subprocess.run(["import", "-display", self.name, "-window", "root",
                        os.path.join(self.screenshots, name + self.suffix + ".png")],
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=60, check=True)

    def close(self):
        self.manager.terminate()
        self.manager.wait(timeout=30)
        self.server.terminate()
        self.server.wait(timeout=30)


class Wine:
    """A private Wine prefix with a recorder (or the given program) as its
    browser and a persistent wineserver, shared by every case of a run."""

    def __init__(self, prefix, display="", browser=None):
        self.prefix = prefix
        self.record_dir = os.path.join(prefix + "-record")
        os.makedirs(self.record_dir, exist_ok=True)
        self.env = dict(os.environ)
        # winemenubuilder would write desktop files for shortcuts into the home.
        self.env.update({"WINEPREFIX": prefix, "WINEDEBUG": "-all", "LANG": "C.UTF-8",
                         "LC_ALL": "C.UTF-8",
                         "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
                         "DISPLAY": display})
        self.env.pop("BQW_GATE", None)
        # Wine's desktop process keeps the display it started with.
        self._quiet(["wineserver", "-k"], timeout=60)
        fresh = not os.path.exists(os.path.join(prefix, "system.reg"))
        if fresh:
            self._quiet(["wineboot", "-i"], timeout=300)
        if not browser:
            browser = os.path.join(prefix + "-recorder.sh")
            write_recorder(browser, self.record_dir)
        self._quiet(["wine", "reg", "add", r"HKCU\Software\Wine\WineBrowser", "/v", "Browsers",
                     "/d", browser, "/f"], timeout=120)
        self._persist()

    def _persist(self):
        # One server for the whole run. Without it the server ends after every
        # case, and the next case's start can race its shutdown: wine then
        # fails with code 1 before the handler runs. The prefix's set-up has
        # started a server already, so -p alone would only find it running.
        deadline = time.monotonic() + 60
        while True:
            self._quiet(["wineserver", "-k"], timeout=60)
            if self._quiet(["wineserver", "-p"], timeout=60) == 0:
                return
            if time.monotonic() > deadline:
                raise AssertionError("cannot start a persistent wineserver for " + self.prefix)
            time.sleep(0.1)

    def _quiet(self, command, timeout, cwd=None, env=None):
        # wine's background processes inherit its output: never hand it a pipe.
        return subprocess.run(command, env=dict(self.env, **(env or {})), cwd=cwd,
                              stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=timeout).returncode

    def clear_record(self):
        for name in os.listdir(self.record_dir):
            os.remove(os.path.join(self.record_dir, name))

    def run(self, ws, args, expect_launches, cwd=None, env=None):
        """Runs the copied handler, with env added to its environment; waits
        for the expected number of launches (or a short while when none is
        expected). Returns (code, launches)."""
        code, launches = self._run_once(ws, args, expect_launches, cwd, env)
        if code == 1 and expect_launches and not launches:
            # Now and then, under load, wine itself ends with code 1 before
            # the handler runs, and says nothing. The handler gives 1 only for
            # a link that has none, which a second run gives again, so one
            # more run tells the two apart.
            sys.stderr.write("wine ended with code 1 and nothing was launched: once more\n")
            code, launches = self._run_once(ws, args, expect_launches, cwd, env)
        return code, launches

    def _run_once(self, ws, args, expect_launches, cwd, env):
        self.clear_record()
        # What wine itself says (with WINEDEBUG=-all only its own failures)
        # goes to a file and into the test's log, next to the case it spoils.
        log = self.prefix + "-wine.log"
        with open(log, "wb") as out:
            code = subprocess.run(["wine", ws.exe] + list(args), env=dict(self.env, **(env or {})),
                                  cwd=cwd or ws.root, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=out, timeout=120).returncode
        with open(log, "rb") as said:
            text = said.read()
        if text:
            sys.stderr.write("wine said (exit code %d): %s\n" % (code, text.decode(errors="replace")))
        if expect_launches:
            wait_for(lambda: len(read_launches(self.record_dir)) >= expect_launches, 20)
        else:
            time.sleep(1.5)
        return code, read_launches(self.record_dir)

    def run_console(self, program, args, cwd):
        """Runs a console program; returns (code, standard output, standard
        error). Its output goes to files: wine's background processes would
        keep a pipe open."""
        out, err = os.path.join(cwd, "stdout.bqw"), os.path.join(cwd, "stderr.bqw")
        with open(out, "wb") as o, open(err, "wb") as e:
            code = subprocess.run(["wine", program] + list(args), env=self.env, cwd=cwd,
                                  stdin=subprocess.DEVNULL, stdout=o, stderr=e,
                                  timeout=120).returncode
        with open(out, "rb") as o, open(err, "rb") as e:
            return code, o.read(), e.read()

    def winepath(self, flag, path):
        """winepath's answer (-u: the Unix path, -w: the Windows one), read
        from a file rather than a pipe, for the same reason."""
        with tempfile.TemporaryFile() as out:
            subprocess.run(["winepath", flag, path], env=self.env, stdin=subprocess.DEVNULL,
                           stdout=out, stderr=subprocess.DEVNULL, timeout=120)
            out.seek(0)
            return out.read().decode("utf-8", "replace").strip()

    def close(self):
        self._quiet(["wineserver", "-k"], timeout=60)
