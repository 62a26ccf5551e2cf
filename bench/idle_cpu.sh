#!/usr/bin/env bash
# Idle cost of the home screen: starts the launcher under a private Xvfb on a
# project with one built game, lets it settle, then reads its CPU time over
# 10 s from /proc. Software rendering (llvmpipe), so every frame is paid by
# the CPU. Target: <= 10 % of one core.
#   bench/idle_cpu.sh [path/to/kvr-collection] [seconds]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exe=${1:-$root/build/release/src/kvr-collection}
secs=${2:-10}
[ -x "$exe" ] || { echo "idle_cpu: $exe not built (cmake --preset release && cmake --build --preset release)" >&2; exit 1; }

. "$root/scripts/xvfb.sh"
xvfb_start >/dev/null
work=$(mktemp -d)
cleanup() { [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; xvfb_stop; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/project/tools" "$work/project/play/games/kvr1996"
echo "# marker" > "$work/project/tools/build_all.py"
printf '#!/bin/sh\n' > "$work/project/play/games/kvr1996/Kalvaro"; chmod +x "$work/project/play/games/kvr1996/Kalvaro"

"$exe" --project-root "$work/project" 2>"$work/log" &
pid=$!
sleep 3
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks); sleep "$secs"; t1=$(ticks)
awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$secs" \
  'BEGIN { printf "idle home screen: %.1f %% of one core over %d s (llvmpipe under Xvfb)\n", 100*(b-a)/hz/s, s }'
