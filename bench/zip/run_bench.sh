#!/usr/bin/env bash
# Reads every entry of each benchmark archive with the ZIP reader (zip_list +
# zip_read into memory) against `bsdtar -xOf ARCHIVE >/dev/null`, both whole
# single-threaded processes timed the same way by bench/pairs.py, in turns,
# page cache warm. The archives (bench/texture/make_pack.py):
#   many   20,000 entries, ~800 MB, half stored, half deflated
#   large  four deflated entries of 250 MB
#   zip64  5.4 GB of 256 MB stored entries, in ZIP64 records (skipped with a
#          message while the reader refuses it)
# Before the timed runs the reader's bytes of every entry are compared with
# the archive's digests once; every timed run then must report the right
# entry count and byte total, and bsdtar must succeed (it checks each CRC).
# Usage: bench/zip/run_bench.sh [RUNS [CASES...]]   goal: at most 1.0x bsdtar
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build/bench-zip}"
data="${KVR_BENCH_DATA:-/tmp/kvr-bench}"
runs=${1:-7}
shift $(( $# < 1 ? $# : 1 ))
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(many large zip64)
mkdir -p "$data"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target zip_extract_bench >/dev/null
bench="$build/bench/zip_extract_bench"

for c in "${cases[@]}"; do
  archive="$data/pack-$c.zip"
  [ -f "$archive" ] && [ -f "$archive.sha256" ] || python3 "$root/bench/texture/make_pack.py" "$c" "$archive"
  if ! why=$("$bench" "$archive" 2>&1 >/dev/null); then
    echo "read-all of $(basename "$archive"): skipped, the reader refuses it: $why"
    continue
  fi
  if ! "$bench" "$archive" --digests | cmp -s - "$archive.sha256"; then
    echo "read-all of $(basename "$archive"): the bytes read differ from the archive's digests" >&2
    exit 1
  fi
  expect="$(wc -l <"$archive.sha256") entries, $(python3 -c "
import sys, zipfile
print(sum(i.file_size for i in zipfile.ZipFile(sys.argv[1]).infolist() if not i.is_dir()))" "$archive") bytes"
  cat "$archive" >/dev/null
  python3 "$root/bench/pairs.py" --runs "$runs" --cpus 0 --stdout "$data/out.txt" \
    --title "read-all of $(basename "$archive") ($(du -m "$archive" | cut -f1) MB), one core" \
    --a zip_read "'$bench' '$archive'" \
    --check-a "grep -q '^$expect in' '$data/out.txt'" \
    --b "bsdtar -xOf" "bsdtar -xOf '$archive'" \
    --limit 1.0 || [ $? = 1 ]
done
rm -f "$data/out.txt"
