# Sourced: a private Xvfb display for GUI tests and the demo, so nothing
# depends on the user's own desktop. xvfb_start exports DISPLAY.
#
# Xvfb picks a free display number itself (-displayfd) and writes it once it
# accepts connections: two runs starting at the same moment (a second suite,
# another checkout) can never end up on one server, and nothing guesses how
# long the server needs to come up. The wait only catches a server that hangs.
#
# -noreset: by default the server resets itself whenever its last client
# disconnects, and a client that connects during that reset is dropped
# ("No available video device" from SDL). GUI tests come and go all the time,
# so every one of them would race the one before.
xvfb_pid=""
xvfb_start() {
  if ! command -v Xvfb >/dev/null; then
    echo "xvfb: Xvfb not installed" >&2; return 1
  fi
  local number_file n="" i
  number_file=$(mktemp)
  Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for i in $(seq 1 1200); do
    n=$(head -n 1 "$number_file" 2>/dev/null)
    # The number is complete with its line end.
    [ -n "$n" ] && [ "$(wc -l < "$number_file")" -ge 1 ] && break
    n=""
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$number_file"
  if [ -z "$n" ]; then
    echo "xvfb: could not start a display" >&2
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
    return 1
  fi
  export DISPLAY=":$n"
  export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
  echo "xvfb: DISPLAY=$DISPLAY"
}
xvfb_stop() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}
