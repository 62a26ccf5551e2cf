"""Output of the project scripts: one JSON event per line, or plain text.

With JSON output every report is one object per line with the key "event"
("phase", "progress", "log", "error", "result", "missing", "disc"); the setup
reads these lines while the script runs, so each line is flushed at once.
Without it (a person at a terminal) the same reports are printed as short
German text lines.
"""
import json
import os
import sys
import threading


def utf8_streams():
    """Standard output and error in UTF-8, whatever the console's code page."""
    for stream in (sys.stdout, sys.stderr):
        try:
            stream.reconfigure(encoding="utf-8", errors="replace")
        except (AttributeError, ValueError):
            pass


class Reporter:
    def __init__(self, json_mode=True):
        self.json_mode = json_mode
        self.lock = threading.Lock()

    def emit(self, event, **fields):
        record = {"event": event}
        record.update(fields)
        with self.lock:
            if self.json_mode:
                sys.stdout.write(json.dumps(record, ensure_ascii=False) + "\n")
                sys.stdout.flush()
            else:
                text = self._text(record)
                if text is not None:
                    stream = sys.stderr if event == "error" else sys.stdout
                    stream.write(text + "\n")
                    stream.flush()

    @staticmethod
    def _text(r):
        event = r["event"]
        game = r.get("game", "")
        prefix = game + ": " if game else ""
        if event == "phase":
            return "== %s%s" % (prefix, r.get("message") or r.get("phase", ""))
        if event == "progress":
            return "%s%s %d/%d" % (prefix, r.get("phase", ""), r.get("done", 0), r.get("total", 0))
        if event == "error":
            return "Fehler: %s%s" % (prefix, r.get("message", ""))
        if event == "missing":
            return "Fehlt: %s - %s" % (r.get("name", ""), r.get("hint", ""))
        if event == "disc":
            return "%s%s %s (%s)" % (prefix, r.get("state", ""), r.get("sha1", ""), r.get("reason") or r.get("serial", ""))
        return prefix + r.get("message", "")

    # Shorthands for the common reports.
    def phase(self, game, phase, message):
        self.emit("phase", game=game, phase=phase, message=message)

    def progress(self, game, phase, done, total):
        self.emit("progress", game=game, phase=phase, done=done, total=total)

    def log(self, message, game=""):
        if game:
            self.emit("log", game=game, message=message)
        else:
            self.emit("log", message=message)

    def error(self, message, game=""):
        if game:
            self.emit("error", game=game, message=message)
        else:
            self.emit("error", message=message)

    def result(self, code, message, games=None):
        fields = {"ok": code == 0, "code": code, "message": message}
        if games is not None:
            fields["games"] = list(games)
        self.emit("result", **fields)
        return code


class StdinWatch:
    """Notices when standard input closes: the setup closes it to stop a run.

    The reading thread is a daemon; it never holds the script open.
    """

    def __init__(self):
        self.closed = threading.Event()
        thread = threading.Thread(target=self._run, name="stdin-watch", daemon=True)
        thread.start()

    def _run(self):
        try:
            stream = sys.stdin.buffer if sys.stdin is not None else None
            if stream is None:
                self.closed.set()
                return
            while True:
                data = os.read(stream.fileno(), 4096)
                if not data:
                    break
        except (OSError, ValueError):
            pass
        self.closed.set()

    def stopped(self):
        return self.closed.is_set()

    def wait(self, seconds):
        """Sleeps up to seconds; True when input closed meanwhile."""
        if seconds <= 0:
            return self.closed.is_set()
        return self.closed.wait(seconds)


class NoWatch:
    """Stand-in when the run is not tied to its standard input."""

    def __init__(self):
        self.never = threading.Event()

    def stopped(self):
        return False

    def wait(self, seconds):
        if seconds > 0:
            self.never.wait(seconds)
        return False
