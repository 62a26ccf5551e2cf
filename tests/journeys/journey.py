"""A person at the real launcher window: an X server of its own (Xvfb), the
mouse and the keyboard through xdotool, the desktop's file dialog (zenity),
and a copy of the demo project without play/.

The launcher runs with KVR_LOG_ITEMS=1 and so logs where its controls are
whenever they change (src/ui/item_log.h); a click goes to the middle of the
control named. Every step waits on something seen (a log line of the
launcher, its controls or the pointer in its log, a window, a file), never
on a fixed time; the waits end only on a hang. Only taking the keyboard
focus is tried again: without a window manager it can take a moment.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import zlib

SOURCE = os.environ.get("KVR_SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEMO = os.path.join(SOURCE, "examples", "demo-project")
LAUNCHER = os.environ.get("KVR_LAUNCHER_EXE", "")
FAKE_ADB = os.path.join(SOURCE, "tests", "wizard", "android_fake_adb.py")
HANG_GUARD = int(os.environ.get("KVR_JOURNEY_GUARD", "120"))  # seconds; only against a hang, never a speed check


def missing_tools():
    """Why the journeys cannot run here, or "" when they can."""
    for tool in ("Xvfb", "xdotool", "zenity"):
        if not shutil.which(tool):
            return "%s is missing (scripts/bootstrap.sh installs it)" % tool
    if not (LAUNCHER and os.path.isfile(LAUNCHER)):
        return "KVR_LAUNCHER_EXE not set"
    return ""


def wait_until(what, check, timeout=HANG_GUARD, fail=True):
    """check() until it returns something true; fails with `what` on a hang
    (or returns None when told not to fail)."""
    end = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > end:
            if not fail:
                return None
            raise AssertionError("waited in vain for " + what)
        time.sleep(0.02)


def flat(png):
    """A picture of one colour (x11_window.py writes one IDAT chunk of RGB rows)."""
    at = png.find(b"IDAT")
    size = int.from_bytes(png[at - 4:at], "big")
    raw = zlib.decompress(png[at + 4:at + 4 + size])
    width = int.from_bytes(png[16:20], "big")
    rows = [raw[i + 1:i + 1 + width * 3] for i in range(0, len(raw), width * 3 + 1)]
    first = rows[0][:3]
    return all(row == first * width for row in rows)


class Item:
    def __init__(self, x, y, w, h, state, kind, label):
        self.x, self.y, self.w, self.h = x, y, w, h
        self.state, self.kind, self.label = state, kind, label

    @property
    def text(self):
        """The label as shown: without its "##" part."""
        return self.label.split("##")[0]

    @property
    def enabled(self):
        return self.state != "aus"

    def __repr__(self):
        return "%s(%d,%d %dx%d %s)" % (self.label, self.x, self.y, self.w, self.h, self.state)


ITEM_LINE = re.compile(r"kvr-collection: Element (\d+) (-?\d+) (-?\d+) (\d+) (\d+) (\S+) (\S+) (.*)$")
BLOCK_END = re.compile(r"kvr-collection: Elemente (\d+) Ende$")
BLOCK_START = re.compile(r"kvr-collection: Elemente (\d+) Maus (-?\d+) (-?\d+)$")


class Desktop:
    """Xvfb at 1280x1024 (zenity's dialog is 1096x822), a temporary HOME
    (GTK writes its recently-used list there) and GTK's file chooser set to
    start in the working folder, where typing a path is always accepted."""

    def __init__(self, tmp):
        self.tmp = tmp
        self.home = os.path.join(tmp, "home")
        os.makedirs(os.path.join(self.home, "Desktop"))
        settings = os.path.join(self.home, ".config", "glib-2.0", "settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "keyfile"), "w") as f:
            f.write("[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n")
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        number = self.xvfb.stdout.readline().decode().strip()
        if not number:
            raise AssertionError("Xvfb did not start")
        self.display = ":" + number
        # A client that gets in is the sign that the server serves. -noreset:
        # without it the server resets when that client leaves, and the
        # launcher connecting meanwhile is dropped.
        wait_until("the X server %s" % self.display,
                   lambda: self.x("xdotool", "getdisplaygeometry", check=False).strip() == "1280 1024")

    def env(self):
        return {"DISPLAY": self.display, "HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"), "GSETTINGS_BACKEND": "keyfile",
                "XDG_RUNTIME_DIR": self.tmp, "NO_AT_BRIDGE": "1"}

    def x(self, *args, check=True):
        env = dict(os.environ, **self.env())
        r = subprocess.run(list(args), env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=HANG_GUARD)
        if check and r.returncode != 0:
            raise AssertionError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode()))
        return r.stdout.decode()

    def picture(self, window, png):
        """The window's current picture as PNG bytes, None when it cannot be had."""
        r = subprocess.run(["python3", os.path.join(SOURCE, "tests", "launcher", "x11_window.py"), "grab", window, png],
                           env=dict(os.environ, **self.env()), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=HANG_GUARD)
        if r.returncode != 0:
            return None
        with open(png, "rb") as f:
            return f.read()

    def windows(self, name):
        return self.x("xdotool", "search", "--onlyvisible", "--name", name, check=False).split()

    def close(self):
        self.xvfb.kill()
        self.xvfb.wait()
        self.xvfb.stdout.close()


class Launcher:
    """The launcher on a project, its log read line by line as it comes."""

    def __init__(self, desktop, project, args=(), env=None, exe=None):
        self.desktop = desktop
        self.lines = []
        self.lock = threading.Lock()
        run_env = dict(os.environ, **desktop.env())
        run_env.update({"KVR_LOG_ITEMS": "1", "KVR_DEMO_BUILD_SECONDS": "0", "PYTHONDONTWRITEBYTECODE": "1"})
        run_env.update(env or {})
        run_env.pop("SDL_FILE_DIALOG_DRIVER", None)
        # Its own session: whatever it leaves behind (a zenity that ignores
        # SIGTERM) is ended with it.
        # A launcher inside the project folder finds it by itself, as a user's does.
        command = [exe] if exe else [LAUNCHER, "--project-root", project]
        self.proc = subprocess.Popen(command + list(args), env=run_env,
                                     cwd=desktop.home, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.window = wait_until("the launcher window", self._find_window)
        self.block = 0  # the item block the last action saw

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            if os.environ.get("KVR_JOURNEY_ECHO") and " Element " not in line:
                print(line, file=sys.stderr)
            with self.lock:
                self.lines.append(line)

    def _find_window(self):
        if self.proc.poll() is not None:
            raise AssertionError("the launcher ended early:\n" + self.log())
        found = self.desktop.windows("^Kalvaro Collection$")
        return found[0] if found else None

    def log(self):
        with self.lock:
            return "\n".join(self.lines)

    def count(self, text):
        with self.lock:
            return sum(1 for line in self.lines if text in line)

    def wait_log(self, text, count=1):
        """Until a log line holding `text` came `count` times in all."""
        def seen():
            if self.count(text) >= count:
                return True
            if self.proc.poll() is not None:
                raise AssertionError("the launcher ended while waiting for %r:\n%s" % (text, self.log()))
            return False
        try:
            wait_until(repr(text), seen)
        except AssertionError as e:
            raise AssertionError("%s\n--- log:\n%s" % (e, self.tail())) from None

    def tail(self):
        with self.lock:
            return "\n".join(line for line in self.lines if " Element " not in line)[-6000:]

    # --- where the controls are -----------------------------------------
    def items(self):
        """The controls of the last completely logged frame, and its number."""
        with self.lock:
            lines = list(self.lines)
        for i in range(len(lines) - 1, -1, -1):
            m = BLOCK_END.search(lines[i])
            if not m:
                continue
            n = m.group(1)
            items = []
            for line in lines[:i]:
                im = ITEM_LINE.search(line)
                if im and im.group(1) == n:
                    items.append(Item(int(im.group(2)), int(im.group(3)), int(im.group(4)), int(im.group(5)),
                                      im.group(6), im.group(7), im.group(8)))
            return int(n), items
        return 0, []

    @staticmethod
    def matches(it, text):
        """A control shows `text`, or its label is `text`, or ends in the "##" part `text`."""
        return it.text == text or it.label == text or (text.startswith("##") and it.label.endswith(text))

    def find(self, text, nth=0, enabled=True):
        """The nth control showing `text` (see matches) once the screen has
        one, enabled unless told otherwise."""
        def look():
            _, items = self.items()
            hits = [it for it in items if it.kind == "Element" and self.matches(it, text)]
            if len(hits) > nth and (not enabled or hits[nth].enabled):
                return hits[nth]
            if self.proc.poll() is not None:
                raise AssertionError("the launcher ended while waiting for %r:\n%s" % (text, self.log()))
            return None
        try:
            return wait_until("the control %r" % text, look)
        except AssertionError as e:
            _, items = self.items()
            raise AssertionError("%s; the screen shows %s\n--- log:\n%s" % (e, items, self.tail())) from None

    def popup_open(self, name):
        _, items = self.items()
        return any(it.kind == "Fenster" and it.label.startswith(name) for it in items)

    def focused(self):
        _, items = self.items()
        for it in items:
            if it.state == "fokus":
                return it
        return None

    # --- the person's hands ---------------------------------------------
    def mouse(self):
        """Where the launcher last saw the pointer."""
        with self.lock:
            lines = list(self.lines)
        for line in reversed(lines):
            m = BLOCK_START.search(line)
            if m:
                return int(m.group(2)), int(m.group(3))
        return -1, -1

    def enter(self, x, y):
        """The pointer from outside the window to x, y in it. A window that
        appears under a resting pointer (at the start, after a game) does
        not see it until it leaves and comes back."""
        self.desktop.x("xdotool", "mousemove", "0", "0")
        self.desktop.x("xdotool", "mousemove", "--window", self.window, str(x), str(y))

    def sync(self):
        """Returns once the launcher has drawn a frame after everything it
        did so far (it shows the pointer moved to a new place)."""
        x, y = self.mouse()
        x, y = (5, 5) if (x, y) != (5, 5) else (6, 5)
        self.enter(x, y)
        wait_until("the pointer at %d,%d" % (x, y), lambda: self.mouse() == (x, y))

    def click(self, text, nth=0):
        """A click in the middle of the control, once the launcher has seen
        the pointer arrive there (a click before that can go astray)."""
        it = self.find(text, nth)
        x, y = it.x + it.w // 2, it.y + it.h // 2
        if self.mouse() == (x, y):  # no motion then, so nothing to wait for
            x += 1
        self.enter(x, y)
        wait_until("the pointer at %d,%d" % (x, y), lambda: self.mouse() == (x, y))
        self.desktop.x("xdotool", "click", "1")
        return it

    def scroll_to(self, text, height):
        """Turns the mouse wheel over the page until the control shows
        whole (at least `height` pixels tall; clipped ones are smaller)."""
        for _ in range(40):
            _, items = self.items()
            hits = [it for it in items if it.kind == "Element" and self.matches(it, text)]
            if hits and hits[0].h >= height:
                return hits[0]
            self.enter(480, 300)
            self.desktop.x("xdotool", "click", "5")
            self.sync()
        raise AssertionError("%r does not scroll into view: %s" % (text, self.items()[1]))

    def focus(self):
        """Keyboard focus to the launcher window (without a window manager
        it falls to the root when a dialog closes). The only retried step."""
        for _ in range(20):
            r = subprocess.run(["xdotool", "windowfocus", "--sync", self.window],
                               env=dict(os.environ, **self.desktop.env()), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=10)
            if r.returncode == 0:
                return
        raise AssertionError("the launcher window takes no focus")

    def keys(self, *names):
        self.focus()
        self.desktop.x("xdotool", "key", "--delay", "100", *names)

    def press(self, *names):
        """Keys, then two frames drawn after them (a navigation move shows in
        the frame after the one that read the key)."""
        self.keys(*names)
        self.sync()
        self.sync()

    def press_until_focus(self, key, text, most=12):
        """`key` again and again until the keyboard cursor is on the control
        `text` (see matches); fails after `most` presses."""
        for _ in range(most):
            it = self.focused()
            if it and self.matches(it, text):
                return it
            self.press(key)
        raise AssertionError("%s never brings the cursor to %r; it is on %s" % (key, text, self.focused()))

    def pick_in_dialog(self, path):
        """The desktop's file dialog that the last action opened: its location
        field opened with ctrl+L, the path typed into it and taken."""
        dialog = wait_until("the zenity dialog", lambda: (self.desktop.windows("^zenity$") or [None])[0])
        # Drawn and at rest first: a key that comes before GTK is ready is lost.
        shot = os.path.join(self.desktop.tmp, "dialog.png")
        last = [None]

        def settled():
            picture = self.desktop.picture(dialog, shot)
            ready = picture is not None and picture == last[0] and not flat(picture)
            last[0] = picture
            return ready
        wait_until("the dialog drawn", settled)
        before = last[0]

        def location_shown():
            # Focus and ctrl+L again while the dialog shows no location
            # field: the only step that is repeated.
            self.desktop.x("xdotool", "windowfocus", "--sync", dialog, check=False)
            self.desktop.x("xdotool", "key", "--delay", "100", "ctrl+l")
            return wait_until("the location field", lambda: self.desktop.picture(dialog, shot) != before,
                              timeout=5, fail=False)
        wait_until("the location field of the dialog", location_shown)
        self.desktop.x("xdotool", "type", "--delay", "12", path)
        self.desktop.x("xdotool", "key", "--delay", "100", "Return")
        wait_until("the dialog to close", lambda: dialog not in self.desktop.windows("^zenity$"))

    def close_window(self):
        """The desktop's close button (WM_DELETE_WINDOW)."""
        self.desktop.x("python3", os.path.join(SOURCE, "tests", "launcher", "x11_window.py"), "close", self.window)

    def wait_exit(self):
        try:
            return self.proc.wait(timeout=HANG_GUARD)
        finally:
            self.reader.join(timeout=HANG_GUARD)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                pass
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except OSError:
            pass
        self.proc.wait()
        self.reader.join(timeout=10)
        self.proc.stdout.close()


def copy_demo(to):
    shutil.copytree(DEMO, to, ignore=shutil.ignore_patterns("play", ".tools", "build-release", "build-dev",
                                                              "__pycache__"))


def make_discs(to):
    subprocess.run([sys.executable, os.path.join(SOURCE, "scripts", "make_demo_discs.py"), to], check=True,
                   stdout=subprocess.DEVNULL, timeout=HANG_GUARD)


def new_tmp(prefix):
    return tempfile.mkdtemp(prefix=prefix)
