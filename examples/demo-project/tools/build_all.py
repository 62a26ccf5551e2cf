#!/usr/bin/env python3
"""Builds and installs the games of the collection from the user's discs.

    build_all.py [--kvr1996 IMAGE] [--kvr2000 IMAGE] [--install DIR]
                 [--no-launcher] [--json-progress] [--stop-on-stdin-eof]
                 [--jobs N] [--build-type release|dev] [--bios FILE]
                 [--skip-hash-check]

For every game given, in catalogue order, after all discs were checked:

  configure  check the disc against the known dumps of games/<id>/game.toml,
             set up games/<id>/build-release/ (or build-dev/)
  generate   write the code generated from the disc (disc_info.h, modules)
  build      compile it with the C compiler, "progress" per unit
  install    DIR/games/<id>/: the game executable, disc.cfg, the presets,
             default settings and the bundled HD texture package

Finished steps are kept in the build folder (kvr-build-state.json and the
object files), so a run that was stopped continues where it stopped.
The run ends with one "result" event; the exit code is its code:
0 built, 1 failed, 2 bad command line, 3 a disc image was refused,
130 stopped because standard input closed (--stop-on-stdin-eof).

KVR_DEMO_BUILD_SECONDS (default 25) spreads the run over that many seconds
so that it looks like a real build; 0 runs at full speed.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import shutil
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kvr_project as project  # noqa: E402
from kvr_events import NoWatch, Reporter, StdinWatch, utf8_streams  # noqa: E402

sys.path.insert(0, os.path.join(project.ROOT, "velkor"))
import disc_image  # noqa: E402

CODE_OK = 0
CODE_FAILED = 1
CODE_USAGE = 2
CODE_REFUSED = 3
CODE_STOPPED = 130

MODULES = 24
STATE_FILE = "kvr-build-state.json"
STATE_VERSION = 1
SHARES = {"configure": 0.10, "generate": 0.15, "build": 0.65, "install": 0.10}
PHASE_TEXT = {
    "configure": "Konfigurieren",
    "generate": "Code erzeugen",
    "build": "Kompilieren",
    "install": "Installieren",
}
COMMON = os.path.join(project.ROOT, "games", "common")
HD_PACKAGE = "psx.enhancement.hd-textures"


class Usage(Exception):
    pass


class Stopped(Exception):
    pass


class Failed(Exception):
    """A step failed; the message has been reported already or is reported by the caller."""

    def __init__(self, message, code=CODE_FAILED):
        super().__init__(message)
        self.message = message
        self.code = code


class Parser(argparse.ArgumentParser):
    def error(self, message):
        raise Usage(message)


def parse_args(argv):
    p = Parser(prog="build_all.py", add_help=False)
    for game_id in project.GAME_IDS:
        p.add_argument("--" + game_id, metavar="IMAGE")
    p.add_argument("--install", metavar="DIR")
    p.add_argument("--no-launcher", action="store_true")
    p.add_argument("--json-progress", action="store_true")
    p.add_argument("--stop-on-stdin-eof", action="store_true")
    p.add_argument("--jobs", type=int)
    p.add_argument("--build-type", choices=("release", "dev"), default="release")
    p.add_argument("--bios", metavar="FILE")
    p.add_argument("--skip-hash-check", action="store_true")
    args = p.parse_args(argv)
    if args.jobs is not None and args.jobs < 1:
        raise Usage("--jobs braucht eine Zahl ab 1")
    return args


def build_seconds():
    try:
        return max(0.0, float(os.environ.get("KVR_DEMO_BUILD_SECONDS", "25")))
    except ValueError:
        return 25.0


def write_replace(path, data):
    """Writes through a sibling file so that a stopped run never leaves half a file."""
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def file_sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def progress_units(done, total):
    """Byte counts for a progress event; readers keep 32-bit numbers, so
    images beyond 2 GiB are counted in KiB."""
    if total > 0x7FFFFFFF:
        return done // 1024, total // 1024
    return done, total


def c_string(text):
    out = []
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        if ch in "\\\"":
            out.append("\\" + ch)
        elif 32 <= byte < 127:
            out.append(ch)
        else:
            out.append("\\%03o" % byte)
    return '"' + "".join(out) + '"'


class GameBuild:
    """Everything the run knows about one game."""

    def __init__(self, game_id, disc, config):
        self.id = game_id
        self.disc = os.path.abspath(disc)
        self.config = config
        self.title = config["title"]
        self.slug = config["slug"]
        self.sha1 = ""
        self.serial = ""
        self.state = {}
        self.dir = ""


class Run:
    def __init__(self, args, out, watch):
        self.args = args
        self.out = out
        self.watch = watch
        self.jobs = args.jobs or os.cpu_count() or 1
        self.install_root = os.path.abspath(args.install or os.path.join(project.ROOT, "play"))
        self.compiler = None
        self.games = []
        self.built = []
        self.seconds_per_game = 0.0
        self.bios = os.path.abspath(args.bios) if args.bios else ""

    # -- helpers -----------------------------------------------------------

    def pause(self, seconds):
        if self.watch.wait(seconds):
            raise Stopped()

    def check_stop(self):
        if self.watch.stopped():
            raise Stopped()

    def phase_time(self, phase):
        return self.seconds_per_game * SHARES[phase]

    def save_state(self, game):
        write_replace(os.path.join(game.dir, STATE_FILE),
                      (json.dumps(game.state, indent=1, sort_keys=True) + "\n").encode())

    def announce(self, game, phase):
        self.out.phase(game.id, phase, "%s: %s" % (game.title, PHASE_TEXT[phase]))

    def reused(self, game, phase):
        """True (and says so) when the last run finished this step already."""
        if phase in game.state.get("done", []):
            self.out.log("%s: %s aus dem letzten Lauf übernommen" % (game.id, phase), game.id)
            return True
        return False

    def begin(self, game, phase):
        """Announces the step; False when it is kept from the last run."""
        self.announce(game, phase)
        return not self.reused(game, phase)

    def finish(self, game, phase):
        done = game.state.setdefault("done", [])
        if phase not in done:
            done.append(phase)
        self.save_state(game)

    # -- steps -------------------------------------------------------------

    def prepare(self):
        for game_id in project.GAME_IDS:
            disc = getattr(self.args, game_id)
            if not disc:
                continue
            if "\n" in disc or "\r" in disc:
                # disc.cfg keeps the path on its first line.
                raise Failed("Disc-Pfad mit Zeilenumbruch: %r" % disc)
            try:
                config = disc_image.load_game(project.game_config(game_id))
            except disc_image.DiscError as e:
                raise Failed(e.reason)
            self.games.append(GameBuild(game_id, disc, config))
        if not self.games:
            raise Failed("keine Disc angegeben (--kvr1996 <disc>, --kvr2000 <disc>)", CODE_USAGE)
        if not project.toolchain_present():
            raise Failed("Werkzeugpaket fehlt (.tools/toolchain); zuerst \"tools/kvr_tools.py fetch toolchain\"")
        self.compiler = project.find_c_compiler()
        if not self.compiler:
            raise Failed("kein C-Compiler gefunden (cc, gcc oder clang; oder CC setzen)")
        if self.bios and not os.path.isfile(self.bios):
            raise Failed("BIOS-Datei nicht gefunden: " + self.bios)
        self.seconds_per_game = build_seconds() / len(self.games)
        self.out.log("Projekt: %s, Installation: %s" % (project.ROOT, self.install_root))
        self.out.log("Compiler: %s, Jobs: %d, Build-Typ: %s, BIOS: %s" % (
            self.compiler, self.jobs, self.args.build_type, self.bios or "OpenBIOS (eingebaut)"))
        if self.args.no_launcher:
            self.out.log("Launcher wird nicht mitinstalliert (--no-launcher)")
        else:
            self.out.log("Hinweis: dieses Demo-Projekt enthält keinen eigenen Launcher zum Installieren")

    def load_state(self, game):
        game.dir = os.path.join(project.game_dir(game.id), "build-" + self.args.build_type)
        os.makedirs(game.dir, exist_ok=True)
        try:
            with open(os.path.join(game.dir, STATE_FILE), "rb") as f:
                state = json.loads(f.read().decode("utf-8"))
            if not isinstance(state, dict) or state.get("version") != STATE_VERSION:
                state = {}
        except (OSError, ValueError):
            state = {}
        game.state = state

    def disc_digest(self, game):
        """(sha1, serial) of the disc, reusing the last run's reading of an unchanged file."""
        st = os.stat(game.disc)
        stamp = {"path": game.disc, "size": st.st_size, "mtime_ns": st.st_mtime_ns}
        cached = game.state.get("disc")
        if isinstance(cached, dict) and all(cached.get(k) == v for k, v in stamp.items()) and cached.get("sha1"):
            return cached["sha1"], cached.get("serial", ""), True
        if disc_image.is_chd(game.disc):
            digest = hashlib.sha1()
            with open(game.disc, "rb") as f:
                for block in iter(lambda: f.read(1 << 20), b""):
                    digest.update(block)
                    self.check_stop()
            sha1, serial = digest.hexdigest(), ""
        else:
            last = [-1]

            def progress(done, total):
                tenth = done * 10 // total if total else 0
                if tenth != last[0]:
                    last[0] = tenth
                    self.out.progress(game.id, "configure", *progress_units(done, total))

            info = disc_image.read_image(game.disc, progress, self.watch.stopped)
            sha1, serial = info.sha1, info.serial
        stamp.update(sha1=sha1, serial=serial)
        game.state["disc"] = stamp
        return sha1, serial, False

    def configure(self, game):
        """Checks the disc. Returns False when the image is refused."""
        self.load_state(game)
        self.announce(game, "configure")
        out = self.out
        try:
            game.sha1, game.serial, cached = self.disc_digest(game)
        except disc_image.DiscError as e:
            if e.kind == "stopped":
                raise Stopped()
            out.emit("disc", game=game.id, path=game.disc, state="unreadable", serial="", sha1="",
                     verified=False, reason=e.reason)
            raise Failed(e.reason)
        except OSError as e:
            raise Failed("Disc nicht lesbar: %s (%s)" % (game.disc, e.strerror or e))
        if cached:
            out.log("%s: Disc unverändert seit dem letzten Lauf" % game.id, game.id)

        verified = disc_image.known_dump(game.config, game.sha1) is not None
        disc = {"game": game.id, "path": game.disc, "serial": game.serial, "sha1": game.sha1,
                "verified": verified}
        if verified:
            out.emit("disc", state="verified", reason="", **disc)
        else:
            if disc_image.is_chd(game.disc):
                reason = "CHD-Abbild lässt sich in diesem Demo-Projekt nicht prüfen"
            else:
                reason = disc_image.mismatch_reason(game.config, disc_image.ImageInfo(game.sha1, 0, game.serial, []))
                other = self.other_game_with(game)
                if other:
                    reason = "das Abbild ist %s, nicht %s" % (other, game.title)
            out.emit("disc", state="unchecked" if disc_image.is_chd(game.disc) else "mismatch", reason=reason, **disc)
            if not self.args.skip_hash_check:
                out.error("%s: %s (%s); mit --skip-hash-check trotzdem bauen" % (game.id, reason, game.disc), game.id)
                return False
            out.log("%s: %s; wird wegen --skip-hash-check trotzdem gebaut" % (game.id, reason), game.id)

        fingerprint = hashlib.sha256(json.dumps({
            "disc": game.sha1, "build_type": self.args.build_type, "bios": self.bios,
            "compiler": self.compiler, "toolchain": file_sha256(project.TOOLCHAIN_MARKER),
        }, sort_keys=True).encode()).hexdigest()
        if game.state.get("fingerprint") != fingerprint:
            if game.state.get("fingerprint"):
                out.log("%s: Eingaben geändert, Build beginnt von vorn" % game.id, game.id)
            disc_stamp = game.state.get("disc")
            for sub in ("generated", "obj"):
                shutil.rmtree(os.path.join(game.dir, sub), ignore_errors=True)
            game.state = {"version": STATE_VERSION, "fingerprint": fingerprint, "done": [], "objects": {},
                          "disc": disc_stamp}
        if not self.reused(game, "configure"):
            self.pause(self.phase_time("configure"))
        self.finish(game, "configure")
        return True

    def other_game_with(self, game):
        """Title of another catalogue game whose known dump this image is."""
        for other_id in project.GAME_IDS:
            if other_id == game.id:
                continue
            try:
                other = disc_image.load_game(project.game_config(other_id))
            except disc_image.DiscError:
                continue
            if disc_image.known_dump(other, game.sha1):
                return other["title"]
        return ""

    def generated_files(self, game):
        files = {}
        bios = os.path.basename(self.bios) if self.bios else "OpenBIOS"
        files["disc_info.h"] = (
            "/* Generated by tools/build_all.py from the disc image; do not edit. */\n"
            "#ifndef KVR_DISC_INFO_H\n#define KVR_DISC_INFO_H\n"
            "#define KVR_GAME_ID %s\n#define KVR_DISC_SERIAL %s\n#define KVR_DISC_SHA1 %s\n"
            "#define KVR_BUILD_TYPE %s\n#define KVR_BIOS %s\n#define KVR_MODULE_COUNT %d\n"
            "unsigned long kvr_modules_checksum(void);\n#endif\n"
            % (c_string(game.id), c_string(game.serial or "unbekannt"), c_string(game.sha1),
               c_string(self.args.build_type), c_string(bios), MODULES))
        calls = []
        for n in range(MODULES):
            seed = int(hashlib.sha256(("%s:%d" % (game.sha1, n)).encode()).hexdigest()[:8], 16)
            name = "kvr_module_%02d" % n
            files["module_%02d.c" % n] = (
                "/* Generated from the disc image: code block %d. */\n"
                "unsigned long %s(void);\n"
                "unsigned long %s(void)\n{\n"
                "    unsigned long r = 0x%08xUL;\n"
                "    int i;\n"
                "    for (i = 0; i < %d; ++i) r = (r * 1103515245UL + 12345UL) & 0xffffffffUL;\n"
                "    return r;\n}\n" % (n, name, name, seed, 8 + n))
            calls.append(name)
        files["modules.c"] = (
            "/* Generated: the table of all code blocks. */\n#include \"disc_info.h\"\n"
            + "".join("unsigned long %s(void);\n" % c for c in calls)
            + "unsigned long kvr_modules_checksum(void)\n{\n    return 0UL"
            + "".join(" ^ %s()" % c for c in calls) + ";\n}\n")
        return files

    def generate(self, game):
        gen = os.path.join(game.dir, "generated")
        files = self.generated_files(game)
        present = all(os.path.isfile(os.path.join(gen, name)) for name in files)
        self.announce(game, "generate")
        if present and self.reused(game, "generate"):
            return
        os.makedirs(gen, exist_ok=True)
        names = sorted(files)
        step = self.phase_time("generate") / len(names)
        for i, name in enumerate(names, 1):
            self.check_stop()
            path = os.path.join(gen, name)
            data = files[name].encode()
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:  # unchanged files keep their time stamps
                write_replace(path, data)
            self.out.progress(game.id, "generate", i, len(names))
            self.pause(step)
        self.finish(game, "generate")

    def compile_flags(self):
        flags = ["-std=c99", "-Wall"]
        if self.args.build_type == "dev":
            flags += ["-O0", "-g", "-DKVR_DEV_BUILD=1"]
        else:
            flags += ["-O2", "-DNDEBUG"]
        return flags

    def build(self, game):
        gen = os.path.join(game.dir, "generated")
        obj = os.path.join(game.dir, "obj")
        exe = os.path.join(game.dir, game.slug + project.EXE_SUFFIX)
        os.makedirs(obj, exist_ok=True)
        flags = self.compile_flags()
        includes = ["-I", gen, "-I", project.TOOLCHAIN_INCLUDE]
        units = [(os.path.join(gen, "module_%02d.c" % n), "module_%02d.o" % n) for n in range(MODULES)]
        units.append((os.path.join(gen, "modules.c"), "modules.o"))
        units.append((os.path.join(COMMON, "demo_game.c"), "demo_game.o"))
        total = len(units) + 1  # and the link

        objects = game.state.setdefault("objects", {})
        fresh = self.begin(game, "build")
        pending = []
        for src, name in units:
            stamp = hashlib.sha256((file_sha256(src) + " ".join(flags)).encode()).hexdigest()
            if objects.get(name) == stamp and os.path.isfile(os.path.join(obj, name)):
                continue
            pending.append((src, name, stamp))
        done = len(units) - len(pending)
        if done:
            self.out.log("%s: %d von %d Einheiten aus dem letzten Lauf übernommen" % (game.id, done, len(units)),
                         game.id)
        self.out.progress(game.id, "build", done, total)
        step = self.phase_time("build") / total

        # A stop ends the compilers still running instead of waiting for them:
        # with many jobs on a busy machine they could outlast the launcher's
        # grace for a stop.
        running = set()
        lock = threading.Lock()
        stopping = []

        def compile_one(src, name):
            cmd = [self.compiler] + flags + includes
            if name == "demo_game.o":
                cmd.append("-DKVR_DEMO_GENERATED=1")
            cmd += ["-c", src, "-o", os.path.join(obj, name + ".tmp")]
            with lock:
                if stopping:
                    return 1, ""
                proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)
                running.add(proc)
            out, _ = proc.communicate()
            with lock:
                running.discard(proc)
            if proc.returncode == 0:
                os.replace(os.path.join(obj, name + ".tmp"), os.path.join(obj, name))
            return proc.returncode, out.decode("utf-8", "replace")

        if pending:
            with concurrent.futures.ThreadPoolExecutor(max_workers=self.jobs) as pool:
                futures = {pool.submit(compile_one, src, name): (src, name, stamp) for src, name, stamp in pending}
                try:
                    for future in concurrent.futures.as_completed(futures):
                        src, name, stamp = futures[future]
                        rc, output = future.result()
                        for line in output.splitlines():
                            if line.strip():
                                self.out.log(line, game.id)
                        if rc != 0:
                            raise Failed("%s: %s ließ sich nicht kompilieren (Exit %d)"
                                         % (game.id, os.path.basename(src), rc))
                        objects[name] = stamp
                        self.save_state(game)
                        done += 1
                        self.out.log("%s: [%d/%d] %s" % (game.id, done, total, os.path.basename(src)), game.id)
                        self.out.progress(game.id, "build", done, total)
                        self.pause(step)
                except BaseException:
                    for f in futures:
                        f.cancel()
                    with lock:
                        stopping.append(True)
                        for proc in running:
                            proc.kill()
                    raise
            fresh = True

        if fresh or not os.path.isfile(exe):
            self.check_stop()
            cmd = [self.compiler] + ["-o", exe + ".tmp"] + [os.path.join(obj, name) for _, name in units]
            proc = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            for line in proc.stdout.decode("utf-8", "replace").splitlines():
                if line.strip():
                    self.out.log(line, game.id)
            if proc.returncode != 0:
                raise Failed("%s: Linken fehlgeschlagen (Exit %d)" % (game.id, proc.returncode))
            os.replace(exe + ".tmp", exe)
            self.pause(step)
        self.out.progress(game.id, "build", total, total)
        self.finish(game, "build")

    def install(self, game):
        self.announce(game, "install")
        dest = os.path.join(self.install_root, "games", game.id)
        config_src = os.path.join(project.game_dir(game.id), "config")
        steps = [
            ("executable", None),
            ("disc.cfg", None),
            ("graphics_presets.toml", os.path.join(COMMON, "graphics_presets.toml")),
            # The player's own settings survive a rebuild: defaults only where none exist.
            ("settings.toml", os.path.join(config_src, "settings.toml")),
            ("input.ini", os.path.join(config_src, "input.ini")),
            ("keybinds.ini", os.path.join(config_src, "keybinds.ini")),
            ("bundled", None),
        ]
        step = self.phase_time("install") / len(steps)
        try:
            os.makedirs(dest, exist_ok=True)
            for i, (name, src) in enumerate(steps, 1):
                self.check_stop()
                if name == "executable":
                    exe_name = game.slug + project.EXE_SUFFIX
                    built = os.path.join(game.dir, exe_name)
                    tmp = os.path.join(dest, exe_name + ".tmp")
                    shutil.copyfile(built, tmp)
                    os.chmod(tmp, 0o755)
                    os.replace(tmp, os.path.join(dest, exe_name))
                elif name == "disc.cfg":
                    write_replace(os.path.join(dest, name), (game.disc + "\n").encode("utf-8"))
                elif name == "bundled":
                    self.install_bundled(game, dest)
                elif name == "graphics_presets.toml" or not os.path.exists(os.path.join(dest, name)):
                    with open(src, "rb") as f:
                        write_replace(os.path.join(dest, name), f.read())
                self.out.progress(game.id, "install", i, len(steps))
                self.pause(step)
        except OSError as e:
            raise Failed("%s: Installation nach %s fehlgeschlagen: %s" % (game.id, dest, e))
        self.out.log("%s: installiert in %s" % (game.id, dest), game.id)
        self.finish(game, "install")

    def install_bundled(self, game, dest):
        version = str(game.config.get("hd_textures_version") or "1.0.0")
        base = os.path.join(dest, "mods", "bundled", HD_PACKAGE)
        os.makedirs(base, exist_ok=True)
        # The package folder holds exactly one version folder.
        for entry in os.listdir(base):
            if entry != version:
                path = os.path.join(base, entry)
                if os.path.isdir(path) and not os.path.islink(path):
                    shutil.rmtree(path)
                else:
                    os.remove(path)
        target = os.path.join(base, version)
        staging = target + ".tmp"
        shutil.rmtree(staging, ignore_errors=True)
        shutil.copytree(os.path.join(COMMON, "hd-textures"), staging)
        manifest = ('id = "%s"\nversion = "%s"\ngame = "%s"\nserial = "%s"\n'
                    % (HD_PACKAGE, version, game.id, game.config["serial"]))
        write_replace(os.path.join(staging, "package.toml"), manifest.encode())
        shutil.rmtree(target, ignore_errors=True)
        os.replace(staging, target)

    # -- the whole run -----------------------------------------------------

    def run(self):
        out = self.out
        try:
            self.prepare()
            refused = [g.id for g in self.games if not self.configure(g)]
            if refused:
                return out.result(CODE_REFUSED, "Disc-Abbild abgelehnt: " + ", ".join(refused), [])
            for game in self.games:
                self.generate(game)
                self.build(game)
                self.install(game)
                self.built.append(game.id)
        except Stopped:
            out.error("Build abgebrochen: Standardeingabe geschlossen; der nächste Lauf setzt hier fort")
            return out.result(CODE_STOPPED, "abgebrochen", self.built)
        except Failed as e:
            out.error(e.message)
            return out.result(e.code, e.message, self.built)
        except OSError as e:
            message = "Dateifehler: %s" % e
            out.error(message)
            return out.result(CODE_FAILED, message, self.built)
        titles = ", ".join(g.title for g in self.games)
        return out.result(CODE_OK, "Gebaut und installiert: " + titles, self.built)


def main(argv):
    utf8_streams()
    out = Reporter(json_mode="--json-progress" in argv)
    try:
        args = parse_args(argv)
    except Usage as e:
        message = "Aufruf fehlerhaft: %s" % e
        out.error(message)
        return out.result(CODE_USAGE, message, [])
    watch = StdinWatch() if args.stop_on_stdin_eof else NoWatch()
    return Run(args, out, watch).run()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
