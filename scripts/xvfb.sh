# Sourced: a private Xvfb display for GUI tests and the demo, so nothing
# depends on the user's own desktop. xvfb_start exports DISPLAY.
xvfb_pid=""
xvfb_start() {
  if ! command -v Xvfb >/dev/null; then
    echo "xvfb: Xvfb not installed" >&2; return 1
  fi
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    local i
    for i in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -e "/tmp/.X11-unix/X$n" ]; then
      export DISPLAY=":$n"
      export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
      echo "xvfb: DISPLAY=$DISPLAY"
      return 0
    fi
  done
  echo "xvfb: could not start a display" >&2
  return 1
}
xvfb_stop() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}
