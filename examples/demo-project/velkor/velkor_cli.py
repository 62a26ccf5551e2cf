#!/usr/bin/env python3
"""velkor command line (demo): the disc check.

    velkor_cli.py verify-disc --config G/game.toml --project-root G \
        --disc IMAGE [--json-progress] [--skip-hash-check]

Reads the image (a cue sheet with its track files, or one image file),
computes the SHA-1 of its data and compares it with the known dumps listed in
the game's game.toml. Reports a "disc" event and a "result" event; the exit
code equals the result code:

  0  the image is a known dump of this game
     (with --skip-hash-check also an image that is not: it is accepted)
  3  it is not a known dump of this game
  1  bad command line or unreadable game.toml
  2  the image cannot be checked (missing, unreadable, CHD)
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import disc_image  # noqa: E402

CODE_KNOWN = 0
CODE_USAGE = 1
CODE_UNCHECKED = 2
CODE_NOT_KNOWN = 3


class Output:
    def __init__(self, json_mode):
        self.json_mode = json_mode

    def emit(self, event, **fields):
        if self.json_mode:
            record = {"event": event}
            record.update(fields)
            sys.stdout.write(json.dumps(record, ensure_ascii=False) + "\n")
        elif event in ("disc", "result", "error"):
            if event == "disc":
                text = "Disc %s: %s, SHA-1 %s" % (fields.get("path", ""), fields.get("state", ""), fields.get("sha1") or "-")
            else:
                text = fields.get("message", "")
            stream = sys.stderr if event == "error" else sys.stdout
            stream.write(("Fehler: " if event == "error" else "") + text + "\n")
        sys.stdout.flush()


class Parser(argparse.ArgumentParser):
    def error(self, message):
        raise SystemExit(("usage", message))


def verify_disc(args, out):
    try:
        game = disc_image.load_game(args.config)
    except disc_image.DiscError as e:
        out.emit("error", message=e.reason)
        out.emit("result", ok=False, code=CODE_USAGE, message=e.reason)
        return CODE_USAGE

    game_id = game["id"]
    out.emit("phase", game=game_id, phase="verify-disc", message="Disc wird geprüft")
    last = [-1]

    def progress(done, total):
        tenth = done * 10 // total if total else 0
        if tenth != last[0]:
            last[0] = tenth
            if total > 0x7FFFFFFF:  # readers keep 32-bit numbers: count big images in KiB
                done, total = done // 1024, total // 1024
            out.emit("progress", game=game_id, phase="verify-disc", done=done, total=total)

    disc = {"game": game_id, "path": args.disc, "serial": "", "sha1": "", "verified": False}
    try:
        info = disc_image.read_image(args.disc, progress)
    except disc_image.DiscError as e:
        state = "unsupported" if e.kind == "unsupported" else "unreadable"
        out.emit("disc", state=state, reason=e.reason, **disc)
        out.emit("result", ok=False, code=CODE_UNCHECKED, message=e.reason)
        return CODE_UNCHECKED

    disc["serial"] = info.serial
    disc["sha1"] = info.sha1
    dump = disc_image.known_dump(game, info.sha1)
    if dump is not None:
        disc["verified"] = True
        out.emit("disc", state="verified", reason="", name=dump.get("name", ""), **disc)
        text = "%s (%s) erkannt" % (game["title"], game["serial"])
        out.emit("result", ok=True, code=CODE_KNOWN, message=text)
        return CODE_KNOWN

    reason = disc_image.mismatch_reason(game, info)
    out.emit("disc", state="mismatch", reason=reason, **disc)
    if args.skip_hash_check:
        text = "Prüfsumme passt nicht, wird wegen --skip-hash-check trotzdem angenommen"
        out.emit("result", ok=True, code=CODE_KNOWN, message=text)
        return CODE_KNOWN
    out.emit("result", ok=False, code=CODE_NOT_KNOWN, message=reason)
    return CODE_NOT_KNOWN


def main(argv):
    for stream in (sys.stdout, sys.stderr):
        try:
            stream.reconfigure(encoding="utf-8", errors="replace")
        except (AttributeError, ValueError):
            pass
    parser = Parser(prog="velkor_cli.py")
    commands = parser.add_subparsers(dest="command")
    verify = commands.add_parser("verify-disc")
    verify.add_argument("--config", required=True)
    verify.add_argument("--project-root", required=True)
    verify.add_argument("--disc", required=True)
    verify.add_argument("--json-progress", action="store_true")
    verify.add_argument("--skip-hash-check", action="store_true")
    json_mode = "--json-progress" in argv
    out = Output(json_mode)
    try:
        args = parser.parse_args(argv)
    except SystemExit as e:
        if isinstance(e.code, tuple):
            message = "Aufruf fehlerhaft: " + e.code[1]
        elif e.code == 0:
            return 0  # --help
        else:
            message = "Aufruf fehlerhaft"
        out.emit("error", message=message)
        out.emit("result", ok=False, code=CODE_USAGE, message=message)
        return CODE_USAGE
    if args.command != "verify-disc":
        message = "Befehl fehlt: verify-disc"
        out.emit("error", message=message)
        out.emit("result", ok=False, code=CODE_USAGE, message=message)
        return CODE_USAGE
    return verify_disc(args, out)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
