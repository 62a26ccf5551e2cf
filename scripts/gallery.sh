#!/usr/bin/env bash
# Regenerates the screenshot gallery: one 960x600 picture per screen of the
# launcher (home screen, graphics presets, both texture popups, every page of
# the PC setup wizard and of the Android wizard), taken on a private Xvfb
# display against a copy of the demo project whose games the console setup
# has just built.
#
#   scripts/gallery.sh [OUT_DIR]     default: docs/gallery
#   KVR_LAUNCHER=EXE                 the launcher to run (default: the release
#                                    build, configured and built when missing)
#
# The screens the launcher opens by itself come from its own --shot. The
# three popups only open on a click: the window is clicked with xdotool and
# copied from the X server (tests/launcher/x11_window.py) once its picture has
# changed and settled. When pngquant is installed the pictures are
# palette-reduced to keep the committed ones small.
set -euo pipefail
export LC_ALL=C.UTF-8
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=$(cd "$here/.." && pwd)
out=${1:-$src/docs/gallery}
started=$(date +%s)

step() { printf '== gallery [%3d s]: %s\n' "$(( $(date +%s) - started ))" "$*"; }
fail() { printf 'gallery: FAILED: %s\n' "$*" >&2; exit 1; }

for tool in Xvfb xdotool python3; do
  command -v "$tool" > /dev/null || fail "$tool is missing (scripts/bootstrap.sh installs it)"
done
launcher=${KVR_LAUNCHER:-}
if [ -z "$launcher" ]; then
  launcher="$src/build/release/src/kvr-collection"
  step "build (release)"
  (cd "$src" && cmake --preset release > /dev/null && cmake --build --preset release --target kvr-collection > /dev/null) ||
    fail "release build"
fi
[ -x "$launcher" ] || fail "no launcher at $launcher"

work=$(mktemp -d "${TMPDIR:-/tmp}/kvr-gallery.XXXXXX")
xvfb_pid=""
launcher_pid=""
cleanup() {
  [ -n "$launcher_pid" ] && kill "$launcher_pid" 2> /dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display of its own: the popups are clicked, and on a shared display
# another program's window could lie on top. -displayfd picks a free number.
exec 7> "$work/display"
Xvfb -displayfd 7 -noreset -screen 0 1280x800x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 7>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2> /dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb reported no display"
export DISPLAY=":$(head -n1 "$work/display")"
# Nothing of the user's own desktop: no session bus, no portal, a fresh home.
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

step "demo project with both games built ($DISPLAY)"
project="$work/Kalvaro Collection"
mkdir -p "$project"
(cd "$src/examples/demo-project" && tar -cf - --exclude=./play --exclude=./.tools --exclude='./games/*/build-*' \
   --exclude=./android/app/jni --exclude=__pycache__ .) | tar -xf - -C "$project"
python3 "$src/scripts/make_demo_discs.py" "$work/Discs" > /dev/null || fail "demo disc images"
KVR_DEMO_BUILD_SECONDS=0 "$launcher" --setup --allow-download --project-root "$project" \
  --kvr1996 "$work/Discs/kvr1996.cue" --kvr2000 "$work/Discs/kvr2000.iso" > "$work/setup.log" 2>&1 ||
  fail "console setup: $(tail -n 20 "$work/setup.log")"
# The second game gets a texture pack of its own: its card then offers "Entfernen".
pack="$project/play/games/kvr2000/mods/texture-packs/SLES-05826"
mkdir -p "$pack/replacements"
# Only its presence counts here: the panel reads names, not pictures.
printf 'png' > "$pack/replacements/title.png"

mkdir -p "$out"
rm -f "$out"/*.png

# Starts the launcher on the project with the given arguments and waits for
# its --shot log line; the picture goes to $1.
start_launcher() { # png args...
  local png=$1; shift
  rm -f "$work/launcher.log"
  "$launcher" --project-root "$project" --shot "$png" "$@" < /dev/null > "$work/launcher.log" 2>&1 &
  launcher_pid=$!
  for _ in $(seq 600); do
    grep -q "Screenshot .* ok" "$work/launcher.log" 2> /dev/null && return 0
    kill -0 "$launcher_pid" 2> /dev/null || fail "the launcher ended before its screenshot: $(tail -n 20 "$work/launcher.log")"
    sleep 0.1
  done
  fail "no screenshot within 60 s: $(tail -n 20 "$work/launcher.log")"
}
stop_launcher() {
  kill "$launcher_pid" 2> /dev/null || true
  wait "$launcher_pid" 2> /dev/null || true
  launcher_pid=""
}

shot() { # name args...
  local name=$1; shift
  start_launcher "$out/$name.png" "$@"
  stop_launcher
  step "$name"
}

window=""
find_window() {
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --pid "$launcher_pid" --name '^Kalvaro Collection$' 2> /dev/null | head -n1 || true)
    [ -n "$window" ] && return 0
    sleep 0.1
  done
  fail "the launcher's window was not found"
}
grab() { python3 "$src/tests/launcher/x11_window.py" grab "$window" "$1" || fail "copying the window"; }
wait_log() { # text
  local until=$((SECONDS + 60))
  until grep -qF "$1" "$work/launcher.log"; do
    [ "$SECONDS" -lt "$until" ] || fail "no log line \"$1\" within 60 s: $(tail -n 20 "$work/launcher.log")"
    kill -0 "$launcher_pid" 2> /dev/null || fail "the launcher ended: $(tail -n 20 "$work/launcher.log")"
    sleep 0.1
  done
}
# Copies the window into $1 once its picture is not $2 (empty: anything) and,
# unless $3 is "moving", two copies in a row agree: a modal popup dims the
# screen behind it over a few frames, a running check animates its bar.
grab_when() { # png unlike mode
  local png=$1 unlike=$2 mode=$3 now="$work/now.png" last="$work/last.png" until=$((SECONDS + 60))
  rm -f "$last"
  while [ "$SECONDS" -lt "$until" ]; do
    grab "$now"
    if [ -z "$unlike" ] || ! cmp -s "$now" "$unlike"; then
      if [ "$mode" = moving ] || cmp -s "$now" "$last"; then cp "$now" "$png"; return 0; fi
    fi
    cp "$now" "$last"
    sleep 0.1
  done
  return 1
}

# A screen that is only finished once its checks ran: after the given log
# lines (none: at once), the picture once it has settled.
settled() { # name "line|line" args...
  local name=$1 lines=$2 line; shift 2
  start_launcher "$work/first.png" "$@"
  find_window
  IFS='|' read -r -a waits <<< "$lines"
  for line in "${waits[@]}"; do wait_log "$line"; done
  grab_when "$out/$name.png" "" settled || fail "$name: the picture did not settle within 60 s"
  stop_launcher
  step "$name"
}

# A screen that changes all the time (a running build): after the log line,
# the first picture that differs from the one right after it.
moving() { # name line args...
  local name=$1 line=$2; shift 2
  start_launcher "$work/first.png" "$@"
  find_window
  wait_log "$line"
  grab "$work/at-line.png"
  grab_when "$out/$name.png" "$work/at-line.png" moving || fail "$name: the picture did not change within 60 s"
  stop_launcher
  step "$name"
}

# Clicks the home screen at x y: the picture once it differs from the home
# screen and has settled.
popup() { # name x y
  local name=$1 x=$2 y=$3
  start_launcher "$work/first.png"
  find_window
  grab_when "$work/home.png" "" settled || fail "$name: the home screen did not settle"
  xdotool mousemove --window "$window" "$x" "$y" click 1
  grab_when "$out/$name.png" "$work/home.png" settled ||
    fail "$name: nothing opened after a click at $x,$y (has the home screen's layout moved?)"
  stop_launcher
  step "$name"
}

shot 01-startseite
popup 02-grafik-voreinstellung 200 430        # the "Grafik" combo box
popup 03-texturpaket-importieren 288 197      # "Texturpaket importieren..." of the first card
popup 04-texturpaket-entfernen 474 345        # "Entfernen" of the second card (own pack)
settled 20-android-werkzeuge "" --android-page 1
shot 21-android-apk-bauen --android-page 2
shot 22-android-aufs-handy --android-page 3
shot 10-einrichtung-willkommen --setup-page 0
settled 11-einrichtung-werkzeuge "Werkzeugprüfung beendet" --setup-page 1
settled 12-einrichtung-discs "Disc kvr1996: |Disc kvr2000: " --setup-page 2
shot 14-einrichtung-fertig --setup-page 4
# Last: the build page starts a build, which installs the games anew. Without
# the build trees it starts from the beginning, spread over a minute so that
# the bars stand part way when the picture is taken.
rm -rf "$project"/games/*/build-release
KVR_DEMO_BUILD_SECONDS=60 moving 13-einrichtung-bauen "Assistent: Seite Bauen" --setup-page 3

if command -v pngquant > /dev/null; then
  pngquant --force --skip-if-larger --strip --ext .png 256 "$out"/*.png 2> /dev/null || true
  step "pictures palette-reduced with pngquant"
fi
step "done: $(ls "$out"/*.png | wc -l) pictures in $out"
