#!/usr/bin/env bash
# Loopback throughput of download_file against `curl -o` on the same file,
# served by serve.py from 127.0.0.1. Both write a fresh file on the same
# disk; each is run RUNS times, interleaved, and the median is reported.
# Usage: bench/download/run_bench.sh [SIZE_MB] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$(cd "$here/../.." && pwd)"
build="$src/build/bench-download"
size_mb="${1:-512}"
runs="${2:-7}"

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target download_file_bench >/dev/null
bench="$(find "$build" -name download_file_bench -type f -perm -u+x | head -1)"

work="$(mktemp -d)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

head -c "$((size_mb * 1000000))" /dev/urandom >"$work/payload.bin"
python3 "$here/serve.py" "$work/payload.bin" >"$work/port" &
server_pid=$!
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port="$(head -1 "$work/port")"
url="http://127.0.0.1:$port/payload.bin"
bytes="$(stat -c %s "$work/payload.bin")"

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

ours=(); theirs=()
for _ in $(seq 1 "$runs"); do
  rm -f "$work/ours.bin" "$work/curl.bin"
  t="$(curl -s --noproxy '*' -o "$work/curl.bin" -w '%{time_total}' "$url")"
  theirs+=("$(awk -v b="$bytes" -v t="$t" 'BEGIN {printf "%.1f", b / t / 1e6}')")
  cmp -s "$work/curl.bin" "$work/payload.bin" || { echo "curl copy differs" >&2; exit 1; }
  line="$(no_proxy='*' "$bench" "$url" "$work/ours.bin")"
  ours+=("$(echo "$line" | awk '{print $3}')")
  cmp -s "$work/ours.bin" "$work/payload.bin" || { echo "download_file copy differs" >&2; exit 1; }
done

m_ours="$(printf '%s\n' "${ours[@]}" | median)"
m_curl="$(printf '%s\n' "${theirs[@]}" | median)"
echo "file: $bytes bytes, $runs runs each, median throughput"
echo "download_file: $m_ours MB/s   (runs: ${ours[*]})"
echo "curl -o:       $m_curl MB/s   (runs: ${theirs[*]})"
awk -v a="$m_ours" -v b="$m_curl" 'BEGIN {printf "ratio download_file / curl: %.2f (target >= 0.90)\n", a / b}'
