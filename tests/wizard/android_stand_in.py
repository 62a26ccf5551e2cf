#!/usr/bin/env python3
"""A stand-in for tools/kvr_android.py that plays what a test wrote into
scenario.json beside it (one folder up, in the project root), so the Android
wizard's flow can be driven through exact event streams by a real child.

scenario.json maps a command ("check", "license", "accept-license",
"fetch android", "fetch sdl3", "build", "devices", "install") to a list of
runs; the n-th call of the command plays run n (the last run repeats). A run:

    {"lines": [...],      each a JSON object (printed as one event line) or
                          a string (printed as it is)
     "wait_file": "x",    before ending: wait until root/x exists
     "wait_stdin": true,  before ending: read standard input until it closes
     "hang": true,        after the lines: sleep until killed
     "exit": 0}           exit code

Every call is appended to root/calls.log as one JSON array of its arguments.
"""
import json
import os
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HANG_GUARD = 300  # seconds; a test that never releases a wait fails on its own


def main(argv):
    command = " ".join(argv[:1] if argv[:1] != ["fetch"] else argv[:2])
    with open(os.path.join(ROOT, "calls.log"), "a", encoding="utf-8") as f:
        f.write(json.dumps(argv) + "\n")
    with open(os.path.join(ROOT, "calls.log"), encoding="utf-8") as f:
        calls = [json.loads(line) for line in f if line.strip()]
    nth = sum(1 for c in calls if " ".join(c[:1] if c[:1] != ["fetch"] else c[:2]) == command) - 1
    with open(os.path.join(ROOT, "scenario.json"), encoding="utf-8") as f:
        runs = json.load(f).get(command, [{"lines": [{"event": "result", "ok": True, "code": 0}]}])
    run = runs[min(nth, len(runs) - 1)]
    for line in run.get("lines", []):
        sys.stdout.write((line if isinstance(line, str) else json.dumps(line, ensure_ascii=False)) + "\n")
        sys.stdout.flush()
    if run.get("hang"):
        time.sleep(HANG_GUARD)
    if run.get("wait_file"):
        deadline = time.monotonic() + HANG_GUARD
        while not os.path.exists(os.path.join(ROOT, run["wait_file"])) and time.monotonic() < deadline:
            time.sleep(0.01)
    if run.get("wait_stdin"):
        while sys.stdin.buffer.read(4096):
            pass
    return run.get("exit", 0)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
