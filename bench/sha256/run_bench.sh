#!/usr/bin/env bash
# Compares sha256_file with `openssl dgst -sha256` on the same 1 GiB file
# (page cache warm, best of three runs each) in a release build. The goal is
# at least 0.9x openssl's throughput.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build/bench-zip"
data="${KVR_BENCH_DATA:-/tmp/kvr-bench}/sha256-1GiB.bin"
mkdir -p "$(dirname "$data")"
if [ ! -f "$data" ] || [ "$(stat -c %s "$data")" != 1073741824 ]; then
  head -c 1073741824 /dev/urandom >"$data"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target sha256_file_bench >/dev/null
cat "$data" >/dev/null

. "$root/bench/lib.sh"
ours=$(best "$build/bench/sha256_file_bench" "$data")
theirs=$(best openssl dgst -sha256 "$data")
d1=$("$build/bench/sha256_file_bench" "$data" | cut -d' ' -f1)
d2=$(openssl dgst -sha256 -r "$data" | cut -d' ' -f1)
[ "$d1" = "$d2" ] || { echo "digests differ: $d1 vs $d2"; exit 1; }
for e in portable vector cpusha; do "$build/bench/sha256_file_bench" "$data" $e; done
# For CPUs without SHA instructions: openssl with them masked off (its AVX2
# code) against the vector engine above.
nosha=$(best env OPENSSL_ia32cap=":~0x20000000" openssl dgst -sha256 "$data")
printf "openssl dgst -sha256 without SHA instructions: %.3f s\n" "$nosha"
python3 - "$ours" "$theirs" <<'PY'
import sys
ours, theirs = float(sys.argv[1]), float(sys.argv[2])
mb = 1073741824 / 1e6
print(f"sha256_file:          {ours:.3f} s  {mb/ours:7.0f} MB/s")
print(f"openssl dgst -sha256: {theirs:.3f} s  {mb/theirs:7.0f} MB/s")
print(f"throughput ratio (ours/openssl): {theirs/ours:.2f}x (goal >= 0.90x)")
PY
