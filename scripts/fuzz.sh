#!/usr/bin/env bash
# Builds the ZIP reader's fuzz target with clang and runs it for SECONDS
# (default 30). Exit 0 when nothing was found; a crash or sanitizer report
# leaves its input as build/fuzz/findings/crash-* and exits non-zero.
# KVR_FUZZ_DIR selects another build folder (default build/fuzz).
set -euo pipefail
seconds="${1:-30}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KVR_FUZZ_DIR:-$root/build/fuzz}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKVR_FUZZ=ON -DKVR_BUILD_TESTS=OFF -DKVR_BUILD_BENCH=OFF >"$build.configure.log" 2>&1 \
  || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target zip_fuzz

seeds="$build/zip-seeds"
corpus="$build/zip-corpus"
findings="$build/findings"
scratch="$build/scratch"
mkdir -p "$corpus" "$findings" "$scratch"
python3 "$root/fuzz/make_zip_seeds.py" "$seeds"

cd "$findings"
KVR_FUZZ_SCRATCH="$scratch" "$build/fuzz/zip_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
  -max_len=70000 -print_final_stats=1 "$corpus" "$seeds"
