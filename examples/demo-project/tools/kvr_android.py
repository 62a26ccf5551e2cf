#!/usr/bin/env python3
"""Android tools, SDK licence, downloads, APK build and USB installation.

    kvr_android.py check                    "missing" events for the licence, the
                                            SDK and the SDL3 sources; an "sdk"
                                            event with the SDK in use; exit 2
                                            when something blocking is missing
    kvr_android.py license                  the SDK licence text and its SHA-1
    kvr_android.py accept-license --sha1 X  accepts the licence text whose SHA-1
                                            is X (and no other)
    kvr_android.py fetch android|sdl3       downloads, checks and unpacks the SDK
                                            (.tools/android/) or the SDL3 sources
                                            (android/app/jni/SDL/)
    kvr_android.py build [--skip-hash-check]
                                            one APK of the games set up on the
                                            PC: play/android/KVR-Collection.apk
    kvr_android.py devices                  the phones adb sees ("device" events)
    kvr_android.py install --serial S       installs the APK on phone S with adb

Output: JSON events, one per line; the exit code is the code of the "result"
event. The build ends by itself soon after its standard input is closed
(code 130): the launcher closes it to stop a build.

The demo's packages stand in for Google's SDK and the SDL3 sources; they are
archives inside the project (android/packages/), fetched from file URLs with
the rules of a real download: size and SHA-256 checked, a ".part" file
renamed only when complete. An SDK named by ANDROID_HOME or ANDROID_SDK_ROOT
(a folder with build-tools/ and platforms/) is used instead of fetching one;
its licences are its own business.
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import urllib.parse
import urllib.request
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kvr_project as project  # noqa: E402
from kvr_events import Reporter, StdinWatch, utf8_streams  # noqa: E402
from kvr_tools import remove_tree, safe_members  # noqa: E402

sys.path.insert(0, os.path.join(project.ROOT, "velkor"))
import disc_image  # noqa: E402

CODE_OK = 0
CODE_FAILED = 1
CODE_USAGE = 2
CODE_MISSING = 2
CODE_REFUSED = 3
CODE_STOPPED = 130

CHUNK = 64 * 1024
MODULES = 24
SHARES = {"configure": 0.10, "generate": 0.15, "build": 0.55, "android": 0.20}
PHASE_TEXT = {
    "configure": "Android-Build wird vorbereitet",
    "generate": "Code erzeugen",
    "build": "Kompilieren (arm64-v8a)",
    "android": "APK wird gepackt",
}
ADB_TIMEOUT = 120        # seconds for "adb devices"; a hanging adb server must not hang the wizard
INSTALL_TIMEOUT = 900    # a large APK over USB 2 takes minutes

TOOLS = os.path.join(project.ROOT, ".tools")
PACKAGES_DIR = os.path.join(project.ROOT, "android", "packages")
LICENSE_TEXT = os.path.join(PACKAGES_DIR, "android-sdk-license.txt")
SDK_DIR = os.path.join(TOOLS, "android")
LICENSE_STORE = os.path.join(SDK_DIR, "licenses", "android-sdk-license")
SDL3_DIR = os.path.join(project.ROOT, "android", "app", "jni", "SDL")
MANIFEST = os.path.join(project.ROOT, "android", "app", "src", "main", "AndroidManifest.xml")
OUT_DIR = os.path.join(project.ROOT, "play", "android")
APK = os.path.join(OUT_DIR, "KVR-Collection.apk")
BUILD_DIR = "build-release-android-arm64"
COMMON = os.path.join(project.ROOT, "games", "common")
APK_VERSION = "1.0.0"
ZIP_TIME = (2026, 1, 1, 0, 0, 0)


class Package:
    def __init__(self, item, name, archive, size, sha256, target, marker, keep=()):
        self.item = item          # id of the "missing" and "progress" events
        self.name = name
        self.archive = archive
        self.size = size
        self.sha256 = sha256
        self.target = target
        self.marker = marker      # file that marks a complete unpack
        self.keep = keep          # subfolders of an old copy that survive a new fetch

    def present(self):
        return os.path.isfile(os.path.join(self.target, self.marker))

    def url(self):
        return file_url(self.archive)

    def download(self):
        return {"url": self.url(), "size": self.size, "sha256": self.sha256}


PACKAGES = {
    "android": Package("android-sdk", "Android-SDK (Stand-in des Demo-Projekts)",
                       os.path.join(PACKAGES_DIR, "kvr-demo-android-sdk.zip"), 981,
                       "2b49b4f72a8fa52968b674d3ca6c754880f811cba4cd6ab1001955784a6190c0",
                       SDK_DIR, "kvr-sdk.json", keep=("licenses",)),
    "sdl3": Package("sdl3-source", "SDL3-Quellen (Stand-in)",
                    os.path.join(PACKAGES_DIR, "kvr-demo-sdl3-source.zip"), 611,
                    "0213d045527e6c48d1b5b728241644a6ffa58499c8503bdfe2c283014222b1d7",
                    SDL3_DIR, "kvr-sdl3.json"),
}


class Stopped(Exception):
    pass


class Failed(Exception):
    def __init__(self, message, code=CODE_FAILED):
        super().__init__(message)
        self.message = message
        self.code = code


# -- helpers -----------------------------------------------------------------

def file_url(path):
    path = os.path.abspath(path).replace("\\", "/")
    if not path.startswith("/"):
        path = "/" + path  # C:/... -> /C:/...
    return "file://" + urllib.parse.quote(path, safe="/:")


def slash(path):
    """The path as the launcher composes its own: "/" separators."""
    return os.path.abspath(path).replace("\\", "/")


def write_replace(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def build_seconds():
    try:
        return max(0.0, float(os.environ.get("KVR_DEMO_BUILD_SECONDS", "25")))
    except ValueError:
        return 25.0


def read_license():
    """The licence text and the SHA-1 of its UTF-8 bytes."""
    with open(LICENSE_TEXT, "rb") as f:
        data = f.read()
    text = data.decode("utf-8")
    return text, hashlib.sha1(data).hexdigest()


def license_accepted():
    try:
        _, sha1 = read_license()
        with open(LICENSE_STORE, "r", encoding="utf-8") as f:
            accepted = {line.strip().lower() for line in f}
    except (OSError, UnicodeDecodeError):
        return False
    return sha1 in accepted


def external_sdk():
    """An SDK the user installed elsewhere, or None."""
    for name in ("ANDROID_HOME", "ANDROID_SDK_ROOT"):
        path = os.environ.get(name, "").strip()
        if path and os.path.isdir(os.path.join(path, "build-tools")) and \
                os.path.isdir(os.path.join(path, "platforms")):
            return os.path.abspath(path)
    return None


def find_adb():
    found = shutil.which("adb")
    if found:
        return found
    for sdk in filter(None, (external_sdk(), SDK_DIR)):
        candidate = os.path.join(sdk, "platform-tools", "adb" + project.EXE_SUFFIX)
        if os.path.isfile(candidate):
            return candidate
    return None


def set_up_games():
    """(id, disc path) of every game set up on the PC, in catalogue order.

    A game counts as set up when the PC build left play/games/<id>/disc.cfg;
    its first line names the disc image."""
    games = []
    for game_id in project.GAME_IDS:
        cfg = os.path.join(project.ROOT, "play", "games", game_id, "disc.cfg")
        if not os.path.isfile(cfg):
            continue
        try:
            with open(cfg, "r", encoding="utf-8", errors="replace") as f:
                first = f.readline()
        except OSError:
            first = ""
        games.append((game_id, first.rstrip("\n").rstrip(" \r")))
    return games


# -- check, licence, downloads -------------------------------------------------

def check(out):
    out.phase("", "check", "Android-Werkzeuge werden geprüft")
    blocking = []
    if sys.version_info < (3, 11):
        out.emit("missing", id="python", name="Python 3.11 oder neuer",
                 hint="die Skripte brauchen tomllib aus Python 3.11", blocking=True)
        blocking.append("python")

    external = external_sdk()
    if external:
        out.log("Android-SDK: " + external)
        out.emit("sdk", path=slash(external))
    else:
        if not license_accepted():
            out.emit("missing", id="android-license", name="Android-SDK-Lizenz",
                     hint="Die Lizenz des Android-SDK muss angenommen sein, bevor es geladen wird.",
                     blocking=True)
            blocking.append("android-license")
        sdk = PACKAGES["android"]
        if sdk.present():
            out.log("Android-SDK: " + SDK_DIR)
            out.emit("sdk", path=slash(SDK_DIR))
        else:
            out.emit("missing", id=sdk.item, name=sdk.name,
                     hint="wird nach .tools/android geladen", blocking=True, download=sdk.download())
            blocking.append(sdk.item)

    sdl3 = PACKAGES["sdl3"]
    if sdl3.present():
        out.log("SDL3-Quellen: " + SDL3_DIR)
    else:
        out.emit("missing", id=sdl3.item, name=sdl3.name,
                 hint="wird nach android/app/jni/SDL geladen", blocking=True, download=sdl3.download())
        blocking.append(sdl3.item)

    if blocking:
        return out.result(CODE_MISSING, "Es fehlen: " + ", ".join(blocking))
    return out.result(CODE_OK, "Android-Werkzeuge vorhanden")


def show_license(out):
    try:
        text, sha1 = read_license()
    except (OSError, UnicodeDecodeError) as e:
        out.error("Lizenztext nicht lesbar: %s (%s)" % (LICENSE_TEXT, e))
        return out.result(CODE_FAILED, "Lizenztext nicht lesbar")
    out.emit("license", message=text, sha1=sha1)
    return out.result(CODE_OK, "Lizenztext geladen")


def accept_license(out, sha1):
    try:
        _, current = read_license()
    except (OSError, UnicodeDecodeError) as e:
        out.error("Lizenztext nicht lesbar: %s (%s)" % (LICENSE_TEXT, e))
        return out.result(CODE_FAILED, "Lizenztext nicht lesbar")
    # Only the very text the user was shown may be accepted: a text that
    # changed since then has another SHA-1.
    if sha1.strip().lower() != current:
        out.error("Die Lizenz wurde nicht angenommen: SHA-1 %s gehört nicht zum aktuellen Lizenztext" % sha1)
        return out.result(CODE_FAILED, "Lizenz nicht angenommen")
    try:
        os.makedirs(os.path.dirname(LICENSE_STORE), exist_ok=True)
        lines = []
        if os.path.isfile(LICENSE_STORE):
            with open(LICENSE_STORE, "r", encoding="utf-8", errors="replace") as f:
                lines = [line.strip() for line in f if line.strip()]
        if current not in lines:
            lines.append(current)
        write_replace(LICENSE_STORE, ("\n".join(lines) + "\n").encode())
    except OSError as e:
        out.error("Lizenzannahme nicht gespeichert: %s" % e)
        return out.result(CODE_FAILED, "Lizenzannahme nicht gespeichert")
    out.log("Android-SDK-Lizenz angenommen (SHA-1 %s)" % current)
    return out.result(CODE_OK, "Lizenz angenommen")


def fetch(out, package):
    if package is PACKAGES["android"] and not license_accepted():
        out.error("Die Android-SDK-Lizenz ist nicht angenommen; das SDK wird erst danach geladen")
        return out.result(CODE_FAILED, "Lizenz nicht angenommen")
    out.phase("", "fetch", "%s: Download" % package.name)
    part = os.path.join(TOOLS, package.item + ".zip.part")
    staging = package.target + ".new"
    old = package.target + ".old"
    try:
        os.makedirs(TOOLS, exist_ok=True)
        digest = hashlib.sha256()
        done = 0
        out.emit("progress", id=package.item, phase="fetch", done=0, total=package.size)
        with urllib.request.urlopen(package.url(), timeout=60) as src, open(part, "wb") as dst:
            while True:
                # One byte more than announced is enough to know it is wrong.
                block = src.read(min(CHUNK, package.size + 1 - done))
                if not block:
                    break
                dst.write(block)
                digest.update(block)
                done += len(block)
                out.emit("progress", id=package.item, phase="fetch", done=min(done, package.size),
                         total=package.size)
                if done > package.size:
                    break
    except (OSError, ValueError) as e:
        if os.path.exists(part):
            os.remove(part)
        out.error("%s nicht geladen: %s" % (package.name, e))
        return out.result(CODE_FAILED, "Download fehlgeschlagen")

    try:
        if done != package.size or digest.hexdigest() != package.sha256:
            out.error("%s beschädigt: %d Bytes statt %d, SHA-256 %s" % (
                package.name, done, package.size, digest.hexdigest()))
            return out.result(CODE_FAILED, "Prüfsumme passt nicht")
        out.phase("", "unpack", "%s: Entpacken" % package.name)
        remove_tree(staging)
        with zipfile.ZipFile(part) as archive:
            for info, dest in safe_members(archive, staging):
                if info.is_dir():
                    os.makedirs(dest, exist_ok=True)
                    continue
                os.makedirs(os.path.dirname(dest), exist_ok=True)
                with archive.open(info) as src, open(dest, "wb") as dst:
                    shutil.copyfileobj(src, dst)
        if not os.path.isfile(os.path.join(staging, package.marker)):
            raise ValueError("%s fehlt im Archiv" % package.marker)
        for sub in package.keep:
            kept = os.path.join(package.target, sub)
            if os.path.isdir(kept):
                shutil.copytree(kept, os.path.join(staging, sub), dirs_exist_ok=True)
        remove_tree(old)
        if os.path.lexists(package.target):
            os.replace(package.target, old)
        os.makedirs(os.path.dirname(package.target), exist_ok=True)
        try:
            os.replace(staging, package.target)
        except OSError:
            if os.path.lexists(old):
                os.replace(old, package.target)
            raise
        remove_tree(old)
    except (OSError, ValueError, zipfile.BadZipFile) as e:
        remove_tree(staging)
        out.error("%s nicht entpackt: %s" % (package.name, e))
        return out.result(CODE_FAILED, "Entpacken fehlgeschlagen")
    finally:
        if os.path.exists(part):
            os.remove(part)
    out.log("%s bereit: %s" % (package.name, package.target))
    return out.result(CODE_OK, "%s bereit" % package.name)


# -- build ---------------------------------------------------------------------

class GameApk:
    def __init__(self, game_id, disc, config):
        self.id = game_id
        self.disc = disc
        self.config = config
        self.title = config["title"]
        self.slug = config["slug"]
        self.sha1 = ""
        self.dir = os.path.join(project.game_dir(game_id), BUILD_DIR)


class Build:
    def __init__(self, out, watch, skip_hash_check):
        self.out = out
        self.watch = watch
        self.skip_hash_check = skip_hash_check
        self.games = []
        self.seconds_per_game = 0.0

    def pause(self, seconds):
        if self.watch.wait(seconds):
            raise Stopped()

    def check_stop(self):
        if self.watch.stopped():
            raise Stopped()

    def phase(self, game, phase):
        self.out.phase(game.id, phase, "%s: %s" % (game.title, PHASE_TEXT[phase]))

    def step_time(self, phase, steps):
        return self.seconds_per_game * SHARES[phase] / max(1, steps)

    def prepare(self):
        games = set_up_games()
        if not games:
            raise Failed("Kein Spiel eingerichtet: zuerst die Spiele am PC bauen (play/games/<id>/disc.cfg fehlt)")
        missing = []
        if not external_sdk():
            if not license_accepted():
                missing.append("Android-SDK-Lizenz")
            if not PACKAGES["android"].present():
                missing.append("Android-SDK")
        if not PACKAGES["sdl3"].present():
            missing.append("SDL3-Quellen")
        if missing:
            raise Failed("Es fehlen: %s (kvr_android.py check)" % ", ".join(missing))
        for game_id, disc in games:
            if not disc or not os.path.isfile(disc):
                self.out.emit("skip", game=game_id, reason="Disc fehlt: %s" % (disc or "kein Pfad in disc.cfg"))
                continue
            try:
                config = disc_image.load_game(project.game_config(game_id))
            except disc_image.DiscError as e:
                raise Failed(e.reason)
            self.games.append(GameApk(game_id, disc, config))
        if not self.games:
            raise Failed("Keine Disc gefunden: die Discs aus dem PC-Setup sind nicht mehr da")
        self.seconds_per_game = build_seconds() / len(self.games)
        self.out.log("Projekt: %s, APK: %s" % (project.ROOT, APK))

    def configure(self, game):
        """Checks the disc; False when it is refused."""
        self.phase(game, "configure")
        last = [-1]

        def progress(done, total):
            tenth = done * 10 // total if total else 0
            if tenth != last[0]:
                last[0] = tenth
                if total > 0x7FFFFFFF:  # readers keep 32-bit numbers
                    done, total = done // 1024, total // 1024
                self.out.progress(game.id, "configure", done, total)

        try:
            info = disc_image.read_image(game.disc, progress, self.watch.stopped)
            game.sha1 = info.sha1
            verified = disc_image.known_dump(game.config, info.sha1) is not None
            reason = "" if verified else disc_image.mismatch_reason(game.config, info)
        except disc_image.DiscError as e:
            if e.kind == "stopped":
                raise Stopped()
            if e.kind != "unsupported":
                raise Failed("%s: %s" % (game.id, e.reason))
            verified, reason = False, "CHD-Abbild lässt sich in diesem Demo-Projekt nicht prüfen"
            game.sha1 = hashlib.sha1(game.disc.encode("utf-8")).hexdigest()
        if not verified:
            if not self.skip_hash_check:
                self.out.error("%s: %s (%s); mit --skip-hash-check trotzdem bauen" % (game.id, reason, game.disc),
                               game.id)
                return False
            self.out.log("%s: %s; wird wegen --skip-hash-check trotzdem gebaut" % (game.id, reason), game.id)
        os.makedirs(game.dir, exist_ok=True)
        self.pause(self.step_time("configure", 1))
        return True

    def objects(self, game):
        """The stand-in objects of the arm64-v8a build: one per code block."""
        result = {}
        for n in range(MODULES):
            digest = hashlib.sha256(("arm64-v8a:%s:%d" % (game.sha1, n)).encode()).hexdigest()
            result["module_%02d.o" % n] = "KVR stand-in object %s module %02d %s\n" % (game.id, n, digest)
        return result

    def generate(self, game):
        self.phase(game, "generate")
        gen = os.path.join(game.dir, "generated")
        os.makedirs(gen, exist_ok=True)
        info = {"id": game.id, "title": game.title, "serial": game.config["serial"], "disc_sha1": game.sha1,
                "abi": "arm64-v8a", "modules": MODULES}
        write_replace(os.path.join(gen, "game.json"), (json.dumps(info, indent=1, sort_keys=True) + "\n").encode())
        self.out.progress(game.id, "generate", 1, 1)
        self.pause(self.step_time("generate", 1))

    def build(self, game):
        self.phase(game, "build")
        obj = os.path.join(game.dir, "obj")
        os.makedirs(obj, exist_ok=True)
        objects = self.objects(game)
        total = len(objects) + 1  # and the link
        self.out.progress(game.id, "build", 0, total)
        step = self.step_time("build", total)
        done = 0
        for name in sorted(objects):
            self.check_stop()
            write_replace(os.path.join(obj, name), objects[name].encode())
            done += 1
            self.out.progress(game.id, "build", done, total)
            self.pause(step)
        self.check_stop()
        library = "".join(objects[name] for name in sorted(objects))
        write_replace(os.path.join(game.dir, "lib%s.so" % game.slug), library.encode())
        self.out.progress(game.id, "build", total, total)
        self.pause(step)

    def payload(self, game):
        """The game's entries of the APK: name -> bytes."""
        files = {}
        with open(os.path.join(game.dir, "lib%s.so" % game.slug), "rb") as f:
            files["lib/arm64-v8a/lib%s.so" % game.slug] = f.read()
        with open(os.path.join(game.dir, "generated", "game.json"), "rb") as f:
            files["assets/games/%s/game.json" % game.id] = f.read()
        with open(os.path.join(COMMON, "graphics_presets.toml"), "rb") as f:
            files["assets/games/%s/graphics_presets.toml" % game.id] = f.read()
        textures = os.path.join(COMMON, "hd-textures")
        for folder, dirs, names in os.walk(textures):
            dirs.sort()
            for name in sorted(names):
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, textures).replace("\\", "/")
                with open(path, "rb") as f:
                    files["assets/games/%s/hd-textures/%s" % (game.id, rel)] = f.read()
        return files

    def package(self, game, entries):
        self.phase(game, "android")
        files = self.payload(game)
        step = self.step_time("android", len(files))
        for i, name in enumerate(sorted(files), 1):
            self.check_stop()
            entries[name] = files[name]
            self.out.progress(game.id, "android", i, len(files))
            self.pause(step)

    def write_apk(self, entries):
        ids = [g.id for g in self.games]
        with open(MANIFEST, "r", encoding="utf-8") as f:
            manifest = f.read().replace("@GAMES@", ",".join(ids)).replace("@VERSION@", APK_VERSION)
        entries["AndroidManifest.xml"] = manifest.encode("utf-8")
        entries["assets/collection.json"] = (json.dumps(
            {"version": APK_VERSION, "games": [{"id": g.id, "title": g.title} for g in self.games]},
            ensure_ascii=False, indent=1) + "\n").encode("utf-8")
        with open(os.path.join(SDL3_DIR, "kvr-sdl3.json"), "rb") as f:
            entries["lib/arm64-v8a/libSDL3.so"] = b"KVR stand-in library built from " + f.read()
        entries["lib/arm64-v8a/libmain.so"] = b"KVR stand-in of the collection's Android front end\n"
        os.makedirs(OUT_DIR, exist_ok=True)
        tmp = APK + ".tmp"
        with zipfile.ZipFile(tmp, "w") as z:
            # The manifest first, as the Android packager writes it.
            for name in ["AndroidManifest.xml"] + sorted(n for n in entries if n != "AndroidManifest.xml"):
                info = zipfile.ZipInfo(name, date_time=ZIP_TIME)
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = 0o644 << 16
                info.create_system = 3
                z.writestr(info, entries[name])
        os.replace(tmp, APK)

    def run(self):
        out = self.out
        built = []
        try:
            self.prepare()
            refused = [g.id for g in self.games if not self.configure(g)]
            if refused:
                return out.result(CODE_REFUSED, "Disc-Abbild passt nicht zur bekannten Prüfsumme: "
                                  + ", ".join(refused), [])
            entries = {}
            for game in self.games:
                self.generate(game)
                self.build(game)
                self.package(game, entries)
                built.append(game.id)
            self.check_stop()
            self.write_apk(entries)
        except Stopped:
            out.error("APK-Bau abgebrochen: Standardeingabe geschlossen")
            return out.result(CODE_STOPPED, "abgebrochen", built)
        except Failed as e:
            out.error(e.message)
            return out.result(e.code, e.message, built)
        except OSError as e:
            message = "Dateifehler: %s" % e
            out.error(message)
            return out.result(CODE_FAILED, message, built)
        out.emit("apk", path=slash(APK))
        return out.result(CODE_OK, "APK gebaut: " + slash(APK), built)


# -- phones ----------------------------------------------------------------------

DEVICE_HINTS = {
    "unauthorized": "Am Handy die Frage „USB-Debugging zulassen?“ bestätigen, dann erneut suchen",
    "offline": "Das Handy antwortet nicht: Kabel neu einstecken, dann erneut suchen",
    "no permissions": "Keine Berechtigung für das USB-Gerät (udev-Regel für Android-Geräte fehlt)",
    "recovery": "Das Handy ist im Recovery-Modus: normal starten",
    "bootloader": "Das Handy ist im Bootloader: normal starten",
    "sideload": "Das Handy wartet auf eine Sideload-Installation: normal starten",
}


def parse_devices(text):
    """(serial, state, model) per device line of "adb devices -l"."""
    devices = []
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith("*") or line.startswith("List of devices"):
            continue
        parts = line.split()
        if len(parts) < 2:
            continue
        serial, state = parts[0], parts[1]
        rest = parts[2:]
        if state == "no" and rest[:1] == ["permissions"]:
            state = "no permissions"
        model = ""
        for part in rest:
            if part.startswith("model:"):
                model = part[len("model:"):].replace("_", " ")
        devices.append((serial, state, model))
    return devices


def run_adb(args, timeout):
    proc = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=timeout)
    return proc.returncode, proc.stdout.decode("utf-8", "replace")


def devices(out):
    adb = find_adb()
    if not adb:
        out.error("adb nicht gefunden: die Android-Plattform-Tools installieren (unter Debian: apt install adb)")
        return out.result(CODE_FAILED, "adb fehlt")
    try:
        rc, text = run_adb([adb, "devices", "-l"], ADB_TIMEOUT)
    except subprocess.TimeoutExpired:
        out.error("adb antwortet nicht (adb devices)")
        return out.result(CODE_FAILED, "adb antwortet nicht")
    except OSError as e:
        out.error("adb lässt sich nicht starten: %s" % e)
        return out.result(CODE_FAILED, "adb lässt sich nicht starten")
    if rc != 0:
        last = [line for line in text.splitlines() if line.strip()]
        out.error("adb devices endete mit Exit %d%s" % (rc, (": " + last[-1]) if last else ""))
        return out.result(CODE_FAILED, "adb devices fehlgeschlagen")
    found = parse_devices(text)
    for serial, state, model in found:
        hint = "" if state == "device" else DEVICE_HINTS.get(state, "Zustand: " + state)
        out.emit("device", serial=serial, state=state, name=model, hint=hint)
    if not found:
        out.emit("hint", message="Kein Handy gefunden. Das Handy per USB-Kabel anschließen und in den "
                                 "Entwickleroptionen USB-Debugging einschalten.")
    elif not any(state == "device" for _, state, _ in found):
        out.emit("hint", message="Kein Handy ist bereit; die Hinweise beim Gerät beachten.")
    return out.result(CODE_OK, "%d Gerät(e) gefunden" % len(found))


def valid_serial(serial):
    # A serial comes back from "adb devices"; anything that adb could read as
    # an option or that is not one printable word is refused.
    return bool(serial) and not serial.startswith("-") and all(33 <= ord(c) < 127 for c in serial)


def install(out, serial):
    if not valid_serial(serial):
        out.error("Ungültige Seriennummer: %r" % serial)
        return out.result(CODE_USAGE, "ungültige Seriennummer")
    if not os.path.isfile(APK):
        out.error("Noch keine APK gebaut: %s fehlt" % slash(APK))
        return out.result(CODE_FAILED, "APK fehlt")
    adb = find_adb()
    if not adb:
        out.error("adb nicht gefunden: die Android-Plattform-Tools installieren (unter Debian: apt install adb)")
        return out.result(CODE_FAILED, "adb fehlt")
    out.phase("", "install", "APK wird auf %s installiert" % serial)
    try:
        rc, text = run_adb([adb, "-s", serial, "install", "-r", APK], INSTALL_TIMEOUT)
    except subprocess.TimeoutExpired:
        out.error("adb install antwortet nicht")
        return out.result(CODE_FAILED, "Installation abgebrochen")
    except OSError as e:
        out.error("adb lässt sich nicht starten: %s" % e)
        return out.result(CODE_FAILED, "adb lässt sich nicht starten")
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    for line in lines:
        out.log(line)
    # Older adb versions exit with 0 even when the phone refused the APK;
    # only its "Success" line counts.
    failure = next((line for line in lines if "Failure" in line or line.startswith("adb: ")), "")
    if rc == 0 and "Success" in lines and not failure:
        return out.result(CODE_OK, "installiert auf %s" % serial)
    out.error("Installation auf %s fehlgeschlagen: %s" % (serial, failure or "adb install endete mit Exit %d" % rc))
    return out.result(CODE_FAILED, "Installation fehlgeschlagen")


# -- command line ------------------------------------------------------------------

USAGE = ("Aufruf: kvr_android.py check | license | accept-license --sha1 X | fetch android|sdl3 | "
         "build [--skip-hash-check] | devices | install --serial S")


def main(argv):
    utf8_streams()
    out = Reporter(json_mode=True)
    if argv == ["check"]:
        return check(out)
    if argv == ["license"]:
        return show_license(out)
    if len(argv) == 3 and argv[0] == "accept-license" and argv[1] == "--sha1":
        return accept_license(out, argv[2])
    if len(argv) == 2 and argv[0] == "fetch" and argv[1] in PACKAGES:
        return fetch(out, PACKAGES[argv[1]])
    if argv[:1] == ["build"] and argv[1:] in ([], ["--skip-hash-check"]):
        return Build(out, StdinWatch(), argv[1:] == ["--skip-hash-check"]).run()
    if argv == ["devices"]:
        return devices(out)
    if len(argv) == 3 and argv[0] == "install" and argv[1] == "--serial":
        return install(out, argv[2])
    out.error(USAGE)
    return out.result(CODE_USAGE, USAGE)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
