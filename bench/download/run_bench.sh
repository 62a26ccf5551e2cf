#!/usr/bin/env bash
# Loopback throughput of download_file against `curl -o` on the same file,
# served by serve.py from 127.0.0.1. Both are whole processes started and
# timed the same way by bench/pairs.py, in turns; each writes a fresh file on
# the same disk and every copy is compared with the payload.
# Usage: bench/download/run_bench.sh [SIZE_MB] [RUNS] [CPUS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$(cd "$here/../.." && pwd)"
build="${BUILD_DIR:-$src/build/bench-download}"
size_mb="${1:-512}"
runs="${2:-11}"
cpus="${3:-}"

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target download_file_bench >/dev/null
bench="$build/bench/download_file_bench"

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
export no_proxy='*'

python3 "$here/../pairs.py" --runs "$runs" ${cpus:+--cpus "$cpus"} \
  --title "loopback download of $size_mb MB (time ratio; below 1 is faster than curl)" \
  --before "rm -f '$work/out.bin'" \
  --a download_file "'$bench' '$url' '$work/out.bin'" \
  --b "curl -o" "curl -s --noproxy '*' -o '$work/out.bin' '$url'" \
  --check-a "cmp -s '$work/out.bin' '$work/payload.bin'" \
  --check-b "cmp -s '$work/out.bin' '$work/payload.bin'" \
  --limit 1.11
