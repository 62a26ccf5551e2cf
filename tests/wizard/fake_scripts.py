"""Stand-in for the project's setup scripts in the wizard's tests.

Copied to tools/kvr_tools.py, velkor/velkor_cli.py and tools/build_all.py of
a test's project folder. What a run does comes from a plan, a JSON object:

  events      lines to print first: objects as JSON, strings as they are
  gate        wait until <root>/gates/<gate> exists before ending
  wait_stdin  read standard input until it ends, then end with stdin_code
  stdin_code  exit code after standard input ended (default 130)
  code        exit code (default 0)
  result      print a result event with the code before ending
  marker      write <root>/<marker> when the run ends by itself

The plan of a tool check is <root>/plan/check.json, of the toolchain
download plan/fetch.json, of the build plan/build.json (its arguments go to
plan/build.argv.json). A disc check takes its plan from the disc image
itself: the image is a JSON object with one plan per game id checked against.
A missing plan is an empty one.
"""
import json
import os
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read_json(path):
    try:
        with open(path, "r", encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def arg_after(name):
    args = sys.argv[1:]
    return args[args.index(name) + 1] if name in args else ""


def plan():
    script = os.path.basename(sys.argv[0])
    args = sys.argv[1:]
    if script == "kvr_tools.py":
        return read_json(os.path.join(ROOT, "plan", "check.json" if args == ["check"] else "fetch.json"))
    if script == "velkor_cli.py":
        game = os.path.basename(os.path.dirname(arg_after("--config")))
        return read_json(arg_after("--disc")).get(game, {})
    with open(os.path.join(ROOT, "plan", "build.argv.json"), "w", encoding="utf-8") as f:
        json.dump(args, f)
    return read_json(os.path.join(ROOT, "plan", "build.json"))


def main():
    p = plan()
    for e in p.get("events", []):
        print(e if isinstance(e, str) else json.dumps(e), flush=True)
    if p.get("gate"):
        gate = os.path.join(ROOT, "gates", p["gate"])
        while not os.path.exists(gate):
            time.sleep(0.01)
    code = int(p.get("code", 0))
    if p.get("wait_stdin"):
        sys.stdin.read()
        code = int(p.get("stdin_code", 130))
    if p.get("result"):
        print(json.dumps({"event": "result", "ok": code == 0, "code": code}), flush=True)
    if p.get("marker"):
        with open(os.path.join(ROOT, p["marker"]), "w", encoding="utf-8") as f:
            f.write("ended\n")
    sys.exit(code)


main()
