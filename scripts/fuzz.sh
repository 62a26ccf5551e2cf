#!/usr/bin/env bash
# Builds the fuzz targets (one per parser of outside input: ZIP archives,
# setup event lines, settings texts, preset files, the mod state file, texture
# pack names) with clang and runs each in turn. SECONDS (default 60) is the
# time for all of them together, shared out evenly, at least 5 s each; a
# second argument runs one target only. Exit 0 when nothing was found; a
# crash or sanitizer report leaves its input as build/fuzz/findings/<target>/
# crash-* and exits non-zero. KVR_FUZZ_DIR selects another build folder
# (default build/fuzz).
set -euo pipefail
seconds="${1:-60}"
only="${2:-}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KVR_FUZZ_DIR:-$root/build/fuzz}"
targets=(zip_fuzz events_fuzz settings_fuzz presets_fuzz mod_state_fuzz pack_plan_fuzz)
[ -z "$only" ] || targets=("$only")

mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKVR_FUZZ=ON -DKVR_BUILD_TESTS=OFF -DKVR_BUILD_BENCH=OFF >"$build.configure.log" 2>&1 \
  || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target "${targets[@]}"

each=$(( seconds / ${#targets[@]} ))
[ "$each" -ge 5 ] || each=5
python3 "$root/fuzz/make_zip_seeds.py" "$build/seeds/zip_fuzz"
python3 "$root/fuzz/make_text_seeds.py" "$build/seeds"
scratch="$build/scratch"
mkdir -p "$scratch"
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  findings="$build/findings/$t"
  mkdir -p "$corpus" "$findings"
  echo "== $t (${each} s)"
  (cd "$findings" && KVR_FUZZ_SCRATCH="$scratch" "$build/fuzz/$t" -max_total_time="$each" -timeout=20 \
    -rss_limit_mb=2048 -max_len=70000 -print_final_stats=1 "$corpus" "$build/seeds/$t")
done
