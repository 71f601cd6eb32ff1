# Sourced by the scripts that run the real game: a virtual X server on the
# first free display number of a range.
#   start_xvfb FIRST LAST SIZE LOG   e.g. start_xvfb 91 160 1024x768x24 "$WORK/xvfb.log"
# Sets XVFB_PID and exports DISPLAY; on failure returns 1 with XVFB_ERROR set.
# Checks run side by side: two may see the same number free and start a
# server on it, and the one that loses would answer through the other's. So
# a display is ours only when its lock file names our server, still a moment
# later; else the next number is tried.
xvfb_ours() {  # NUMBER
  kill -0 "$XVFB_PID" 2>/dev/null &&
    [ "$( { tr -d ' \n' <"/tmp/.X$1-lock"; } 2>/dev/null)" = "$XVFB_PID" ] &&
    xdotool getdisplaygeometry >/dev/null 2>&1
}
start_xvfb() {
  local first=$1 last=$2 size=$3 log=$4 n
  XVFB_ERROR="no free display number from $first to $last"
  for n in $(seq "$first" "$last"); do
    if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then continue; fi
    Xvfb ":$n" -screen 0 "$size" -nolisten tcp >"$log" 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 100); do
      kill -0 "$XVFB_PID" 2>/dev/null || break
      if xvfb_ours "$n"; then
        sleep 0.3
        xvfb_ours "$n" && return 0
      fi
      sleep 0.1
    done
    if kill -0 "$XVFB_PID" 2>/dev/null; then
      kill "$XVFB_PID" 2>/dev/null
      wait "$XVFB_PID" 2>/dev/null
      XVFB_ERROR="Xvfb did not answer: $(cat "$log")"
    else
      wait "$XVFB_PID" 2>/dev/null
      XVFB_ERROR="Xvfb did not start: $(cat "$log")"
    fi
    XVFB_PID=""
  done
  return 1
}
