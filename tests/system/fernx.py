"""The real fernbook on an X server of its own, driven by real key and mouse events.

A journey is a subclass of JourneyTest in a test_NAME.py file beside this one, registered in
CMakeLists.txt here with fern_add_system_test(NAME [EACH_LOCALE]): one ctest test per file,
run once per locale where numbers show. Each file gets one X session (Xvfb on a display it
picks itself, a private D-Bus session, the AT-SPI bus, openbox); each case starts its own
fernbook over fresh tables. Cases that differ only in data go in a table and subTest:

    class DeleteJourney(fernx.JourneyTest):
        def test_ctrl_del(self):
            for name, answer in [("ok", "OK"), ("cancel", "Cancel")]:
                with self.subTest(name), self.start(sql={"checkbk.db": "UPDATE ..."}) as app:
                    app.click_tab("CHECKBOOK")
                    app.focus_grid()              # a click below the grid's rows
                    app.key("ctrl+Home", "Down")  # xdotool key names: one key or chord each
                    app.type("Hello, World!")     # real key events, Shift where needed
                    app.key("ctrl+Delete")
                    app.wait_window("Confirm")    # a window of the program, by its title
                    app.click(("push button", answer), window="Confirm")
                    app.close_window()            # Alt+F4; waits for exit code 0
                self.assertEqual(app.rows("checkbk.db", "SELECT ..."), [...])

Widgets are found through the accessibility tree by a path of (role, name) steps, each
somewhere below the one before, under the window titled "Ferncastle" unless window= names
another; a name of None matches any. app.click(path) clicks the middle of the first one on
screen; app.label(path) reads a label's text, app.wait_label(text, *path) waits for it;
app.tree() is one reading of the whole tree (role, name, extents, showing, enabled,
children) to look in with find(..., tree=). The roles are Qt's: "page tab", "panel" (a
group box, named by its caption), "frame", "label", "text" (an edit box or the grid's cell
editor, which lies on the current cell), "push button", "menu item", "popup menu". The
grid's own pop-up menu is not in the tree: app.wait_new_window(app.windows()) waits for it.

start(sql=, locale=) makes the tables from samples/ (scripts/make-tables), runs the given
statements on them, and sets LC_ALL and LANG (default: FERN_LOCALE, else C.UTF-8);
self.decimal_point() is the separator to type into number cells. "calc" on the program's
search path only notes in the run's folder (app.work) that it was started.

Every wait has a cap (WAIT); a program that dies or stops answering fails the case with the
end of its output; a failing case leaves a screenshot in FERN_ARTIFACTS (default: the system
temp folder) and says where; FERN_TRACE=1 prints each wait. Every process started here is
ended by its process group, also when a case fails, and the group dies with the test process.
"""

import contextlib
import ctypes
import json
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
PYTHON = "/usr/bin/python3"
WAIT = 20.0  # the cap of every wait, in seconds
TITLE = "Ferncastle"


class Fault(AssertionError):
    pass


# The session's process group is led by this watchdog. When its input closes (at the
# session's end, or when the test process goes, killed by a ctest timeout, say) it ends the
# processes named to it (the session bus, which leaves the group) and the whole group.
WATCHDOG = """
import os, signal, sys
pids = [int(line) for line in sys.stdin]
for pid in pids:
    try:
        os.kill(pid, signal.SIGKILL)
    except OSError:
        pass
os.killpg(0, signal.SIGKILL)
"""


def _joiner(group):
    def join():
        os.setpgid(0, group)
        ctypes.CDLL("libc.so.6").prctl(1, signal.SIGKILL)  # dies with the test process
    return join


def _spawn(args, env, log, group, cwd=None, pass_fds=()):
    """Starts a process in the session's process group, its output going to log."""
    out = open(log, "ab")
    try:
        return subprocess.Popen(args, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT, preexec_fn=_joiner(group),
                                pass_fds=pass_fds)
    finally:
        out.close()


def _alive(pid):
    """Whether the process runs (a zombie that no one reaps does not)."""
    with contextlib.suppress(ChildProcessError):
        os.waitpid(pid, os.WNOHANG)  # reaps our own children
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except (OSError, IndexError):
        return False


def _end(pid):
    """Ends a process started here: asked first, then killed."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.kill(pid, sig)
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            if not _alive(pid):
                return
            time.sleep(0.02)


def wait_for(what, test, cap=WAIT, every=0.05):
    """Polls test() until it gives a true value, which it returns; fails after cap seconds."""
    if os.environ.get("FERN_TRACE"):
        print(f"{time.monotonic():.2f} wait for {what}", file=sys.stderr)
    deadline = time.monotonic() + cap
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Fault(f"waited {cap:.0f} s for {what}")
        time.sleep(every)


def _tail(path, lines=30):
    with contextlib.suppress(OSError):
        with open(path, errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    return ""


class XSession:
    """Xvfb, a private D-Bus session with the AT-SPI bus, and openbox."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="fern-x-")
        self.pids = []
        self.procs = []  # those of them that are children of this process
        self.watchdog = None
        self.group = None
        self.env = None

    def start(self):
        log = os.path.join(self.dir, "session.log")
        base = {k: v for k, v in os.environ.items()
                if not k.startswith(("DBUS_", "XDG_", "QT_", "AT_SPI", "DISPLAY", "LC_"))}
        base.update(HOME=self.dir, XDG_RUNTIME_DIR=self.dir, LANG="C.UTF-8")
        os.chmod(self.dir, 0o700)
        # Xvfb picks a display no one else uses and writes its number once it takes clients.
        self.watchdog = subprocess.Popen([PYTHON, "-c", WATCHDOG], process_group=0,
                                         stdin=subprocess.PIPE, text=True)
        self.group = self.watchdog.pid
        read, write = os.pipe()
        xvfb = _spawn(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                       "-nolisten", "tcp", "-noreset"], base, log, self.group,
                      pass_fds=(write,))
        os.close(write)
        self.pids.append(xvfb.pid)
        self.procs.append(xvfb)
        number = b""
        deadline = time.monotonic() + WAIT
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or xvfb.poll() is not None:
                os.close(read)
                raise Fault("Xvfb did not start:\n" + _tail(log))
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        base["DISPLAY"] = ":" + number.decode().strip()
        wait_for("the X server to answer", lambda: subprocess.run(
            ["xdpyinfo"], env=base, capture_output=True).returncode == 0)

        out = subprocess.run(["dbus-launch", "--sh-syntax", "--exit-with-x11"], env=base,
                             capture_output=True, text=True, timeout=WAIT, check=True,
                             preexec_fn=_joiner(self.group)).stdout
        for line in out.splitlines():
            if line.startswith("DBUS_SESSION_BUS_ADDRESS="):
                base["DBUS_SESSION_BUS_ADDRESS"] = line.split("=", 1)[1].rstrip(";").strip("'")
            if line.startswith("DBUS_SESSION_BUS_PID="):
                pid = int(line.split("=", 1)[1].rstrip(";"))
                self.pids.append(pid)
                self.watchdog.stdin.write(f"{pid}\n")
                self.watchdog.stdin.flush()
        self.env = base

        bus = _spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], base, log,
                     self.group)
        self.pids.append(bus.pid)
        self.procs.append(bus)
        wait_for("the AT-SPI bus", lambda: subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"], env=base, capture_output=True).returncode == 0)

        wm = _spawn(["openbox", "--sm-disable"], base, log, self.group)
        self.pids.append(wm.pid)
        self.procs.append(wm)
        wait_for("openbox", lambda: b"window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=base,
            capture_output=True).stdout)
        return self

    def stop(self):
        for pid in reversed(self.pids):
            _end(pid)
        if self.watchdog is not None:
            self.watchdog.stdin.close()  # it ends whatever is left in the group
            with contextlib.suppress(subprocess.TimeoutExpired):
                self.watchdog.wait(timeout=WAIT)
            self.watchdog = None
        for proc in self.procs:
            proc.poll()
        self.pids.clear()
        self.procs.clear()
        shutil.rmtree(self.dir, ignore_errors=True)


class App:
    """One run of fernbook over its own tables."""

    def __init__(self, session, binary, work, locale):
        self.session = session
        self.work = work
        self.log = os.path.join(work, "fernbook.log")
        env = dict(session.env)
        env.update(LC_ALL=locale, LANG=locale, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1",
                   PATH=os.path.join(work, "bin") + ":" + os.environ.get("PATH", "/usr/bin"))
        self.env = env
        self.proc = _spawn([binary], env, self.log, session.group, cwd=work)
        self.window = wait_for("the window titled " + TITLE, lambda: self._window(TITLE))
        wait_for("the window to be active", lambda: self._active() == self.window)
        wait_for("the accessibility tree", lambda: self._tree(check=False))

    # -- process --
    def check_alive(self):
        code = self.proc.poll()
        if code is not None:
            raise Fault(f"fernbook ended with {code} ({self._signal(code)}):\n" + _tail(self.log))

    @staticmethod
    def _signal(code):
        return signal.Signals(-code).name if code < 0 else "exit code"

    def wait_exit(self, cap=WAIT):
        try:
            return self.proc.wait(timeout=cap)
        except subprocess.TimeoutExpired:
            raise Fault(f"fernbook still running after {cap:.0f} s") from None

    def expect_exit_ok(self):
        code = self.wait_exit()
        if code != 0:
            raise Fault(f"fernbook ended with {code} ({self._signal(code)}):\n" + _tail(self.log))

    def close_window(self):
        """The window manager's close (Alt+F4): the save runs; waits for a clean end."""
        self.key("alt+F4")
        self.expect_exit_ok()

    def kill(self):
        """Ends the program, if it still runs (the session's end takes what it left)."""
        _end(self.proc.pid)
        self.proc.poll()

    # -- X --
    def _x(self, *args, check=True):
        r = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                           timeout=WAIT)
        if check and r.returncode != 0:
            raise Fault(f"xdotool {' '.join(args)}: {r.stderr.strip()}")
        return r.stdout

    def _window(self, title):
        self.check_alive()
        out = self._x("search", "--onlyvisible", "--pid", str(self.proc.pid), "--name",
                      "^" + title + "$", check=False).split()
        return out[0] if out else None

    def _active(self):
        return self._x("getactivewindow", check=False).strip()

    def windows(self):
        """The ids of the program's windows on screen, pop-up menus included (the grid's
        pop-up menu is not in the accessibility tree: wait for it with this)."""
        self.check_alive()
        return set(self._x("search", "--onlyvisible", "--pid", str(self.proc.pid), "",
                           check=False).split())

    def wait_new_window(self, before):
        """Waits until a window not among before (a reading of windows()) shows."""
        return wait_for("a new window", lambda: self.windows() - before)

    def wait_window(self, title, gone=False):
        """Waits until the program shows (or, with gone, no longer shows) a window titled so."""
        if gone:
            return wait_for(f"the window {title} to go", lambda: not any(
                w["name"] == title and w["showing"] for w in self._tree()))
        return wait_for(f"a window titled {title}", lambda: self._window(title))

    def key(self, *keys):
        """Presses each key or chord (xdotool names: ctrl+End, shift+Tab, alt+f, F2)."""
        self.check_alive()
        if keys:
            self._x("key", "--delay", "30", *keys)

    def type(self, text):
        """Types the text as real key events, with Shift where a character needs it."""
        self.check_alive()
        self._x("type", "--delay", "30", "--", text)

    def click_at(self, x, y, button=1):
        self.check_alive()
        self._x("mousemove", str(x), str(y), "click", str(button))

    def click(self, *path, window=TITLE, button=1, dx=None, dy=None):
        """Clicks a widget found through the accessibility tree (its middle, or dx, dy in)."""
        node = self.wait_shown(*path, window=window)
        x, y, w, h = node["extents"]
        self.click_at(x + (w // 2 if dx is None else dx), y + (h // 2 if dy is None else dy),
                      button)
        return node

    def click_tab(self, caption):
        self.click(("page tab", caption))

    def focus_grid(self):
        """Clicks the empty part of the grid in front, below its rows: it takes the focus."""
        grid = self.wait_shown(("layered pane", None), ("filler", None), ("filler", None))
        x, y, w, h = grid["extents"]
        self.click_at(x + w // 3, y + h - 20)

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, capture_output=True,
                       timeout=WAIT)

    # -- accessibility --
    def tree(self):
        """One reading of the program's accessibility tree: a list of its windows, each a
        dict of role, name, extents (x, y, width, height), showing, enabled, children."""
        return self._tree()

    def _tree(self, check=True):
        r = subprocess.run([PYTHON, os.path.join(HERE, "fernx.py"), "--tree",
                            str(self.proc.pid)], env=self.env, capture_output=True, text=True,
                           timeout=WAIT)
        if r.returncode != 0:
            if check:
                self.check_alive()
                raise Fault("the accessibility tree could not be read: " + r.stderr[-2000:])
            return None
        return json.loads(r.stdout)

    def find(self, *path, window=TITLE, tree=None):
        """The first widget along path under the window, as a dict of role, name, extents,
        showing; None when there is none."""
        tree = tree or self._tree()
        roots = [w for w in tree if w["name"] == window]
        return _find(roots, list(path))

    def find_all(self, *path, window=TITLE, tree=None):
        roots = [w for w in tree or self._tree() if w["name"] == window]
        found = []
        _find(roots, list(path), found)
        return found

    def wait_shown(self, *path, window=TITLE):
        """The first widget along path that is on screen, once there is one."""
        def shown():
            for node in self.find_all(*path, window=window):
                if node["extents"][2] > 0 and node["showing"]:
                    return node
            return None
        return wait_for(f"{path} to show", shown)

    def label(self, *path, window=TITLE, tree=None):
        """The text of the first label along path (the label step may be left out); tree, a
        reading of tree() to look in, saves reading it again."""
        if not path or path[-1][0] != "label":
            path = (*path, ("label", None))
        node = self.find(*path, window=window, tree=tree)
        if node is None:
            raise Fault(f"no label at {path}")
        return node["name"]

    def labels(self, *path, window=TITLE, tree=None):
        """The texts of all labels along path, in the tree's order."""
        return [n["name"] for n in self.find_all(*path, ("label", None), window=window,
                                                  tree=tree)]

    def ping(self):
        """Fails unless the program still runs and answers (a reading of its tree)."""
        self.check_alive()
        self._tree()
        self.check_alive()

    def wait_label(self, text, *path, window=TITLE):
        """Waits until the first label along path reads text."""
        last = []

        def matches():
            last[:] = [self.label(*path, window=window)]
            return last[0] == text
        try:
            wait_for(f"label {path} to read {text!r}", matches)
        except Fault as e:
            raise Fault(f"{e}; it reads {last[0]!r}") from None

    # -- tables --
    def rows(self, table_file, sql, args=()):
        """Rows read with sqlite3 from one of the table files of this run."""
        con = sqlite3.connect(f"file:{os.path.join(self.work, table_file)}?mode=ro", uri=True)
        try:
            return con.execute(sql, args).fetchall()
        finally:
            con.close()


def _find(nodes, path, found=None):
    if not path:
        return None
    role, name = path[0]
    for n in nodes:
        if n["role"] == role and (name is None or n["name"] == name):
            if len(path) == 1:
                if found is None:
                    return n
                found.append(n)
            else:
                hit = _find(n["children"], path[1:], found)
                if hit is not None:
                    return hit
        hit = _find(n["children"], path, found)
        if hit is not None:
            return hit
    return None


def _dump_tree(pid):
    """Prints the accessibility tree of the program with that pid as JSON (run in a child
    process, so that no cache outlives one reading)."""
    import pyatspi  # noqa: E402 (only here: it needs the session's bus)

    def node(a):
        state = a.getState()
        extents = [0, 0, 0, 0]
        if state.contains(pyatspi.STATE_SHOWING):
            with contextlib.suppress(Exception):
                e = a.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                extents = [e.x, e.y, e.width, e.height]
        kids = []
        for i in range(a.childCount):
            c = a.getChildAtIndex(i)
            if c is not None:
                kids.append(node(c))
        return {"role": a.getRoleName(), "name": a.name or "", "extents": extents,
                "showing": state.contains(pyatspi.STATE_SHOWING),
                "enabled": state.contains(pyatspi.STATE_ENABLED), "children": kids}

    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            print(json.dumps([node(app.getChildAtIndex(j)) for j in range(app.childCount)
                              if app.getChildAtIndex(j) is not None]))
            return 0
    return 1


class JourneyTest(unittest.TestCase):
    """One X session for the file's cases; start() runs the program for one case."""

    session = None

    @classmethod
    def setUpClass(cls):
        # ctest names the build's binary; by hand, the ci build's is taken if there is one.
        cls.binary = os.environ.get("FERN_BINARY")
        if not cls.binary:
            cls.binary = os.path.join(SOURCE, "build", "ci", "app", "fernbook")
            if not os.access(cls.binary, os.X_OK):
                raise unittest.SkipTest("no fernbook binary: set FERN_BINARY")
        if not os.access(cls.binary, os.X_OK):
            raise AssertionError(f"FERN_BINARY {cls.binary} is no program")
        cls.session = XSession()
        try:
            cls.session.start()
        except BaseException:
            cls.session.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.session:
            cls.session.stop()

    def locale(self):
        return os.environ.get("FERN_LOCALE", "C.UTF-8")

    def decimal_point(self):
        """The decimal separator typed into number cells under this test's locale."""
        return "," if self.locale().startswith("de_") else "."

    @contextlib.contextmanager
    def start(self, sql=None, locale=None):
        """Runs fernbook over the sample tables changed by sql ({file: statements})."""
        work = tempfile.mkdtemp(prefix="fern-run-", dir=self.session.dir)
        subprocess.run([os.path.join(SOURCE, "scripts", "make-tables"), work], check=True,
                       capture_output=True, timeout=WAIT)
        for file, statements in (sql or {}).items():
            con = sqlite3.connect(os.path.join(work, file))
            con.executescript(statements)
            con.commit()
            con.close()
        os.makedirs(os.path.join(work, "bin"))
        # The Calculator command starts "calc" from the search path: this one only notes it.
        calc = os.path.join(work, "bin", "calc")
        with open(calc, "w") as f:
            f.write(f'#!/bin/sh\necho started >> "{work}/calc-started"\n')
        os.chmod(calc, 0o755)
        app = None
        try:
            app = App(self.session, self.binary, work, locale or self.locale())
            yield app
        except BaseException:
            if app is not None:
                self._keep_screenshot(app)
            raise
        finally:
            if app is not None:
                app.kill()

    def _keep_screenshot(self, app):
        folder = os.environ.get("FERN_ARTIFACTS") or tempfile.gettempdir()
        os.makedirs(folder, exist_ok=True)
        name = "".join(c if c.isalnum() else "_" for c in self.id())[-80:]
        path = os.path.join(folder, f"{name}-{int(time.time() * 1000) % 100000}.png")
        app.screenshot(path)
        print(f"\nscreenshot of the failure: {path}", file=sys.stderr)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--tree":
        sys.exit(_dump_tree(int(sys.argv[2])))
    sys.exit(2)
