#!/usr/bin/env bash
# Runs one Windows test program under Wine for ctest:
#   wine_test.sh WINE PROGRAM [ARGS...]
# Every Wine process keeps the Unix standard error of the process that
# started it, whatever handles it was given, and so does a helper Wine starts
# on its own (the headless console of a console child). One that outlives the
# test, such as the console of a child killed while it was starting, would
# hold ctest's pipe open, and ctest would wait for it until its timeout.
# Standard error therefore goes to a file, which is copied to ctest's once the
# program ended; the other descriptors ctest leaves open are not passed on.
set -u
err=$(mktemp "${TMPDIR:-/tmp}/kvr-wine-test.XXXXXX") || exit 125
for fd in /proc/$$/fd/*; do
  n=${fd##*/}
  # 255 is the shell's own hold on this script.
  [ "$n" -gt 2 ] 2>/dev/null && [ "$n" != 255 ] && eval "exec $n>&-"
done
"$@" 2> "$err"
status=$?
cat "$err" >&2
rm -f "$err"
exit "$status"
