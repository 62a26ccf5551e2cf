#!/usr/bin/env bash
# Runs the tests on a loaded machine, to show that none of them depends on
# the machine's speed. Two ways:
#
#   scripts/stress.sh busy [ROUNDS]   one busy loop per core while the dev
#                                     suite runs ROUNDS times (default 2) with
#                                     ctest's parallelism at twice the cores
#   scripts/stress.sh cores [CPUS]    the whole test command (scripts/test.sh)
#                                     on the CPUs CPUS only (default 0,1) while
#                                     a second copy of the dev suite runs over
#                                     and over on the same CPUs
#
# Exit 0 only when every run passed. Each second-copy round is logged in
# build/stress/; nothing is retried.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
mode=${1:-}
logs="$root/build/stress"
mkdir -p "$logs"

# shellcheck source=xvfb.sh
. scripts/xvfb.sh

load_pids=()
stop_load() {
  local p
  for p in "${load_pids[@]}"; do kill -- "-$p" 2>/dev/null || kill "$p" 2>/dev/null || true; done
  for p in "${load_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  load_pids=()
  xvfb_stop
}
trap stop_load EXIT

build_dev() {
  cmake --preset dev > "$logs/configure.log" 2>&1 || { cat "$logs/configure.log"; return 1; }
  cmake --build --preset dev -j "$1"
}

case "$mode" in
  busy)
    rounds=${2:-2}
    cores=$(nproc)
    bash scripts/bootstrap.sh || exit 1
    build_dev "$cores" || exit 1
    xvfb_start || exit 1
    for _ in $(seq "$cores"); do
      setsid bash -c 'while :; do :; done' &
      load_pids+=("$!")
    done
    failed=0
    for r in $(seq "$rounds"); do
      t0=$(date +%s)
      echo "== stress: dev suite, round $r of $rounds, $cores busy loops, ctest -j $((2 * cores))"
      if ctest --preset dev -j "$((2 * cores))" --timeout 300; then
        echo "== stress: round $r passed in $(( $(date +%s) - t0 )) s"
      else
        echo "== stress: round $r FAILED after $(( $(date +%s) - t0 )) s"
        failed=1
      fi
    done
    exit "$failed"
    ;;
  cores)
    cpus=${2:-0,1}
    command -v taskset > /dev/null || { echo "stress: taskset missing (package util-linux)" >&2; exit 1; }
    n=$(taskset -c "$cpus" nproc)
    bash scripts/bootstrap.sh || exit 1
    # The second copy runs from the same dev tree, so it is built first; the
    # test command then finds it up to date.
    build_dev "$n" || exit 1
    xvfb_start || exit 1
    setsid taskset -c "$cpus" bash -c '
      round=0
      while :; do
        round=$((round + 1))
        if ctest --preset dev -j "$1" --timeout 300 > "$2/second-copy-$round.log" 2>&1; then
          echo "round $round passed" >> "$2/second-copy.txt"
        else
          echo "round $round FAILED (see second-copy-$round.log)" >> "$2/second-copy.txt"
        fi
      done' _ "$n" "$logs" &
    load_pids+=("$!")
    rm -f "$logs/second-copy.txt"
    t0=$(date +%s)
    echo "== stress: scripts/test.sh on CPUs $cpus ($n cores), a second dev suite beside it"
    taskset -c "$cpus" bash scripts/test.sh
    rc=$?
    secs=$(( $(date +%s) - t0 ))
    stop_load
    echo "== stress: test command exit $rc after $secs s on $n cores"
    echo "== stress: second copy of the dev suite:"
    cat "$logs/second-copy.txt" 2>/dev/null || echo "  (no round finished)"
    # The round cut short at the end counts for nothing either way.
    if [ "$rc" -ne 0 ] || grep -q FAILED "$logs/second-copy.txt" 2>/dev/null; then exit 1; fi
    exit 0
    ;;
  *)
    sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
