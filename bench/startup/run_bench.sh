#!/usr/bin/env bash
# Start-up: the launcher on a project with one built game, from exec to its
# screenshot of the home screen, against startup_empty_gl (an SDL3 window with
# an OpenGL 3.3 context that writes the same screenshot after as many
# frames). Both run in turns on a private Xvfb (llvmpipe), timed from spawn
# until their "Screenshot ... ok" log line; each shot is checked to be a PNG
# of the window's size. Also prints both peak memory figures.
#   bench/startup/run_bench.sh [RUNS] [CPUS]     e.g. 15 0,1
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${BUILD_DIR:-$root/build/bench-startup}
runs=${1:-15}
cpus=${2:-}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target kvr-collection startup_empty_gl >/dev/null

. "$root/scripts/xvfb.sh"
xvfb_start >/dev/null
work=$(mktemp -d)
trap 'xvfb_stop; rm -rf "$work"' EXIT

mkdir -p "$work/project/tools" "$work/project/play/games/kvr1996" "$work/home"
echo "# marker" > "$work/project/tools/build_all.py"
printf '#!/bin/sh\n' > "$work/project/play/games/kvr1996/Kalvaro"
chmod +x "$work/project/play/games/kvr1996/Kalvaro"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"

check='python3 -c "
import struct, sys
d = open(sys.argv[1], \"rb\").read(24)
ok = d[:8] == b\"\\x89PNG\\r\\n\\x1a\\n\" and struct.unpack(\">II\", d[16:24]) == (960, 600)
sys.exit(0 if ok else 1)" "$0"'

python3 "$root/bench/pairs.py" --runs "$runs" ${cpus:+--cpus "$cpus"} --until 'Screenshot .* ok' \
  --title "start-up to the first screenshot (Xvfb, llvmpipe)" \
  --before "rm -f '$work/shot.png'" \
  --a launcher "'$build/src/kvr-collection' --project-root '$work/project' --shot '$work/shot.png'" \
  --check-a "sh -c '$check' '$work/shot.png'" \
  --b empty-gl "'$build/bench/startup_empty_gl' --shot '$work/shot.png'" \
  --check-b "sh -c '$check' '$work/shot.png'" \
  --limit 1.05
