#!/usr/bin/env bash
# Lists and extracts every entry of a 20,000-entry archive (~800 MB) with the
# ZIP reader and compares the time with `bsdtar -xOf ARCHIVE >/dev/null`
# (page cache warm, best of three runs each) in a release build. The goal is
# at most 1.2x bsdtar's time.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build/bench-zip"
archive="${KVR_BENCH_DATA:-/tmp/kvr-bench}/pack-20000.zip"
mkdir -p "$(dirname "$archive")"
[ -f "$archive" ] || python3 "$root/bench/zip/make_bench_zip.py" "$archive" 20000
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target zip_extract_bench >/dev/null
cat "$archive" >/dev/null

. "$root/bench/lib.sh"
"$build/bench/zip_extract_bench" "$archive"
ours=$(best "$build/bench/zip_extract_bench" "$archive")
theirs=$(best bsdtar -xOf "$archive")
python3 - "$ours" "$theirs" "$(stat -c %s "$archive")" <<'PY'
import sys
ours, theirs, size = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
print(f"archive: {size/1e6:.0f} MB")
print(f"zip_list + zip_read of every entry: {ours:.3f} s")
print(f"bsdtar -xOf archive >/dev/null:     {theirs:.3f} s")
print(f"time ratio (ours/bsdtar): {ours/theirs:.2f}x (goal <= 1.20x)")
PY
