#!/usr/bin/env python3
"""Tests of the demo project folder's scripts, the disc generator and the demo game.

Every test works on a copy of examples/demo-project in a temporary folder, so
runs never touch the source tree. The scripts are run as real child processes
with exactly the command lines the setup composes.

Environment: KVR_SOURCE_DIR (repository root; default: two folders up),
KVR_DEMO_GAME_EXE (the CMake-built demo game; its tests are skipped without it).
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse
import urllib.request
import zipfile

SOURCE = os.environ.get("KVR_SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEMO = os.path.join(SOURCE, "examples", "demo-project")
MAKE_DISCS = os.path.join(SOURCE, "scripts", "make_demo_discs.py")
GAME_EXE = os.environ.get("KVR_DEMO_GAME_EXE", "")
EXE_SUFFIX = ".exe" if os.name == "nt" else ""
PY = sys.executable
HANG_GUARD = 120  # seconds; only against a hanging child, never a speed check

DISCS = None  # folder of the generated images, made once per test run


def setUpModule():
    global DISCS
    DISCS = tempfile.mkdtemp(prefix="kvr-discs-")
    subprocess.run([PY, MAKE_DISCS, DISCS], check=True, stdout=subprocess.DEVNULL, timeout=HANG_GUARD)


def tearDownModule():
    shutil.rmtree(DISCS, ignore_errors=True)


def disc(name):
    return os.path.join(DISCS, name)


def sha1_of(*paths):
    h = hashlib.sha1()
    for p in paths:
        with open(p, "rb") as f:
            h.update(f.read())
    return h.hexdigest()


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


class Run:
    """One finished script run: exit code, parsed events and plain text lines."""

    def __init__(self, rc, stdout):
        self.rc = rc
        self.events = []
        self.text = []
        for line in stdout.decode("utf-8").splitlines():
            try:
                value = json.loads(line)
            except ValueError:
                value = None
            if isinstance(value, dict) and isinstance(value.get("event"), str):
                self.events.append(value)
            else:
                self.text.append(line)

    def of(self, kind, **match):
        return [e for e in self.events if e["event"] == kind and all(e.get(k) == v for k, v in match.items())]

    @property
    def result(self):
        return self.of("result")[-1]

    def logs(self):
        return "\n".join(e.get("message", "") for e in self.of("log"))


class ProjectCase(unittest.TestCase):
    """A fresh copy of the demo project per test."""

    fetch_toolchain = False

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="kvr-demo-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.root = os.path.join(self.tmp, "Demo Projekt")  # a space, as in real user folders
        shutil.copytree(DEMO, self.root, ignore=shutil.ignore_patterns(
            "play", ".tools", "build-release", "build-dev", "__pycache__"))
        self.env = dict(os.environ, PYTHONUNBUFFERED="1", PYTHONUTF8="1", PYTHONDONTWRITEBYTECODE="1",
                        KVR_DEMO_BUILD_SECONDS="0")
        if self.fetch_toolchain:
            self.script("tools/kvr_tools.py", "fetch", "toolchain", expect=0)

    def script(self, rel, *args, env=None, expect=None, keep_stdin=False):
        """Runs a script like the setup does: working folder = project root,
        standard error merged; with keep_stdin its input stays open until it ends."""
        run_env = dict(self.env)
        run_env.update(env or {})
        cmd = [PY, os.path.join(self.root, rel)] + list(args)
        proc = subprocess.Popen(cmd, cwd=self.root, env=run_env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                stdin=subprocess.PIPE if keep_stdin else subprocess.DEVNULL)
        try:
            out, _ = proc.communicate(timeout=HANG_GUARD) if not keep_stdin else (self._read_all(proc), None)
        finally:
            for stream in (proc.stdin, proc.stdout):
                if stream:
                    stream.close()
        run = Run(proc.wait(timeout=HANG_GUARD), out)
        self.check_protocol(run)
        if expect is not None:
            self.assertEqual(run.rc, expect, "\n".join(json.dumps(e, ensure_ascii=False) for e in run.events))
        return run

    @staticmethod
    def _read_all(proc):
        return proc.stdout.read()

    def check_protocol(self, run):
        """What the setup relies on for every script: exactly one result, at the
        end, whose code is the exit code."""
        results = run.of("result")
        self.assertEqual(len(results), 1, run.events)
        self.assertIs(run.events[-1], results[0])
        self.assertIsInstance(results[0]["code"], int)
        self.assertIsInstance(results[0]["ok"], bool)
        self.assertEqual(results[0]["code"], run.rc)
        self.assertEqual(results[0]["ok"], run.rc == 0)

    def verify(self, image, game_id, *extra):
        g = os.path.join(self.root, "games", game_id)
        return self.script("velkor/velkor_cli.py", "verify-disc", "--config", g + "/game.toml",
                           "--project-root", g, "--disc", image, "--json-progress", *extra)

    def build(self, *args, env=None, install=True):
        base = list(args)
        if install:
            base += ["--install", self.root + "/play"]
        base += ["--no-launcher", "--json-progress", "--stop-on-stdin-eof"]
        return self.script("tools/build_all.py", *base, env=env, keep_stdin=True)

    def game_dir(self, game_id):
        return os.path.join(self.root, "play", "games", game_id)


class DiscImagesTest(ProjectCase):
    def test_generator_is_deterministic(self):
        again = tempfile.mkdtemp(prefix="kvr-discs-")
        self.addCleanup(shutil.rmtree, again, True)
        subprocess.run([PY, MAKE_DISCS, again], check=True, stdout=subprocess.DEVNULL, timeout=HANG_GUARD)
        names = sorted(os.listdir(DISCS))
        self.assertEqual(names, sorted(os.listdir(again)))
        for name in names:
            self.assertEqual(sha1_of(disc(name)), sha1_of(os.path.join(again, name)), name)

    def test_verify_disc_outcomes(self):
        k2 = [disc("kvr2000 (Track 1).bin"), disc("kvr2000 (Track 2).bin")]
        cases = [
            # image, checked as, code, state, serial, sha1 of the data
            ("kvr1996.cue", "kvr1996", 0, "verified", "SLES-04417", sha1_of(disc("kvr1996.bin"))),
            ("kvr1996.iso", "kvr1996", 0, "verified", "SLES-04417", sha1_of(disc("kvr1996.iso"))),
            ("kvr2000.cue", "kvr2000", 0, "verified", "SLES-05826", sha1_of(*k2)),
            ("kvr2000.iso", "kvr2000", 0, "verified", "SLES-05826", sha1_of(disc("kvr2000.iso"))),
            ("kvr2000.iso", "kvr1996", 3, "mismatch", "SLES-05826", sha1_of(disc("kvr2000.iso"))),
            ("kvr1996.cue", "kvr2000", 3, "mismatch", "SLES-04417", sha1_of(disc("kvr1996.bin"))),
            ("unknown.iso", "kvr1996", 3, "mismatch", "SLES-04417", sha1_of(disc("unknown.iso"))),
            ("unknown.iso", "kvr2000", 3, "mismatch", "SLES-04417", sha1_of(disc("unknown.iso"))),
            ("kvr1996.chd", "kvr1996", 2, "unsupported", "", ""),
            ("no-such-image.iso", "kvr1996", 2, "unreadable", "", ""),
        ]
        for image, game_id, code, state, serial, sha1 in cases:
            with self.subTest(image=image, game=game_id):
                run = self.verify(disc(image), game_id)
                self.assertEqual(run.rc, code)
                d = run.of("disc")
                self.assertEqual(len(d), 1)
                self.assertEqual((d[0]["game"], d[0]["state"], d[0]["serial"], d[0]["sha1"], d[0]["verified"]),
                                 (game_id, state, serial, sha1, code == 0))
                self.assertEqual(d[0]["path"], disc(image))
                self.assertEqual(bool(d[0]["reason"]), code != 0)

    def test_cue_sheets_as_rippers_write_them(self):
        sub = os.path.join(self.tmp, "rips", "Spur Dateien")
        os.makedirs(sub)
        shutil.copy(disc("kvr1996.bin"), os.path.join(sub, "kvr1996.bin"))
        shutil.copy(disc("kvr1996.bin"), os.path.join(self.tmp, "rips", "kvr1996.bin"))
        cues = {
            # unquoted name in a sub-folder, CRLF, lower-case keyword, byte order mark
            "crlf.cue": (b"\xef\xbb\xbf" + b'file "Spur Dateien/kvr1996.bin" BINARY\r\n  TRACK 01 MODE2/2352\r\n', 0),
            "unquoted.cue": (b"REM ripped\nFILE kvr1996.bin BINARY\n", 0),
            "absolute.cue": (('FILE "%s" BINARY\n' % os.path.join(sub, "kvr1996.bin")).encode(), 0),
            "missing-track.cue": (b'FILE "Spur Dateien/gone.bin" BINARY\n', 2),
            "no-file-line.cue": (b"TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n", 2),
        }
        for name, (content, code) in cues.items():
            with self.subTest(cue=name):
                path = os.path.join(self.tmp, "rips", name)
                with open(path, "wb") as f:
                    f.write(content)
                run = self.verify(path, "kvr1996")
                self.assertEqual(run.rc, code, run.events)
                if code == 0:
                    self.assertEqual(run.of("disc")[0]["sha1"], sha1_of(disc("kvr1996.bin")))

    def test_skip_hash_check_accepts_but_still_reports(self):
        run = self.verify(disc("unknown.iso"), "kvr1996", "--skip-hash-check")
        self.assertEqual(run.rc, 0)
        self.assertEqual(run.of("disc")[0]["state"], "mismatch")
        self.assertFalse(run.of("disc")[0]["verified"])

    def test_bad_command_lines(self):
        g = os.path.join(self.root, "games", "kvr1996")
        with open(os.path.join(self.tmp, "broken.toml"), "w") as f:
            f.write('id = "kvr1996"\ntitle = \n')
        cases = {
            "no disc": ["verify-disc", "--config", g + "/game.toml", "--project-root", g, "--json-progress"],
            "no command": ["--json-progress"],
            "broken config": ["verify-disc", "--config", os.path.join(self.tmp, "broken.toml"), "--project-root", g,
                              "--disc", disc("kvr1996.iso"), "--json-progress"],
            "config missing": ["verify-disc", "--config", g + "/nope.toml", "--project-root", g,
                               "--disc", disc("kvr1996.iso"), "--json-progress"],
        }
        for label, args in cases.items():
            with self.subTest(label):
                run = self.script("velkor/velkor_cli.py", *args)
                self.assertEqual(run.rc, 1)
                self.assertTrue(run.of("error"))


class ToolsTest(ProjectCase):
    def test_toolchain_is_blocking_until_fetched(self):
        run = self.script("tools/kvr_tools.py", "check")
        self.assertEqual(run.rc, 2)
        item = run.of("missing", id="toolchain")
        self.assertEqual(len(item), 1)
        self.assertTrue(item[0]["blocking"])
        self.assertTrue(item[0]["name"] and item[0]["hint"])
        download = item[0]["download"]
        url = urllib.parse.urlparse(download["url"])
        self.assertEqual(url.scheme, "file")
        archive = urllib.request.url2pathname(url.path)
        self.assertTrue(os.path.realpath(archive).startswith(os.path.realpath(self.root)), archive)
        data = read(archive, "rb")
        self.assertEqual(download["size"], len(data))
        self.assertEqual(download["sha256"], hashlib.sha256(data).hexdigest())

        fetch = self.script("tools/kvr_tools.py", "fetch", "toolchain", expect=0)
        progress = fetch.of("progress")
        self.assertTrue(progress)
        self.assertTrue(all(p["total"] == len(data) for p in progress))
        self.assertEqual(progress[-1]["done"], len(data))
        self.assertTrue(os.path.isfile(os.path.join(self.root, ".tools", "toolchain", "include", "kvr_toolchain.h")))
        self.assertEqual(sorted(os.listdir(os.path.join(self.root, ".tools"))), ["toolchain"])  # no part file left

        again = self.script("tools/kvr_tools.py", "check", expect=0)
        self.assertFalse([m for m in again.of("missing") if m["blocking"]])
        # Fetching over an existing toolchain replaces it cleanly.
        self.script("tools/kvr_tools.py", "fetch", "toolchain", expect=0)

    def test_missing_tools(self):
        cases = [
            ({"CC": os.path.join(self.tmp, "no-such-cc")}, "cc", True),
            ({"PATH": os.path.join(self.tmp, "empty-path"), "CC": ""}, "cc", True),
            ({"PATH": os.path.join(self.tmp, "empty-path"), "CC": ""}, "cmake", False),
        ]
        for env, tool, blocking in cases:
            with self.subTest(env=env, tool=tool):
                run = self.script("tools/kvr_tools.py", "check", env=env)
                self.assertEqual(run.rc, 2)
                found = run.of("missing", id=tool)
                self.assertEqual(len(found), 1)
                self.assertEqual(found[0]["blocking"], blocking)

    def test_damaged_archive_is_refused(self):
        archive = os.path.join(self.root, "toolchain", "kvr-demo-toolchain.zip")
        data = bytearray(read(archive, "rb"))
        data[len(data) // 2] ^= 0xFF
        with open(archive, "wb") as f:
            f.write(data)
        run = self.script("tools/kvr_tools.py", "fetch", "toolchain", expect=1)
        self.assertIn("SHA-256", run.of("error")[0]["message"])
        self.assertFalse(os.path.exists(os.path.join(self.root, ".tools", "toolchain")))
        self.assertEqual(os.listdir(os.path.join(self.root, ".tools")), [])

    def test_archive_entries_may_not_leave_the_target(self):
        sys.path.insert(0, os.path.join(self.root, "tools"))
        self.addCleanup(sys.path.remove, os.path.join(self.root, "tools"))
        import kvr_tools
        target = os.path.join(self.tmp, "target")
        for name, ok in (("include/a.h", True), ("./b.txt", True), ("../evil.txt", False),
                         ("include/../../evil.txt", False), ("/etc/evil", False), ("C:/evil", False),
                         ("..\\evil.txt", False)):
            with self.subTest(entry=name):
                path = os.path.join(self.tmp, "t.zip")
                with zipfile.ZipFile(path, "w") as z:
                    z.writestr(name, b"x")
                with zipfile.ZipFile(path) as z:
                    if ok:
                        (_, dest), = kvr_tools.safe_members(z, target)
                        self.assertTrue(dest.startswith(os.path.abspath(target) + os.sep))
                    else:
                        with self.assertRaises(ValueError):
                            kvr_tools.safe_members(z, target)

    def test_unknown_commands(self):
        for args in (["fetch", "android"], ["install"], []):
            with self.subTest(args=args):
                self.assertNotEqual(self.script("tools/kvr_tools.py", *args).rc, 0)


class BuildTest(ProjectCase):
    fetch_toolchain = True

    def phases(self, run, game_id):
        return [e["phase"] for e in run.of("phase", game=game_id)]

    def test_build_installs_both_games(self):
        run = self.build("--kvr1996", disc("kvr1996.cue"), "--kvr2000", disc("kvr2000.iso"), "--jobs", "2")
        self.assertEqual(run.rc, 0, run.events)
        self.assertEqual(run.result["games"], ["kvr1996", "kvr2000"])
        for game_id, slug, image in (("kvr1996", "Kalvaro", "kvr1996.cue"), ("kvr2000", "Kalvaro_2", "kvr2000.iso")):
            with self.subTest(game=game_id):
                self.assertEqual(self.phases(run, game_id), ["configure", "generate", "build", "install"])
                build = run.of("progress", game=game_id, phase="build")
                self.assertTrue(build)
                self.assertTrue(all(p["total"] == build[0]["total"] > 0 for p in build))
                self.assertEqual([p["done"] for p in build], sorted(p["done"] for p in build))
                self.assertEqual(build[-1]["done"], build[-1]["total"])
                self.assertTrue(run.of("disc", game=game_id, verified=True))

                g = self.game_dir(game_id)
                self.assertEqual(read(os.path.join(g, "disc.cfg")).split("\n")[0], disc(image))
                config = os.path.join(self.root, "games", game_id, "config")
                for name in ("settings.toml", "input.ini", "keybinds.ini"):
                    self.assertEqual(read(os.path.join(g, name), "rb"), read(os.path.join(config, name), "rb"))
                self.assertEqual(read(os.path.join(g, "graphics_presets.toml"), "rb"),
                                 read(os.path.join(self.root, "games", "common", "graphics_presets.toml"), "rb"))
                bundled = os.path.join(g, "mods", "bundled", "psx.enhancement.hd-textures")
                self.assertEqual(len(os.listdir(bundled)), 1)
                self.assertIn('"%s"' % os.listdir(bundled)[0], read(os.path.join(self.root, "games", game_id,
                                                                              "game.toml")))

                exe = os.path.join(g, slug + EXE_SUFFIX)
                game = subprocess.run([exe, "--exit", "5"], cwd=g, stdout=subprocess.PIPE, timeout=HANG_GUARD)
                self.assertEqual(game.returncode, 5)
                out = game.stdout.decode()
                self.assertIn("demo-game: id %s\n" % game_id, out)
                self.assertIn("demo-game: build release %s" % game_id, out)
                self.assertIn("demo-game: cwd %s\n" % g, out)
                self.assertIn("demo-game: setting video.internal_resolution = 2\n", out)
        self.assertFalse(os.path.exists(os.path.join(self.root, "games", "kvr1996", "build-dev")))

    def test_rebuild_keeps_player_files_and_refreshes_the_build_files(self):
        self.build("--kvr1996", disc("kvr1996.iso"))
        g = self.game_dir("kvr1996")
        with open(os.path.join(g, "settings.toml"), "a") as f:
            f.write("\n[player]\nname = \"Ana\"\n")
        mine = read(os.path.join(g, "settings.toml"))
        bundled = os.path.join(g, "mods", "bundled", "psx.enhancement.hd-textures")
        os.makedirs(os.path.join(bundled, "0.9.0"))
        with open(os.path.join(g, "graphics_presets.toml"), "w") as f:
            f.write("stale")
        # A build tree that lost its generated sources gets them again.
        shutil.rmtree(os.path.join(self.root, "games", "kvr1996", "build-release", "generated"))

        run = self.build("--kvr1996", disc("kvr1996.iso"))
        self.assertEqual(run.rc, 0)
        self.assertIn("aus dem letzten Lauf übernommen", run.logs())
        self.assertEqual(read(os.path.join(g, "settings.toml")), mine)
        self.assertEqual(os.listdir(bundled), ["1.2.0"])
        self.assertIn("order", read(os.path.join(g, "graphics_presets.toml")))

        # Another image of the same game rebuilds from scratch: the game knows the new checksum.
        run = self.build("--kvr1996", disc("kvr1996.cue"))
        self.assertEqual(run.rc, 0)
        self.assertIn("Build beginnt von vorn", run.logs())
        self.assertEqual(read(os.path.join(g, "disc.cfg")), disc("kvr1996.cue") + "\n")
        out = subprocess.run([os.path.join(g, "Kalvaro" + EXE_SUFFIX)], cwd=g, stdout=subprocess.PIPE,
                             timeout=HANG_GUARD).stdout.decode()
        self.assertIn(sha1_of(disc("kvr1996.bin")), out)

    def wrapped_compiler(self):
        """A C compiler that records every command line and how many compilers ran at once."""
        folder = os.path.join(self.tmp, "cc-wrap")
        os.makedirs(os.path.join(folder, "running"))
        wrapper = os.path.join(folder, "wrapped_cc.py")
        with open(wrapper, "w") as f:
            f.write(
                "import os, subprocess, sys, time, json\n"
                "d = %r\n"
                "mark = os.path.join(d, 'running', str(os.getpid()))\n"
                "open(mark, 'w').close()\n"
                "time.sleep(0.05)\n"
                "at_once = len(os.listdir(os.path.join(d, 'running')))\n"
                "with open(os.path.join(d, 'calls.jsonl'), 'a') as log:\n"
                "    log.write(json.dumps({'args': sys.argv[1:], 'at_once': at_once}) + '\\n')\n"
                "rc = subprocess.call([%r] + sys.argv[1:])\n"
                "os.remove(mark)\n"
                "sys.exit(rc)\n" % (folder, shutil.which("cc") or shutil.which("gcc")))
        launcher = os.path.join(folder, "cc")
        with open(launcher, "w") as f:
            f.write("#!/bin/sh\nexec %s %s \"$@\"\n" % (PY, wrapper))
        os.chmod(launcher, 0o755)

        def calls():
            with open(os.path.join(folder, "calls.jsonl")) as log:
                return [json.loads(line) for line in log]
        return launcher, calls

    @unittest.skipIf(os.name == "nt", "the compiler wrapper is a shell script")
    def test_build_type_and_jobs_reach_the_compiler(self):
        cc, calls = self.wrapped_compiler()
        run = self.build("--kvr1996", disc("kvr1996.iso"), "--build-type", "dev", "--jobs", "1", env={"CC": cc})
        self.assertEqual(run.rc, 0)
        compiles = [c for c in calls() if "-c" in c["args"]]
        self.assertTrue(compiles)
        for c in compiles:
            self.assertIn("-O0", c["args"])
            self.assertIn("-g", c["args"])
            self.assertEqual(c["at_once"], 1)
        self.assertTrue(any(a.endswith("demo_game.c") for c in compiles for a in c["args"]))
        self.assertTrue(os.path.isdir(os.path.join(self.root, "games", "kvr1996", "build-dev")))
        self.assertFalse(os.path.exists(os.path.join(self.root, "games", "kvr1996", "build-release")))

        before = len(calls())
        run = self.build("--kvr1996", disc("kvr1996.iso"), "--jobs", "3", env={"CC": cc})
        self.assertEqual(run.rc, 0)
        release = [c for c in calls()[before:] if "-c" in c["args"]]
        self.assertTrue(release)
        self.assertTrue(all("-O2" in c["args"] and "-O0" not in c["args"] for c in release))
        self.assertTrue(all(c["at_once"] <= 3 for c in release))

    def test_bios(self):
        bios = os.path.join(self.tmp, "SCPH-1002.BIN")
        with open(bios, "wb") as f:
            f.write(bytes(512 * 1024))
        run = self.build("--kvr1996", disc("kvr1996.iso"), "--bios", bios)
        self.assertEqual(run.rc, 0)
        g = self.game_dir("kvr1996")
        out = subprocess.run([os.path.join(g, "Kalvaro" + EXE_SUFFIX)], cwd=g, stdout=subprocess.PIPE,
                             timeout=HANG_GUARD).stdout.decode()
        self.assertIn("bios SCPH-1002.BIN", out)

        run = self.build("--kvr1996", disc("kvr1996.iso"), "--bios", os.path.join(self.tmp, "none.bin"))
        self.assertEqual(run.rc, 1)
        self.assertIn("BIOS", run.of("error")[0]["message"])

    def test_images_that_are_refused_or_accepted(self):
        cases = [
            # arguments, exit code, games built
            (["--kvr1996", "unknown.iso"], 3, []),
            (["--kvr1996", "kvr2000.iso"], 3, []),
            (["--kvr1996", "kvr1996.chd"], 3, []),
            (["--kvr1996", "kvr1996.iso", "--kvr2000", "unknown.iso"], 3, []),
            (["--kvr1996", "no-such.iso"], 1, []),
            (["--kvr2000", "unknown.iso", "--skip-hash-check"], 0, ["kvr2000"]),
            (["--kvr1996", "kvr1996.chd", "--skip-hash-check"], 0, ["kvr1996"]),
        ]
        for args, code, games in cases:
            with self.subTest(args=args):
                shutil.rmtree(os.path.join(self.root, "play"), ignore_errors=True)
                argv = [disc(a) if a.endswith((".iso", ".chd", ".cue")) else a for a in args]
                run = self.build(*argv)
                self.assertEqual(run.rc, code, run.events)
                self.assertEqual(run.result["games"], games)
                for game_id in ("kvr1996", "kvr2000"):
                    self.assertEqual(os.path.exists(self.game_dir(game_id)), game_id in games)
                if code == 3:
                    self.assertTrue(run.of("error"))
                    self.assertFalse(run.of("phase", phase="build"))
        wrong = self.build("--kvr1996", disc("kvr2000.iso"))
        self.assertIn("Kalvaro 2", wrong.of("error")[0]["message"])

    def test_command_line_and_environment_errors(self):
        two_lines = os.path.join(self.tmp, "zwei\nzeilen.iso")
        if os.name != "nt":
            shutil.copy(disc("kvr1996.iso"), two_lines)
        cases = [
            ([], {}, 2),
            (["--kvr1996", disc("kvr1996.iso"), "--colour"], {}, 2),
            (["--kvr1996", disc("kvr1996.iso"), "--jobs", "0"], {}, 2),
            (["--kvr1996", disc("kvr1996.iso"), "--build-type", "fast"], {}, 2),
            (["--kvr1996"], {}, 2),
            (["--kvr1996", disc("kvr1996.iso")], {"CC": os.path.join(self.tmp, "no-cc")}, 1),
            (["--kvr1996", two_lines], {}, 1),  # a known image, but its path would break disc.cfg
        ]
        for args, env, code in cases:
            with self.subTest(args=args, env=env):
                run = self.build(*args, env=env)
                self.assertEqual(run.rc, code)
                self.assertTrue(run.of("error"))
                self.assertEqual(run.result["games"], [])
        shutil.rmtree(os.path.join(self.root, ".tools"))
        run = self.build("--kvr1996", disc("kvr1996.iso"))
        self.assertEqual(run.rc, 1)
        self.assertIn("fetch toolchain", run.of("error")[0]["message"])

    def test_stop_on_stdin_eof_then_continue(self):
        cmd = [PY, os.path.join(self.root, "tools", "build_all.py"), "--kvr1996", disc("kvr1996.iso"),
               "--install", self.root + "/play", "--no-launcher", "--json-progress", "--stop-on-stdin-eof"]
        env = dict(self.env, KVR_DEMO_BUILD_SECONDS="8")
        proc = subprocess.Popen(cmd, cwd=self.root, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        lines = []
        for line in proc.stdout:
            lines.append(line)
            e = json.loads(line)
            if e["event"] == "progress" and e.get("phase") == "build" and e["done"] >= 3:
                break
        proc.stdin.close()
        lines += proc.stdout.readlines()
        proc.stdout.close()
        rc = proc.wait(timeout=HANG_GUARD)
        stopped = Run(rc, b"".join(lines))
        self.check_protocol(stopped)
        self.assertEqual(rc, 130)
        self.assertFalse(os.path.exists(os.path.join(self.game_dir("kvr1996"), "Kalvaro" + EXE_SUFFIX)))

        run = self.build("--kvr1996", disc("kvr1996.iso"))
        self.assertEqual(run.rc, 0)
        logs = run.logs()
        self.assertIn("configure aus dem letzten Lauf übernommen", logs)
        self.assertIn("generate aus dem letzten Lauf übernommen", logs)
        kept = [e for e in run.of("log") if "Einheiten aus dem letzten Lauf" in e["message"]]
        self.assertEqual(len(kept), 1)
        self.assertGreaterEqual(int(kept[0]["message"].split(": ")[1].split()[0]), 3)
        self.assertGreaterEqual(run.of("progress", phase="build")[0]["done"], 3)
        self.assertTrue(os.path.isfile(os.path.join(self.game_dir("kvr1996"), "Kalvaro" + EXE_SUFFIX)))

    def test_plain_text_without_json_progress(self):
        cmd = [PY, os.path.join(self.root, "tools", "build_all.py"), "--kvr2000", disc("kvr2000.cue")]
        proc = subprocess.run(cmd, cwd=self.root, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=HANG_GUARD)
        self.assertEqual(proc.returncode, 0)
        run = Run(proc.returncode, proc.stdout)
        self.assertEqual(run.events, [])
        self.assertIn("== kvr2000: Kalvaro 2: Installieren", run.text)
        # Without --install the games go to the project's own play folder.
        self.assertTrue(os.path.isfile(os.path.join(self.game_dir("kvr2000"), "Kalvaro_2" + EXE_SUFFIX)))


@unittest.skipUnless(GAME_EXE and os.path.isfile(GAME_EXE), "KVR_DEMO_GAME_EXE not set")
class DemoGameTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="kvr-game-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def install(self, game_id, slug):
        folder = os.path.join(self.tmp, "play", "games", game_id)
        os.makedirs(folder, exist_ok=True)
        exe = os.path.join(folder, slug + EXE_SUFFIX)
        shutil.copy(GAME_EXE, exe)
        return folder, exe

    def play(self, exe, *args, cwd):
        proc = subprocess.run([exe] + list(args), cwd=cwd, stdout=subprocess.PIPE, timeout=HANG_GUARD)
        return proc.returncode, proc.stdout.decode().splitlines()

    def test_reports_id_arguments_and_working_folder(self):
        for game_id, slug, extra, expected_id in (("kvr1996", "Kalvaro", [], "kvr1996"),
                                                  ("kvr2000", "Kalvaro_2", [], "kvr2000"),
                                                  ("kvr2000", "Kalvaro_2", ["--id", "kvr1996"], "kvr1996"),
                                                  ("other", "something", [], "unknown")):
            with self.subTest(slug=slug, extra=extra):
                folder, exe = self.install(game_id, slug)
                rc, lines = self.play(exe, *extra, "--sleep-ms", "10", "--exit", "9", "a b", cwd=folder)
                self.assertEqual(rc, 9)
                self.assertEqual(lines[0], "demo-game: id " + expected_id)
                args = extra + ["--sleep-ms", "10", "--exit", "9", "a b"]
                for i, a in enumerate(args, 1):
                    self.assertIn("demo-game: arg %d %s" % (i, a), lines)
                self.assertIn("demo-game: cwd " + folder, lines)
                self.assertIn("demo-game: settings.toml missing", lines)
                self.assertEqual(lines[-1], "demo-game: exit 9")

    def test_set_rewrites_the_video_table_only(self):
        cases = [
            ("replaces the key, keeps the rest",
             'settings_format = 1\n\n[video]\n# Bild\nwidescreen = true\nvsync = true\n\n[audio]\nvolume = 3\n',
             ["video.widescreen=false"],
             'settings_format = 1\n\n[video]\n# Bild\nwidescreen = false\nvsync = true\n\n[audio]\nvolume = 3\n'),
            ("adds a key after the last one of the table",
             '[video]\nvsync = true\n\n[audio]\nvsync = 1\n',
             ['video.filter="xbr"'],
             '[video]\nvsync = true\nfilter = "xbr"\n\n[audio]\nvsync = 1\n'),
            ("a key of another table is not touched",
             '[audio]\nwidescreen = 1\n',
             ["video.widescreen=true"],
             '[audio]\nwidescreen = 1\n\n[video]\nwidescreen = true\n'),
            ("header spelled with blanks and capitals",
             '[ Video ]\nScale = 1\n',
             ["video.scale=3"],
             '[ Video ]\nscale = 3\n'),
            ("an array of tables is no video table",
             '[[video]]\nscale = 1',
             ["video.scale=2"],
             '[[video]]\nscale = 1\n\n[video]\nscale = 2\n'),
            ("Windows line ends stay",
             '[video]\r\nscale = 1\r\n',
             ["video.scale=2", "video.vsync=false"],
             '[video]\r\nscale = 2\r\nvsync = false\r\n'),
            ("an empty table gets its first key",
             '[video]\n[audio]\nv = 1\n',
             ["video.scale=2"],
             '[video]\nscale = 2\n[audio]\nv = 1\n'),
            ("only bare keys of the video table on one line can be changed",
             '[audio]\nv = 1\n',
             ["audio.v=2", "video", "video.=1", "video.a b=1", "video.x=1\n[audio]", "video.k" + "k" * 200 + "=1"],
             '[audio]\nv = 1\n'),
            ("a long value is written whole",
             '[video]\nname = "a"\n',
             ['video.name="%s"' % ("x" * 3000)],
             '[video]\nname = "%s"\n' % ("x" * 3000)),
            ("no settings file yet", None, ["video.scale=2"], '[video]\nscale = 2\n'),
        ]
        for label, before, sets, after in cases:
            with self.subTest(label):
                folder, exe = self.install("kvr1996", "Kalvaro")
                path = os.path.join(folder, "settings.toml")
                if os.path.exists(path):
                    os.remove(path)
                if before is not None:
                    with open(path, "wb") as f:
                        f.write(before.encode())
                args = []
                for s in sets:
                    args += ["--set", s]
                rc, lines = self.play(exe, *args, cwd=folder)
                self.assertEqual(rc, 0)
                if after == before:
                    self.assertTrue(any(line.startswith("demo-game: ignored --set") for line in lines))
                self.assertEqual(read(path, "rb").decode() if os.path.exists(path) else None, after)
                self.assertFalse(os.path.exists(path + ".tmp"))

    def test_prints_the_settings_it_read(self):
        folder, exe = self.install("kvr2000", "Kalvaro_2")
        shutil.copy(os.path.join(DEMO, "games", "kvr2000", "config", "settings.toml"), folder)
        rc, lines = self.play(exe, "--set", "video.internal_resolution=4", cwd=folder)
        self.assertEqual(rc, 0)
        # The settings are printed as read at the start, before the change.
        self.assertLess(lines.index("demo-game: setting video.internal_resolution = 2"),
                        lines.index("demo-game: set video.internal_resolution = 4"))
        self.assertIn('demo-game: setting controller.p5_mode = "digital"', lines)
        self.assertIn("demo-game: setting settings_format = 1", lines)
        rc, lines = self.play(exe, cwd=folder)
        self.assertIn("demo-game: setting video.internal_resolution = 4", lines)


if __name__ == "__main__":
    unittest.main()
