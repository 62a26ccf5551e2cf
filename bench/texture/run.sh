#!/bin/bash
# Texture pack import against the tools a user would compare it with:
#   ZIP source:    texture_pack_import  vs  bsdtar -xf into an empty folder  (goal: at most 1.0x)
#   folder source: texture_pack_import  vs  cp -r                            (goal: at most 1.3x)
# and the import's peak memory (goal: twice the largest entry plus 32 MB).
# Usage: bench/texture/run.sh [COUNT [BYTES [ROUNDS]]]   (default 20000 images of 40000 bytes, 3 rounds)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/bench-texture
count=${1:-20000}
bytes=${2:-40000}
rounds=${3:-3}
work=${TEXTURE_BENCH_DIR:-/tmp/texture-bench}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target texture_import_bench >/dev/null
bench=$build/bench/texture_import_bench

mkdir -p "$work"
if [ ! -f "$work/pack.zip" ] || [ ! -f "$work/stored.zip" ] || [ "$(cat "$work/params" 2>/dev/null)" != "$count $bytes" ]; then
  rm -rf "$work/src" "$work/pack.zip" "$work/stored.zip"
  "$bench" gen "$work/src" "$count" "$bytes"
  (cd "$work/src" && zip -qr "$work/pack.zip" Pack && zip -0 -qr "$work/stored.zip" Pack)
  echo "$count $bytes" > "$work/params"
fi

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
fresh() { rm -rf "$work/out"; mkdir -p "$work/out"; sync; }

tar_t=(); cp_t=(); zip_t=(); dir_t=(); star_t=(); szip_t=(); rss=0
for r in $(seq "$rounds"); do
  fresh; t0=$(now); bsdtar -xf "$work/pack.zip" -C "$work/out"; tar_t+=("$(echo "$(now) - $t0" | bc)")
  fresh; t0=$(now); bsdtar -xf "$work/stored.zip" -C "$work/out"; star_t+=("$(echo "$(now) - $t0" | bc)")
  fresh; line=$("$bench" import "$work/stored.zip" "$work/out/game/")
  szip_t+=("$(sed 's/.*seconds=\([0-9.]*\).*/\1/' <<<"$line")")
  fresh; t0=$(now); cp -r "$work/src/Pack" "$work/out/"; cp_t+=("$(echo "$(now) - $t0" | bc)")
  fresh; line=$("$bench" import "$work/pack.zip" "$work/out/game/")
  zip_t+=("$(sed 's/.*seconds=\([0-9.]*\).*/\1/' <<<"$line")"); k=$(sed 's/.*maxrss_kb=\([0-9]*\).*/\1/' <<<"$line")
  [ "$k" -gt "$rss" ] && rss=$k
  fresh; line=$("$bench" import "$work/src/Pack" "$work/out/game/")
  dir_t+=("$(sed 's/.*seconds=\([0-9.]*\).*/\1/' <<<"$line")"); k=$(sed 's/.*maxrss_kb=\([0-9]*\).*/\1/' <<<"$line")
  [ "$k" -gt "$rss" ] && rss=$k
done
rm -rf "$work/out"

tar_m=$(printf '%s\n' "${tar_t[@]}" | median); cp_m=$(printf '%s\n' "${cp_t[@]}" | median)
zip_m=$(printf '%s\n' "${zip_t[@]}" | median); dir_m=$(printf '%s\n' "${dir_t[@]}" | median)
star_m=$(printf '%s\n' "${star_t[@]}" | median); szip_m=$(printf '%s\n' "${szip_t[@]}" | median)
largest=$(find "$work/src" -type f -printf '%s\n' | sort -n | tail -1)
budget_kb=$(( (2 * largest + 32 * 1000 * 1000) / 1024 ))
printf 'images: %s of %s bytes, %s rounds, medians\n' "$count" "$bytes" "$rounds"
printf 'ZIP:    import %6.3f s   bsdtar -xf %6.3f s   ratio %.2f (goal <= 1.00)\n' "$zip_m" "$tar_m" "$(echo "$zip_m / $tar_m" | bc -l)"
printf 'stored: import %6.3f s   bsdtar -xf %6.3f s   ratio %.2f (no deflate: the cost per file)\n' "$szip_m" "$star_m" "$(echo "$szip_m / $star_m" | bc -l)"
printf 'folder: import %6.3f s   cp -r      %6.3f s   ratio %.2f (goal <= 1.30)\n' "$dir_m" "$cp_m" "$(echo "$dir_m / $cp_m" | bc -l)"
printf 'peak memory: %d KiB (budget %d KiB)\n' "$rss" "$budget_kb"
