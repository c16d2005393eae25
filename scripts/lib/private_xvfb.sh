# Sourced by the scripts and test wrappers that need a display of their own.
#
#   private_xvfb_start WORK   starts Xvfb on a display it picks itself and
#                             points DISPLAY, XDG_RUNTIME_DIR (WORK/runtime,
#                             0700) and SDL's video driver at it; sets
#                             private_xvfb_pid. Returns 1 when Xvfb failed.
#   private_xvfb_stop         stops it again (safe to call twice).
#
# -displayfd lets Xvfb pick a free display number itself, so runs side by
# side never race for one. -noreset keeps the server up when its last client
# leaves: a program that closes its display and opens it again would
# otherwise meet a server in the middle of a reset.
private_xvfb_pid=""

private_xvfb_start() {
  local work=$1
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  private_xvfb_pid=$!
  exec 3>&-
  local _
  for _ in $(seq 1 200); do
    [ -s "$work/display" ] && break
    if ! kill -0 "$private_xvfb_pid" 2>/dev/null; then
      echo "Xvfb failed to start:" >&2
      cat "$work/xvfb.log" >&2
      private_xvfb_pid=""
      return 1
    fi
    sleep 0.05
  done
  local display
  display=$(tr -d '[:space:]' <"$work/display")
  if [ -z "$display" ]; then
    echo "Xvfb gave no display" >&2
    private_xvfb_stop
    return 1
  fi
  export DISPLAY=":$display"
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  export SDL_VIDEODRIVER=x11
}

private_xvfb_stop() {
  if [ -n "$private_xvfb_pid" ]; then
    kill "$private_xvfb_pid" 2>/dev/null
    wait "$private_xvfb_pid" 2>/dev/null || true
    private_xvfb_pid=""
  fi
}
