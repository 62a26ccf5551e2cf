# Sourced by the benchmark scripts.

# best CMD...: the best wall time in seconds of three runs of CMD (output discarded).
best() {
  local b="" t0 t1
  for _ in 1 2 3; do
    t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N)
    b=$(python3 -c "t=$t1-$t0; b='$b'; print(t if b=='' else min(t, float(b)))")
  done
  echo "$b"
}
