# Sourced by the scripts that work a window on a virtual X server of their own.
#
#   source scripts/lib/xvfb.sh
#   xvfb_start 1280x800    # sets DISPLAY and xvfb_pid, or returns 1
#   ...
#   xvfb_stop              # also safe when none was started
#
# Scripts that start a program under test keep its pid in `app_pid` and their files in `work`;
# `trap xvfb_cleanup EXIT` ends the program, stops the server and removes the files.
#
# The server takes a display number well away from those other programs use, and counts as
# started only when its lock file names our Xvfb, so a script never talks to somebody else's
# server that happens to hold the number.
xvfb_pid=""

xvfb_start() {
  local size="$1" display attempt
  for attempt in $(seq 20); do
    display=$((200 + RANDOM % 700))
    [ -e "/tmp/.X$display-lock" ] && continue
    Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      _xvfb_is_ours "$display" && { export DISPLAY=":$display"; return 0; }
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  return 1
}

_xvfb_is_ours() {
  [ "$( { tr -d ' ' <"/tmp/.X$1-lock"; } 2>/dev/null)" = "$xvfb_pid" ] &&
    DISPLAY=":$1" xdotool getmouselocation >/dev/null 2>&1
}

xvfb_stop() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}

xvfb_cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  xvfb_stop
  [ -n "${work:-}" ] && rm -rf "$work"
}
