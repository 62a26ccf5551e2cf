#!/usr/bin/env bash
# Builds settings_bench in release mode and runs every case once, each in its
# own process so that the peak memory figure belongs to that case.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build/bench-presets}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target settings_bench >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for c in collect apply match apply_preset parse_presets many_tables; do
  rm -rf "$work"/*
  "$build/bench/settings_bench" "$c" "$work"
done
# A preset with many settings, applied on the frame thread: must grow linearly.
for n in 10000 40000 100000; do
  "$build/bench/settings_bench" apply_many "$work" "$n"
done
# Memory of each parse on 100 MB of blank lines (the peak is read per process).
for op in collect apply match apply_preset parse_presets; do
  rm -rf "$work"/*
  "$build/bench/settings_bench" blank_lines "$work" "$op"
done
