#!/usr/bin/env bash
# The README's demo command: installs what is needed, builds the launcher,
# builds both demo games from generated demo disc images with the console
# setup (first run only), and opens the launcher on the demo project.
# Without a desktop (no DISPLAY / WAYLAND_DISPLAY) it runs on a private Xvfb
# and writes a screenshot instead.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
project="$root/examples/demo-project"
discs="$root/build/demo-discs"

bash scripts/bootstrap.sh
echo "== build (release)"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)"
exe="$root/build/release/src/kvr-collection"

if [ ! -x "$project/play/games/kvr1996/Kalvaro" ] || [ ! -x "$project/play/games/kvr2000/Kalvaro_2" ]; then
  echo "== demo disc images"
  python3 scripts/make_demo_discs.py "$discs"
  echo "== console setup of the demo project"
  "$exe" --setup --allow-download --project-root "$project" \
    --kvr1996 "$discs/kvr1996.cue" --kvr2000 "$discs/kvr2000.iso" || {
      echo "demo: the console setup failed (see $project/play/setup.log)" >&2; exit 1; }
fi

echo "== launcher"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  . scripts/xvfb.sh
  xvfb_start
  trap xvfb_stop EXIT
  shot="$root/build/demo-home.png"
  echo "no desktop here: running on Xvfb, screenshot in $shot (Ctrl+C ends)"
  "$exe" --project-root "$project" --shot "$shot" "$@"
  exit $?
fi
exec "$exe" --project-root "$project" "$@"
