#!/usr/bin/env bash
# The README's test command: installs what is needed, builds, and runs every
# test: the Debug build, the AddressSanitizer + UBSan build, the tests
# labelled tsan under ThreadSanitizer, a one-minute fuzz run and the Windows
# build under Wine. GUI tests run on a private Xvfb display.
#
# A red suite does not stop the others: each one's result and time is printed
# at the end, and the exit code is non-zero when any of them failed.
#
#   KVR_TEST_JOBS=N   parallel build and test jobs (default: all cores)
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
start=$(date +%s)
jobs=${KVR_TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}

step() { printf '\n== %s (%ss)\n' "$*" "$(( $(date +%s) - start ))"; }

summary=()
failed=0
# Runs one suite (a name, then the command) and notes its result and time.
suite() {
  local name=$1 t0 rc
  shift
  t0=$(date +%s)
  step "$name"
  ( set -e; "$@" )
  rc=$?
  local secs=$(( $(date +%s) - t0 ))
  if [ "$rc" -eq 0 ]; then
    summary+=("$(printf '  %-10s passed  %5d s' "$name" "$secs")")
  else
    summary+=("$(printf '  %-10s FAILED  %5d s  (exit %d)' "$name" "$secs" "$rc")")
    failed=1
  fi
}

finish() {
  xvfb_stop
  step "summary"
  printf '%s\n' "${summary[@]}"
  printf '  total %d s\n' "$(( $(date +%s) - start ))"
  if [ "$failed" -eq 0 ]; then echo "all tests passed"; else echo "SOME TESTS FAILED"; fi
}

step "bootstrap"
# Without the dependencies nothing can build: a failure here ends the run.
bash scripts/bootstrap.sh --windows || { echo "bootstrap failed" >&2; exit 1; }

# shellcheck source=xvfb.sh
. scripts/xvfb.sh
xvfb_start || exit 1
trap finish EXIT

preset_suite() { # preset
  step "configure + build ($1)"
  cmake --preset "$1" > "build-$1.configure.log" 2>&1 || { cat "build-$1.configure.log"; return 1; }
  rm -f "build-$1.configure.log"
  cmake --build --preset "$1" -j "$jobs"
  step "tests ($1)"
  ctest --preset "$1" -j "$jobs" --timeout 300
}

suite dev preset_suite dev
suite asan preset_suite asan
suite tsan preset_suite tsan  # ThreadSanitizer: only the tests labelled tsan (threaded code)
[ ! -f scripts/fuzz.sh ] || suite fuzz bash scripts/fuzz.sh 60
[ ! -f scripts/test-windows.sh ] || suite windows bash scripts/test-windows.sh

exit "$failed"
