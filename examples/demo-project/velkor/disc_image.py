"""Reading disc images for the disc check and the build.

An image is either a cue sheet, whose FILE lines name the track files in
order, or a single file holding the whole image (.iso, .bin, .img). Its
checksum is the SHA-1 of the image data: the track files of a cue sheet one
after another, or the whole single file. The serial is taken from the boot
line of SYSTEM.CNF near the start of the data.

CHD images are compressed; this demo recompiler cannot read them and says so
(DiscError with kind "unsupported"), so their check is left to the build.
"""
import hashlib
import os
import re

try:
    import tomllib
except ImportError:  # Python before 3.11
    tomllib = None

CHUNK = 1 << 20
SERIAL_SCAN = 128 * 1024  # SYSTEM.CNF sits within the first sectors

_BOOT = re.compile(rb"BOOT\s*=\s*cdrom:\\?([A-Z]{4})[_-](\d{3})\.?(\d{2})", re.IGNORECASE)
_FILE = re.compile(r'^\s*FILE\s+(?:"([^"]*)"|(\S+))(?:\s+\S+)?\s*$', re.IGNORECASE)


class DiscError(Exception):
    """The image cannot be checked. kind: "missing", "unreadable" or "unsupported"."""

    def __init__(self, kind, reason):
        super().__init__(reason)
        self.kind = kind
        self.reason = reason


class ImageInfo:
    def __init__(self, sha1, size, serial, files):
        self.sha1 = sha1
        self.size = size
        self.serial = serial
        self.files = files


def is_chd(path):
    return path.lower().endswith(".chd")


def cue_files(cue_path):
    """The track files of a cue sheet, in order, as paths beside the sheet."""
    try:
        with open(cue_path, "rb") as f:
            raw = f.read(1 << 20)
    except OSError as e:
        raise DiscError("unreadable", "CUE-Datei nicht lesbar: %s (%s)" % (cue_path, e.strerror or e))
    try:
        text = raw.decode("utf-8-sig")
    except UnicodeDecodeError:
        text = raw.decode("latin-1")  # older rippers write the ANSI code page
    folder = os.path.dirname(os.path.abspath(cue_path))
    files = []
    for line in text.splitlines():
        m = _FILE.match(line)
        if m:
            name = m.group(1) if m.group(1) is not None else m.group(2)
            files.append(name if os.path.isabs(name) else os.path.join(folder, name))
    if not files:
        raise DiscError("unreadable", "CUE-Datei nennt keine Spurdatei (FILE): %s" % cue_path)
    return files


def image_files(path):
    if not os.path.isfile(path):
        raise DiscError("missing", "Datei nicht gefunden: %s" % path)
    if is_chd(path):
        raise DiscError("unsupported", "CHD-Abbilder kann dieser Prüfer nicht lesen: %s" % path)
    if path.lower().endswith(".cue"):
        files = cue_files(path)
        for f in files:
            if not os.path.isfile(f):
                raise DiscError("unreadable", "Spurdatei aus der CUE-Datei fehlt: %s" % f)
        return files
    return [path]


def normal_serial(prefix, number, suffix):
    return "%s-%s%s" % (prefix.decode().upper(), number.decode(), suffix.decode())


def find_serial(head):
    m = _BOOT.search(head)
    return normal_serial(*m.groups()) if m else ""


def read_image(path, progress=None, should_stop=None):
    """Checksum, size and serial of the image at path.

    progress(done, total) is called after every chunk; should_stop() is asked
    between chunks and ends the reading with DiscError("stopped") when true.
    """
    files = image_files(path)
    total = 0
    for f in files:
        try:
            total += os.path.getsize(f)
        except OSError as e:
            raise DiscError("unreadable", "Datei nicht lesbar: %s (%s)" % (f, e.strerror or e))
    digest = hashlib.sha1()
    head = bytearray()
    done = 0
    for f in files:
        try:
            with open(f, "rb") as stream:
                while True:
                    if should_stop is not None and should_stop():
                        raise DiscError("stopped", "Prüfung abgebrochen")
                    block = stream.read(CHUNK)
                    if not block:
                        break
                    digest.update(block)
                    if len(head) < SERIAL_SCAN:
                        head += block[:SERIAL_SCAN - len(head)]
                    done += len(block)
                    if progress is not None:
                        progress(done, total)
        except OSError as e:
            raise DiscError("unreadable", "Datei nicht lesbar: %s (%s)" % (f, e.strerror or e))
    return ImageInfo(digest.hexdigest(), done, find_serial(bytes(head)), files)


def load_game(config_path):
    """The parsed game.toml; DiscError("config") when it cannot be read."""
    if tomllib is None:
        raise DiscError("config", "Python 3.11 oder neuer wird gebraucht (tomllib)")
    try:
        with open(config_path, "rb") as f:
            game = tomllib.load(f)
    except OSError as e:
        raise DiscError("config", "Spielbeschreibung nicht lesbar: %s (%s)" % (config_path, e.strerror or e))
    except tomllib.TOMLDecodeError as e:
        raise DiscError("config", "Spielbeschreibung fehlerhaft: %s (%s)" % (config_path, e))
    for key in ("id", "title", "serial", "slug"):
        if not isinstance(game.get(key), str) or not game[key]:
            raise DiscError("config", "Spielbeschreibung ohne %s: %s" % (key, config_path))
    dumps = game.get("known_dump", [])
    if not isinstance(dumps, list) or not all(isinstance(d, dict) and isinstance(d.get("sha1"), str) for d in dumps):
        raise DiscError("config", "known_dump fehlerhaft in %s" % config_path)
    return game


def known_dump(game, sha1):
    """The known_dump entry of the game with this checksum, or None."""
    for dump in game.get("known_dump", []):
        if dump["sha1"].lower() == sha1.lower():
            return dump
    return None


def mismatch_reason(game, info):
    if info.serial and info.serial != game["serial"]:
        return "Seriennummer %s statt %s; Prüfsumme passt nicht zu %s" % (info.serial, game["serial"], game["title"])
    return "Prüfsumme passt nicht zu %s (%s)" % (game["title"], game["serial"])
