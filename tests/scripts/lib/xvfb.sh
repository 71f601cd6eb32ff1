# Sourced by the scripts that run the real game: a virtual X server on the
# first free display number of a range.
#   start_xvfb FIRST LAST SIZE LOG   e.g. start_xvfb 91 160 1024x768x24 "$WORK/xvfb.log"
# Sets XVFB_PID and exports DISPLAY; on failure returns 1 with XVFB_ERROR set.
start_xvfb() {
  local first=$1 last=$2 size=$3 log=$4 n number=""
  for n in $first $(seq "$first" "$last"); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then number=$n; break; fi
  done
  [ -n "$number" ] || { XVFB_ERROR="no free display number"; return 1; }
  Xvfb ":$number" -screen 0 "$size" -nolisten tcp >"$log" 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$number"
  for _ in $(seq 100); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    kill -0 "$XVFB_PID" 2>/dev/null || { XVFB_ERROR="Xvfb did not start: $(cat "$log")"; return 1; }
    sleep 0.1
  done
  XVFB_ERROR="Xvfb did not answer"
  return 1
}
