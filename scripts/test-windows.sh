#!/usr/bin/env bash
# Builds the 64-bit Windows executables with mingw-w64 and runs them under
# Wine: every Windows test through ctest, then the launcher itself on a
# private X server with --shot, whose PNG must be 960x600 and not one flat
# colour. Used by scripts/test.sh; runs on its own from a fresh clone too.
#
#   scripts/test-windows.sh            bootstrap, build, tests, screenshot
#   KVR_WINDOWS_JOBS=N                 parallel build and test jobs (default: all cores)
set -euo pipefail
# Wine turns Unix file names into Windows ones with the locale's character
# set: without a UTF-8 locale (a bare CI shell has none) every non-ASCII path
# breaks.
export LC_ALL=C.UTF-8

started=$(date +%s)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=$(cd "$here/.." && pwd)
build="$src/build/windows"
jobs=${KVR_WINDOWS_JOBS:-$(nproc)}
# The presets are looked up in the current folder.
cd "$src"

step() { printf '== windows [%3d s]: %s\n' "$(( $(date +%s) - started ))" "$*"; }
fail() { printf 'test-windows: FAILED: %s\n' "$*" >&2; exit 1; }

step "bootstrap"
bash "$here/bootstrap.sh" --windows

step "configure and build (preset windows, $jobs jobs)"
cmake --preset windows > /dev/null || fail "configure"
cmake --build --preset windows -j "$jobs" || fail "build"

# The executables are shipped alone: they may import only Windows' own DLLs,
# none of mingw's runtime (libstdc++, libgcc, libwinpthread) nor zlib or SDL.
for exe in "$build/src/kvr-collection.exe" "$build"/tests/*.exe; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  bad=$(printf '%s\n' "$dlls" | grep -iE '^(lib.*|zlib.*|sdl.*)\.dll$' || true)
  [ -z "$bad" ] || fail "$(basename "$exe") needs DLLs that are not shipped: $(echo $bad)"
done
step "executables import only Windows' own DLLs"

# --- Wine ----------------------------------------------------------------------
# A private Wine home: a default prefix would link Desktop and Documents into
# the real home folder, and a shared one would mix runs. It lives in the build
# folder and is reused by the next run.
wine_dir="$build/wine"
mkdir -p "$wine_dir/home" "$wine_dir/cache"
export HOME="$wine_dir/home"
export WINEPREFIX="$wine_dir/prefix"
export XDG_CACHE_HOME="$wine_dir/cache"
export WINEDEBUG=-all
# No Mono/Gecko installer dialogs, no menu entries written for the host.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINELOADER WINESERVER

wine64=$(command -v wine64 || true)
[ -n "$wine64" ] || wine64=/usr/lib/wine/wine64
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
[ -x "$wine64" ] && [ -x "$wineserver" ] || fail "wine64 or wineserver not found (package wine64)"

xvfb_pid=""
launcher_pid=""
wine_up=0
cleanup() {
  [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null || true
  if [ "$wine_up" = 1 ]; then "$wineserver" -k > /dev/null 2>&1 || true; "$wineserver" -w > /dev/null 2>&1 || true; fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
# An interrupted run cleans up too: the EXIT trap runs on the way out.
trap 'exit 130' INT TERM

# The X server comes first: Wine's graphics driver binds to the display of the
# first Wine process. -displayfd picks a free display number.
step "Xvfb"
display_file="$wine_dir/display"
rm -f "$display_file"
exec 7> "$display_file"
Xvfb -displayfd 7 -noreset -screen 0 1280x800x24 -nolisten tcp > "$wine_dir/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 7>&-
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$wine_dir/xvfb.log")"
  sleep 0.1
done
[ -s "$display_file" ] || fail "Xvfb reported no display"
export DISPLAY=":$(head -n1 "$display_file")"

# A persistent wineserver and a booted prefix before the first test: otherwise
# every test pays the prefix start-up, and the helper processes Wine spawns
# keep ctest's output pipes open. Their standard streams go to /dev/null.
step "Wine prefix ($WINEPREFIX, display $DISPLAY)"
mkdir -p "$WINEPREFIX"
wine_up=1
# A server left on this private prefix by an interrupted run would keep its
# old display; end it first.
"$wineserver" -k > /dev/null 2>&1 || true
"$wineserver" -w > /dev/null 2>&1 || true
"$wineserver" -p < /dev/null > /dev/null 2>&1 || fail "wineserver -p"
"$wine64" wineboot -i < /dev/null > "$wine_dir/wineboot.log" 2>&1 || fail "wineboot: $(tail -n 5 "$wine_dir/wineboot.log")"
# A program that crashes must end with its backtrace on its own standard
# error (a test's output, or the launcher's log that a test prints): Wine's
# debugger otherwise opens its crash dialog on the X server and waits there
# for a click, and the test hangs until ctest's timeout.
"$wine64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
  < /dev/null > "$wine_dir/reg.log" 2>&1 || fail "crash dialog setting: $(tail -n 5 "$wine_dir/reg.log")"
# Wine's desktop process (explorer.exe /desktop) is otherwise started by the
# first program that opens a window, and inherits that program's handles: a
# launcher started by a test would leave its log file open in it for the rest
# of the run, and Windows' exclusive write mode then keeps the test from
# reading the log. Started here, it holds only /dev/null.
"$wine64" explorer.exe /desktop < /dev/null > /dev/null 2>&1 &
desktop_up=0
for _ in $(seq 100); do
  for p in /proc/[0-9]*; do
    if tr '\0' ' ' < "$p/cmdline" 2>/dev/null | grep -q 'explorer\.exe /desktop' &&
       tr '\0' '\n' < "$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      desktop_up=1
      break
    fi
  done
  [ "$desktop_up" = 1 ] && break
  sleep 0.1
done
[ "$desktop_up" = 1 ] || fail "Wine's desktop process did not start"

# --- tests ---------------------------------------------------------------------
# Tests that cannot hold on Windows as written, each with its reason. They
# are left out here rather than edited; remove a line once its test copes.
excluded=(
  # tests/support's ChildProcess captures the launcher's output in files made
  # with SDL_IOFromFile("wb"), which Windows opens without sharing: while the
  # launcher runs, the test cannot read its log and waits its full 30 s. They
  # also end the launcher with SDL_KillProcess, which is TerminateProcess on
  # Windows (exit code 1, no clean shutdown), where the tests expect 0.
  'LauncherWindow\.'
  'LaunchGui\.AutostartTokensThatNameNoBuiltGame'
  # Ends the launcher as above (exit code 1), and looks for log lines ending
  # in "\n" where SDL's Windows log ends them in "\r\n".
  'HomeGui\.ScreenshotShowsTheBuiltGameAndThePresetRow'
  # The demo game writes in text mode ("\r\n") and reports its working folder
  # in native form with backslashes; the test expects "\n" and "/".
  'LaunchGui\.AutostartRunsTheGameAfterTheHomeScreenAndQuitsWhenItEnds'
  # Needs SIGTERM as a quit request; Windows has none, TerminateProcess ends
  # the launcher at once.
  'LaunchGui\.AQuitWhileTheGameRunsEndsTheLauncherWhenTheGameEnds'
  # "/" is no root on Windows (it is the current drive's, "Z:/" under Wine);
  # the Windows forms are checked by WindowsPaths.ProjectFolderWithBackslashesComesBackClean.
  'ProjectRoot\.CleanForm'
)
exclude_re=$(IFS='|'; echo "${excluded[*]}")

step "ctest under Wine (left out: ${#excluded[@]} patterns, see the list in this script)"
t0=$(date +%s)
ctest --preset windows -j "$jobs" -E "$exclude_re" < /dev/null || fail "Windows tests"
step "ctest took $(( $(date +%s) - t0 )) s"

# --- the launcher's own screenshot ---------------------------------------------
# Runs the Windows launcher with the given arguments and --shot "$shot"; the
# PNG must be 960x600 and not one flat colour. (The body is not indented:
# it holds a here-document of Python.)
wine_shot() {
rm -f "$shot"
# Z: is Wine's drive for the host's root folder.
shot_win="Z:${shot//\//\\}"
"$wine64" "${wine_exe:-$build/src/kvr-collection.exe}" "$@" --shot "$shot_win" < /dev/null > "$wine_dir/launcher.log" 2>&1 &
launcher_pid=$!
verdict=""
for _ in $(seq 600); do
  if [ -s "$shot" ]; then
    # The file is complete once it decodes; a half-written one fails to.
    if verdict=$(python3 - "$shot" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
if data[:8] != b"\x89PNG\r\n\x1a\n":
    sys.exit(1)
pos, idat, w, h, ctype = 8, b"", 0, 0, 0
while pos < len(data):
    (n,), kind = struct.unpack(">I", data[pos:pos + 4]), data[pos + 4:pos + 8]
    body = data[pos + 8:pos + 8 + n]
    if kind == b"IHDR":
        w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
    elif kind == b"IDAT":
        idat += body
    elif kind == b"IEND":
        break
    pos += 12 + n
else:
    sys.exit(1)
try:
    raw = zlib.decompress(idat)
except zlib.error:
    sys.exit(1)
bpp = {2: 3, 6: 4}.get(ctype, 0)
if not bpp or len(raw) != h * (1 + w * bpp):
    sys.exit(1)
# Undo the PNG row filters, then compare every pixel with the first.
prev, first, flat = bytearray(w * bpp), None, True
for y in range(h):
    f, line = raw[y * (1 + w * bpp)], bytearray(raw[y * (1 + w * bpp) + 1:(y + 1) * (1 + w * bpp)])
    for i in range(len(line)):
        a = line[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    if first is None:
        first = bytes(line[:bpp])
    if flat and line != first * w:
        flat = False
    prev = line
print("%dx%d %s" % (w, h, "flat" if flat else "varied"))
PY
    ); then
      break
    fi
  fi
  kill -0 "$launcher_pid" 2>/dev/null || fail "the launcher ended before writing $shot: $(tail -n 20 "$wine_dir/launcher.log")"
  sleep 0.1
done
kill "$launcher_pid" 2>/dev/null || true
wait "$launcher_pid" 2>/dev/null || true
launcher_pid=""
[ -n "$verdict" ] || fail "no readable screenshot at $shot within 60 s"
[ "$verdict" = "960x600 varied" ] || fail "screenshot is $verdict, expected 960x600 varied"
}

step "launcher screenshot under Wine"
# No project folder beside the build: the setup wizard's first page with its notice.
shot="$build/wine-shot.png"
wine_shot
step "screenshot $shot: $verdict"

step "setup wizard screenshot under Wine"
# A copy of the demo project without Python: the tools page offers the
# embeddable Python download, which only the Windows build has.
demo_copy="$wine_dir/demo-project"
rm -rf "$demo_copy"
cp -r "$src/examples/demo-project" "$demo_copy"
rm -rf "$demo_copy/play" "$demo_copy/.tools"
shot="$build/wine-wizard-shot.png"
wine_shot --project-root "Z:${demo_copy//\//\\}" --setup-page 1
step "screenshot $shot: $verdict"

# --- the release archive -------------------------------------------------------
# The zip a user downloads, unpacked into a copy of the demo project: the
# launcher beside tools/build_all.py finds the project and its fonts by itself.
step "release archive"
release_dir="$build/release-test"
rm -rf "$release_dir"
cpack --config "$build/CPackConfig.cmake" -B "$release_dir" > "$wine_dir/cpack.log" 2>&1 ||
  fail "cpack: $(tail -n 20 "$wine_dir/cpack.log")"
zips=("$release_dir"/kvr-collection-*-windows-x64.zip)
[ ${#zips[@]} = 1 ] && [ -f "${zips[0]}" ] || fail "cpack made no kvr-collection-<version>-windows-x64.zip"
missing=$(python3 - "${zips[0]}" <<'PY'
import sys, zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
want = ["kvr-collection.exe", "LIESMICH.txt", "fonts/LatoLatin-Regular.ttf", "fonts/LatoLatin-Bold.ttf"] + [
    "licenses/%s.txt" % n for n in ("SDL3", "Dear-ImGui", "nlohmann-json", "stb", "Lato-OFL", "zlib",
                                    "gcc-runtime", "mingw-w64-runtime")]
print(" ".join(n for n in want if n not in names))
PY
)
[ -z "$missing" ] || fail "$(basename "${zips[0]}") lacks: $missing"
release_project="$wine_dir/release-project"
rm -rf "$release_project"
bash "$here/unpack-release.sh" "${zips[0]}" "$release_project" || fail "unpacking $(basename "${zips[0]}")"
shot="$build/wine-release-shot.png"
wine_exe="$release_project/kvr-collection.exe" wine_shot
step "screenshot of the unpacked $(basename "${zips[0]}"): $verdict"

step "done in $(( $(date +%s) - started )) s"
