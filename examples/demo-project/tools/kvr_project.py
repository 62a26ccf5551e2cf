"""Layout of the project folder and the tools that the scripts share."""
import os
import shutil

TOOLS_DIR = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TOOLS_DIR)

# The games in the order of every per-game loop.
GAME_IDS = ("kvr1996", "kvr2000")

TOOLCHAIN_ARCHIVE = os.path.join(ROOT, "toolchain", "kvr-demo-toolchain.zip")
TOOLCHAIN_SIZE = 676
TOOLCHAIN_SHA256 = "4bb3b98aba912af687a45d579f4dbcafea545cfc8011cc24a69aed257fe140f8"
TOOLCHAIN_DIR = os.path.join(ROOT, ".tools", "toolchain")
TOOLCHAIN_MARKER = os.path.join(TOOLCHAIN_DIR, "toolchain.json")
TOOLCHAIN_INCLUDE = os.path.join(TOOLCHAIN_DIR, "include")

# KVR_DEMO_EXE_SUFFIX names the suffix of the target's programs where it is
# not this Python's own: a build for Windows run by a Unix Python (the
# launcher's tests under Wine, with a cross compiler as CC).
EXE_SUFFIX = os.environ.get("KVR_DEMO_EXE_SUFFIX", ".exe" if os.name == "nt" else "")


def game_dir(game_id):
    return os.path.join(ROOT, "games", game_id)


def game_config(game_id):
    return os.path.join(game_dir(game_id), "game.toml")


def toolchain_present():
    return os.path.isfile(TOOLCHAIN_MARKER)


def toolchain_url():
    """A file URL of the archive kept inside the project folder."""
    path = os.path.abspath(TOOLCHAIN_ARCHIVE).replace("\\", "/")
    if not path.startswith("/"):
        path = "/" + path  # C:/... -> /C:/...
    from urllib.parse import quote
    return "file://" + quote(path, safe="/:")


def find_c_compiler():
    """The C compiler a build uses: $CC when it names a program, else cc, gcc, clang."""
    cc = os.environ.get("CC", "").strip()
    if cc:
        found = shutil.which(cc)
        return found  # an explicit choice that does not exist is not replaced silently
    for name in ("cc", "gcc", "clang"):
        found = shutil.which(name)
        if found:
            return found
    return None
