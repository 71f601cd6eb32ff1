# The game's window in a script check: found, clicked, waited out. Sourced
# by checks that start the game themselves and keep its pid in GAME_PID.

# Waits at most 20 s for the game's window; sets WID and its size WW x WH.
# Status 1 when none shows.
await_game_window() {
  WID=$(timeout 20 xdotool search --sync --onlyvisible --name '^qzw$' 2>/dev/null | head -1)
  [ -n "$WID" ] || return 1
  xdotool windowfocus "$WID" >/dev/null 2>&1
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  WW=$WIDTH WH=$HEIGHT
}

# A click at (X, Y) of the 640 x 480 picture, whatever the window's size.
click() { xdotool mousemove --window "$WID" $(($1 * WW / 640)) $(($2 * WH / 480)) click 1; }

# Waits at most $1 ms for the game to end, then kills it; with a name $2 a
# game still running is a failure ("$2: still running after N s", through
# the check's own fail). Its status is left in $status, the wait in $ms.
await_end() {
  local limit=$1 name=${2:-} t0
  t0=$(date +%s%N)
  while kill -0 "$GAME_PID" 2>/dev/null; do
    if [ $(( ($(date +%s%N) - t0) / 1000000 )) -gt "$limit" ]; then
      [ -n "$name" ] && fail "$name: still running after $((limit / 1000)) s"
      kill -9 "$GAME_PID" 2>/dev/null
      break
    fi
    sleep 0.05
  done
  wait "$GAME_PID"
  status=$?
  GAME_PID=""
  ms=$(( ($(date +%s%N) - t0) / 1000000 ))
}
