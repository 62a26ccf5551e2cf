#!/usr/bin/env bash
# The README's demo command: installs what is needed, builds the launcher,
# makes the demo disc images and opens the launcher on the demo project.
# While no demo game is built the launcher opens its setup wizard by itself,
# as for a new user: pick the images from build/demo-discs on the disc page.
#   scripts/demo.sh --console-setup   builds both games with the console setup
#                                     first, so the launcher opens on its home screen
# Without a desktop (no DISPLAY / WAYLAND_DISPLAY) it runs on a private Xvfb
# and writes a screenshot instead.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
project="$root/examples/demo-project"
discs="$root/build/demo-discs"

console_setup=0
args=()
for a in "$@"; do
  case "$a" in
    --console-setup) console_setup=1 ;;
    *) args+=("$a") ;;
  esac
done

bash scripts/bootstrap.sh
echo "== build (release)"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)"
exe="$root/build/release/src/kvr-collection"

echo "== demo disc images in $discs"
python3 scripts/make_demo_discs.py "$discs"

built=1
[ -x "$project/play/games/kvr1996/Kalvaro" ] && [ -x "$project/play/games/kvr2000/Kalvaro_2" ] || built=0
if [ "$built" = 0 ] && [ "$console_setup" = 1 ]; then
  echo "== console setup of the demo project"
  "$exe" --setup --allow-download --project-root "$project" \
    --kvr1996 "$discs/kvr1996.cue" --kvr2000 "$discs/kvr2000.iso" || {
      echo "demo: the console setup failed (see $project/play/setup.log)" >&2; exit 1; }
  built=1
fi

echo "== launcher"
if [ "$built" = 0 ]; then
  echo "No demo game is built yet: the setup wizard opens. On its disc page choose"
  echo "  $discs/kvr1996.cue  and  $discs/kvr2000.iso"
  echo "(unknown.iso and kvr1996.chd show what the wizard says about other images)."
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  . scripts/xvfb.sh
  xvfb_start
  trap xvfb_stop EXIT
  shot="$root/build/demo-home.png"
  echo "no desktop here: running on Xvfb, screenshot in $shot (Ctrl+C ends)"
  "$exe" --project-root "$project" --shot "$shot" "${args[@]}"
  exit $?
fi
exec "$exe" --project-root "$project" "${args[@]}"
