#!/usr/bin/env bash
# The README's test command: installs what is needed, builds, and runs every
# test: the Debug build, the AddressSanitizer + UBSan build, a short fuzz run
# and the Windows build under Wine. GUI tests run on a private Xvfb display.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
start=$(date +%s)
jobs=$(nproc 2>/dev/null || echo 2)

step() { printf '\n== %s (%ss)\n' "$*" "$(( $(date +%s) - start ))"; }

step "bootstrap"
bash scripts/bootstrap.sh --windows

# shellcheck source=xvfb.sh
. scripts/xvfb.sh
xvfb_start
trap xvfb_stop EXIT

run_suite() { # preset
  step "configure + build ($1)"
  cmake --preset "$1" > "build-$1.configure.log" 2>&1 || { cat "build-$1.configure.log"; return 1; }
  rm -f "build-$1.configure.log"
  cmake --build --preset "$1" -j "$jobs"
  step "tests ($1)"
  ctest --preset "$1" -j "$jobs" --timeout 300
}

run_suite dev
run_suite asan
run_suite tsan  # ThreadSanitizer: only the tests labelled tsan (threaded code)

if [ -f scripts/fuzz.sh ]; then
  step "fuzz (30 s)"
  bash scripts/fuzz.sh 30
fi

if [ -f scripts/test-windows.sh ]; then
  step "Windows build under Wine"
  bash scripts/test-windows.sh
fi

step "all tests passed"
