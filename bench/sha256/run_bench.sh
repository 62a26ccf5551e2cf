#!/usr/bin/env bash
# Compares sha256_file with `openssl dgst -sha256` on the same 1 GiB file,
# both whole processes on one core, timed the same way by bench/pairs.py in
# turns (page cache warm); every run's digest must be the file's. The goal is
# at least 0.9x openssl's throughput (a time ratio of at most 1.11).
# Usage: bench/sha256/run_bench.sh [RUNS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build/bench-zip}"
runs=${1:-7}
data="${KVR_BENCH_DATA:-/tmp/kvr-bench}/sha256-1GiB.bin"
mkdir -p "$(dirname "$data")"
if [ ! -f "$data" ] || [ "$(stat -c %s "$data")" != 1073741824 ]; then
  head -c 1073741824 /dev/urandom >"$data"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target sha256_file_bench >/dev/null
bench="$build/bench/sha256_file_bench"
cat "$data" >/dev/null
want=$(sha256sum "$data" | cut -d' ' -f1)
out="$data.out"
trap 'rm -f "$out"' EXIT
digest_ok="[ \"\$(cut -d' ' -f1 '$out')\" = $want ]"

for e in portable vector cpusha; do "$bench" "$data" $e; done
python3 "$root/bench/pairs.py" --runs "$runs" --cpus 0 --stdout "$out" --title "SHA-256 of 1 GiB, one core" \
  --a sha256_file "'$bench' '$data'" --check-a "$digest_ok" \
  --b "openssl dgst" "openssl dgst -sha256 -r '$data'" --check-b "$digest_ok" \
  --limit 1.11 || [ $? = 1 ]
# For CPUs without SHA instructions: openssl with them masked off (its AVX2
# code) against the vector engine above.
python3 "$root/bench/pairs.py" --runs "$runs" --cpus 0 --stdout "$out" \
  --title "openssl without SHA instructions, for comparison with the vector engine" \
  --a "openssl no-SHA" "env OPENSSL_ia32cap=:~0x20000000 openssl dgst -sha256 -r '$data'" --check-a "$digest_ok" \
  --b "openssl dgst" "openssl dgst -sha256 -r '$data'" --check-b "$digest_ok" || [ $? = 1 ]
