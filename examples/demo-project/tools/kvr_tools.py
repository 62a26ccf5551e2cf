#!/usr/bin/env python3
"""Tool check and toolchain download of the project.

    kvr_tools.py check              one "missing" event per missing tool;
                                    exit 2 when a blocking one is missing
    kvr_tools.py fetch toolchain    copies, checks and unpacks the toolchain
                                    package into .tools/toolchain/

Output: JSON events, one per line. Exit code = the code of the "result" event.
"""
import hashlib
import os
import shutil
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kvr_project as project  # noqa: E402
from kvr_events import Reporter, utf8_streams  # noqa: E402

CODE_OK = 0
CODE_FAILED = 1
CODE_MISSING = 2
CHUNK = 64 * 1024


def check(out):
    out.phase("", "check", "Werkzeuge werden geprüft")
    blocking = []
    out.log("Python %d.%d.%d: %s" % (sys.version_info[:3] + (sys.executable,)))
    if sys.version_info < (3, 11):
        out.emit("missing", id="python", name="Python 3.11 oder neuer",
                 hint="die Skripte brauchen tomllib aus Python 3.11", blocking=True)
        blocking.append("python")

    cc = project.find_c_compiler()
    if cc:
        out.log("C-Compiler: " + cc)
    else:
        wanted = os.environ.get("CC", "").strip()
        hint = ("CC=%s ist kein Programm im PATH" % wanted) if wanted else \
            "gcc oder clang installieren (unter Debian: apt install gcc) oder CC setzen"
        out.emit("missing", id="cc", name="C-Compiler", hint=hint, blocking=True)
        blocking.append("cc")

    cmake = shutil.which("cmake")
    if cmake:
        out.log("CMake: " + cmake)
    else:
        out.emit("missing", id="cmake", name="CMake",
                 hint="das Demo-Projekt baut ohne CMake; echte Projekte brauchen es (apt install cmake)",
                 blocking=False)

    if project.toolchain_present():
        out.log("Werkzeugpaket: " + project.TOOLCHAIN_DIR)
    else:
        out.emit("missing", id="toolchain", name="Werkzeugpaket",
                 hint="wird mit \"kvr_tools.py fetch toolchain\" nach .tools/toolchain geladen",
                 blocking=True,
                 download={"url": project.toolchain_url(), "size": project.TOOLCHAIN_SIZE,
                           "sha256": project.TOOLCHAIN_SHA256})
        blocking.append("toolchain")

    if blocking:
        return out.result(CODE_MISSING, "Es fehlen: " + ", ".join(blocking))
    return out.result(CODE_OK, "Alle Werkzeuge vorhanden")


def safe_members(archive, target):
    """Entries of the archive with the path each unpacks to; refuses any entry
    that would land outside the target folder."""
    base = os.path.abspath(target)
    members = []
    for info in archive.infolist():
        name = info.filename.replace("\\", "/")
        parts = [p for p in name.split("/") if p not in ("", ".")]
        if name.startswith("/") or ".." in parts or (parts and ":" in parts[0]):
            raise ValueError("unzulässiger Eintrag im Archiv: " + info.filename)
        dest = os.path.abspath(os.path.join(base, *parts)) if parts else base
        if os.path.commonpath([base, dest]) != base:
            raise ValueError("unzulässiger Eintrag im Archiv: " + info.filename)
        members.append((info, dest))
    return members


def remove_tree(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path, ignore_errors=True)
    elif os.path.lexists(path):
        os.remove(path)


def fetch_toolchain(out):
    out.phase("", "fetch", "Werkzeugpaket wird geladen")
    tools = os.path.dirname(project.TOOLCHAIN_DIR)
    part = os.path.join(tools, "toolchain.zip.part")
    staging = project.TOOLCHAIN_DIR + ".new"
    try:
        os.makedirs(tools, exist_ok=True)
        total = os.path.getsize(project.TOOLCHAIN_ARCHIVE)
        digest = hashlib.sha256()
        done = 0
        out.emit("progress", id="toolchain", phase="fetch", done=0, total=total)
        with open(project.TOOLCHAIN_ARCHIVE, "rb") as src, open(part, "wb") as dst:
            while True:
                block = src.read(CHUNK)
                if not block:
                    break
                dst.write(block)
                digest.update(block)
                done += len(block)
                out.emit("progress", id="toolchain", phase="fetch", done=done, total=total)
    except OSError as e:
        if os.path.exists(part):
            os.remove(part)
        out.error("Werkzeugpaket nicht lesbar: %s (%s)" % (e.filename or project.TOOLCHAIN_ARCHIVE, e.strerror or e))
        return out.result(CODE_FAILED, "Werkzeugpaket nicht geladen")

    if digest.hexdigest() != project.TOOLCHAIN_SHA256 or done != project.TOOLCHAIN_SIZE:
        os.remove(part)
        out.error("Prüfsumme des Werkzeugpakets passt nicht (SHA-256 %s)" % digest.hexdigest())
        return out.result(CODE_FAILED, "Werkzeugpaket beschädigt")

    out.phase("", "unpack", "Werkzeugpaket wird entpackt")
    try:
        remove_tree(staging)
        with zipfile.ZipFile(part) as archive:
            for info, dest in safe_members(archive, staging):
                if info.is_dir():
                    os.makedirs(dest, exist_ok=True)
                    continue
                os.makedirs(os.path.dirname(dest), exist_ok=True)
                with archive.open(info) as src, open(dest, "wb") as dst:
                    shutil.copyfileobj(src, dst)
        if not os.path.isfile(os.path.join(staging, "toolchain.json")):
            raise ValueError("toolchain.json fehlt im Archiv")
        remove_tree(project.TOOLCHAIN_DIR)
        os.replace(staging, project.TOOLCHAIN_DIR)
    except (OSError, ValueError, zipfile.BadZipFile) as e:
        remove_tree(staging)
        out.error("Werkzeugpaket nicht entpackt: %s" % e)
        return out.result(CODE_FAILED, "Werkzeugpaket nicht entpackt")
    finally:
        if os.path.exists(part):
            os.remove(part)
    out.log("Werkzeugpaket bereit: " + project.TOOLCHAIN_DIR)
    return out.result(CODE_OK, "Werkzeugpaket bereit")


def main(argv):
    utf8_streams()
    out = Reporter(json_mode=True)
    if argv == ["check"]:
        return check(out)
    if argv == ["fetch", "toolchain"]:
        return fetch_toolchain(out)
    if len(argv) == 2 and argv[0] == "fetch":
        out.error("unbekanntes Paket: " + argv[1])
        return out.result(CODE_FAILED, "unbekanntes Paket: " + argv[1])
    message = "Aufruf: kvr_tools.py check | fetch toolchain"
    out.error(message)
    return out.result(CODE_FAILED, message)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
