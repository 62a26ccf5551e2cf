#!/usr/bin/env bash
# Texture pack import against the tools a user would compare it with, each a
# whole process timed the same way by bench/pairs.py, in turns, into an empty
# folder; every run's tree is checked against the digests of the pack:
#   deflated  20,000 deflated images (~800 MB)   import vs bsdtar -xf
#   folder    the same images as a folder         import vs cp -r
#   large     four deflated 250 MB images         import vs bsdtar -xf
#   zip64     a 5.4 GB archive (ZIP64)            import vs bsdtar -xf
#             (skipped with a message while the import refuses it)
# The archives are written once into $KVR_BENCH_DATA (default /tmp/kvr-bench,
# shared with bench/zip/run_bench.sh; up to 12 GB with the zip64 case) and kept.
# Usage: bench/texture/run.sh [RUNS [CPUS [CASES...]]]   e.g. 5 0,1 deflated folder
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build/bench-texture}
runs=${1:-5}
cpus=${2:-}
shift $(( $# < 2 ? $# : 2 ))
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(deflated folder large zip64)
work=${KVR_BENCH_DATA:-/tmp/kvr-bench}
serial=SLES-04417

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target texture_import_bench >/dev/null
bench=$build/bench/texture_import_bench

mkdir -p "$work"
pack() { # KIND: the archive's path, written on first use
  local a="$work/pack-$1.zip"
  [ -f "$a" ] && [ -f "$a.sha256" ] || python3 "$here/make_pack.py" "$1" "$a" >&2
  echo "$a"
}

# compare NAME SOURCE TOOL-COMMAND TOOL-TREE: one comparison; TOOL-TREE is
# the replacements folder the tool leaves in $work/out.
compare() {
  local name=$1 source=$2 tool=$3 tool_tree=$4 manifest=$5
  python3 "$root/bench/pairs.py" --runs "$runs" ${cpus:+--cpus "$cpus"} --title "$name" \
    --before "rm -rf '$work/out' && mkdir -p '$work/out' && sync" \
    --a import "'$bench' import '$source' '$work/out/game/'" \
    --check-a "'$here/check_tree.sh' '$work/out/game/mods/texture-packs/$serial/replacements' '$manifest'" \
    --b "${tool%% *}" "$tool" \
    --check-b "'$here/check_tree.sh' '$tool_tree' '$manifest'" || [ $? = 1 ]
}

for c in "${cases[@]}"; do
  case $c in
    deflated|large)
      a=$(pack "$c")
      compare "import of $(basename "$a") ($(du -m "$a" | cut -f1) MB)" "$a" "bsdtar -xf '$a' -C '$work/out'" \
        "$work/out/Pack/replacements" "$a.sha256" ;;
    folder)
      a=$(pack deflated)
      if [ ! -d "$work/folder/Pack" ]; then
        rm -rf "$work/folder" && mkdir -p "$work/folder" && bsdtar -xf "$a" -C "$work/folder"
      fi
      compare "import of the folder of $(basename "$a")" "$work/folder/Pack" "cp -r '$work/folder/Pack' '$work/out/'" \
        "$work/out/Pack/replacements" "$a.sha256" ;;
    zip64)
      a=$(pack zip64)
      rm -rf "$work/out" && mkdir -p "$work/out"
      if ! why=$("$bench" import "$a" "$work/out/game/" 2>&1); then
        echo "import of $(basename "$a"): skipped, the import refuses it: $why"
        rm -rf "$work/out"
        continue
      fi
      compare "import of $(basename "$a") ($(du -m "$a" | cut -f1) MB)" "$a" "bsdtar -xf '$a' -C '$work/out'" \
        "$work/out/Pack/replacements" "$a.sha256" ;;
    *) echo "unknown case $c" >&2; exit 2 ;;
  esac
done
rm -rf "$work/out"
