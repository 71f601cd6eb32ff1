#!/usr/bin/env bash
# Runs cut short and hostile start-ups, on the real game in a virtual X
# server: a race ended by SIGTERM, SIGINT, SIGHUP, Ctrl+Q or the display
# going away keeps its replay (and laps) as Escape does, within a few
# seconds; a FIFO, a folder or a huge file as the gamepad mapping file is
# named and the window still shows at once; a signal during start-up is
# answered; a damaged key file is named and set aside; what a killed write
# left is removed at the next start.
#   bash cut_short.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

BUILD=$(cd "${1:?usage: cut_short.sh BUILD_DIR SOURCE_DIR}" && pwd)
SOURCE=$(cd "${2:?usage: cut_short.sh BUILD_DIR SOURCE_DIR}" && pwd)
GAME="$BUILD/ravolt"
TOOL="$BUILD/ravolt-tool"

echo_() { echo "cut_short: $*"; }
skip() { echo_ "SKIPPED: $*"; exit 77; }
[ -x "$GAME" ] && [ -x "$TOOL" ] || skip "$GAME or $TOOL does not exist"
[ -s "$BUILD/game2.dat" ] || skip "$BUILD/game2.dat is missing (default content not generated)"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps.sh --test installs it)"
done

WORK=$(mktemp -d /tmp/ravolt-cut.XXXXXX)
XVFB_PID=""
GAME_PID=""
cleanup() {
  [ -n "$GAME_PID" ] && kill -9 "$GAME_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
failures=0
fail() { echo_ "FAILED: $*"; failures=$((failures + 1)); }
ok() { echo_ "ok: $*"; }
crashed() { grep -E -q 'Sanitizer|runtime error|Segmentation|Aborted|core dumped|terminate called' "$1"; }

source "$SOURCE/tests/scripts/lib/xvfb.sh"
source "$SOURCE/tests/scripts/lib/game_window.sh"
start_xvfb 231 300 1024x768x24 "$WORK/xvfb.log" || skip "$XVFB_ERROR"

# A profile of its own for each game: $1 names it.
PROFILE=""
LOG=""
WID=""
start_game() {
  PROFILE="$WORK/$1"
  LOG="$WORK/$1.log"
  mkdir -p "$PROFILE/config/ravolt" "$PROFILE/data"
  local t0
  t0=$(date +%s%N)
  (exec env XDG_CONFIG_HOME="$PROFILE/config" XDG_DATA_HOME="$PROFILE/data" SDL_AUDIODRIVER=dummy \
     "$GAME" --data "$BUILD") >"$LOG" 2>&1 &
  GAME_PID=$!
  local shown=0
  await_game_window || shown=1
  SHOWN_MS=$(( ($(date +%s%N) - t0) / 1000000 ))
  return $shown
}
# Into a race: the track prepared, START clicked, the throttle held a while.
race() {
  sleep 6
  for _ in 1 2 3 4 5; do click 604 140; sleep 0.4; done
  xdotool keydown Up
  sleep 2
}

# ---- a race cut short ----------------------------------------------------------
# NAME, how it ends, the status expected.
cut_short() {
  local name=$1 how=$2 want=$3
  if ! start_game "$name"; then fail "$name: no window"; return; fi
  race
  local t0
  t0=$(date +%s%N)
  case $how in
    TERM | INT | HUP) kill -s "$how" "$GAME_PID" ;;
    ctrl-q) xdotool key ctrl+q ;;
    display) kill -9 "$XVFB_PID"; wait "$XVFB_PID" 2>/dev/null; XVFB_PID="" ;;
  esac
  xdotool keyup Up 2>/dev/null
  await_end 8000
  ms=$(( ($(date +%s%N) - t0) / 1000000 ))  # from the moment it was told to end
  local replay="$PROFILE/data/ravolt/replays/track1-last.rvr"
  if [ "$status" -ne "$want" ] || crashed "$LOG"; then
    fail "$name: status $status after $ms ms, expected $want: $(head -c 400 "$LOG")"
  elif [ ! -s "$replay" ]; then
    fail "$name: the run's replay was not kept: $(head -c 400 "$LOG")"
  elif ! "$TOOL" replay "$replay" --data "$BUILD" 2>&1 | grep -q 'verified: yes'; then
    fail "$name: the kept replay does not verify: $("$TOOL" replay "$replay" --data "$BUILD" 2>&1 | tail -2)"
  else
    ok "$name: status $status after $ms ms, the run's replay kept and verified"
  fi
}
cut_short "SIGTERM in a race" TERM 0
cut_short "SIGINT in a race" INT 0
cut_short "SIGHUP in a race" HUP 0
cut_short "Ctrl+Q in a race" ctrl-q 0

# ---- the gamepad mapping file --------------------------------------------------
mapping() {
  local name=$1 said=$2
  shift 2
  if ! start_game "$name"; then fail "$name: no window within 20 s"; return; fi
  kill -TERM "$GAME_PID"
  await_end 5000
  if [ "$status" -ne 0 ] || crashed "$LOG"; then
    fail "$name: status $status: $(head -c 400 "$LOG")"
  elif ! grep -F -q "$said" "$LOG"; then
    fail "$name: not named ('$said'): $(head -c 400 "$LOG")"
  else
    ok "$name: window shown after $SHOWN_MS ms; said: $(grep -F "$said" "$LOG" | head -1)"
  fi
}
prepare_mapping() {
  mkdir -p "$WORK/$1/config/ravolt"
  MAP="$WORK/$1/config/ravolt/gamecontrollerdb.txt"
}
prepare_mapping fifo-map; mkfifo "$MAP"
mapping fifo-map "gamecontrollerdb.txt: is a FIFO"
prepare_mapping dir-map; mkdir "$MAP"
mapping dir-map "gamecontrollerdb.txt: is a directory"
prepare_mapping huge-map
python3 -c "
import sys
for i in range(100000):
    print('03000000%08x0000%016x,Pad %d,a:b0,b:b1,x:b2,y:b3,platform:Linux,' % (i, i, i))
" >"$MAP"
mapping huge-map "more than the 1048576 a mapping file may hold"
prepare_mapping many-map
python3 -c "
for i in range(15000):
    print('03000000%08x0000%012x,P%d,a:b0,platform:Linux,' % (i, i, i))
" >"$MAP"
mapping many-map "more than the 4000 pads a mapping file may give"
# The most pads a file may give, every line a pad of its own: read and
# handed over without holding the window back long.
prepare_mapping full-map
python3 -c "
import sys
for i in range(4000):
    print('03000000%08x0000%012x,Pad %d,a:b0,b:b1,platform:Linux,' % (i, i, i))
" >"$MAP"
if start_game full-map; then
  kill -TERM "$GAME_PID"; await_end 5000
  if [ "$status" -ne 0 ] || crashed "$LOG"; then fail "full-map: status $status: $(head -c 300 "$LOG")"
  else ok "a mapping file of $(wc -l <"$MAP") pads ($(stat -c %s "$MAP") bytes): window shown after $SHOWN_MS ms"; fi
else
  fail "full-map: no window within 20 s"
fi

# ---- start-up ------------------------------------------------------------------
# A signal in the first moments, before the window shows: answered at once.
mkdir -p "$WORK/early/config" "$WORK/early/data"
(exec env XDG_CONFIG_HOME="$WORK/early/config" XDG_DATA_HOME="$WORK/early/data" SDL_AUDIODRIVER=dummy \
   "$GAME" --data "$BUILD") >"$WORK/early.log" 2>&1 &
GAME_PID=$!
sleep 0.05
kill -TERM "$GAME_PID"
await_end 3000
if [ "$status" -ne 0 ] || crashed "$WORK/early.log"; then
  fail "SIGTERM during start-up: status $status after $ms ms: $(head -c 300 "$WORK/early.log")"
else
  ok "SIGTERM during start-up: status 0 after $ms ms"
fi

# A damaged key file (42 zero bytes), and what killed writes left.
prepare_mapping damaged
head -c 42 /dev/zero >"$WORK/damaged/config/ravolt/ravolt.conf"
mkdir -p "$WORK/damaged/data/ravolt/replays"
for left in config/ravolt/.ravolt.conf.AbCd12 data/ravolt/.records.Zz9Yy8 data/ravolt/replays/.track1-last.rvr.q1W2e3; do
  echo half >"$WORK/damaged/$left"
  touch -d '1 minute ago' "$WORK/damaged/$left"
done
echo mine >"$WORK/damaged/data/ravolt/.records.notours"
if start_game damaged; then
  kill -TERM "$GAME_PID"
  await_end 5000
  litter=$(find "$WORK/damaged" -name '.*.??????')
  if ! grep -F -q "ravolt.conf: action Quality 1 is bound to no key; set aside as" "$LOG"; then
    fail "damaged key file: not named: $(head -c 400 "$LOG")"
  elif [ ! -f "$WORK/damaged/config/ravolt/ravolt.conf.bad" ]; then
    fail "damaged key file: not set aside"
  else
    ok "damaged key file: $(grep -F ravolt.conf "$LOG" | head -1)"
  fi
  if [ -n "$litter" ]; then
    fail "temporaries of killed writes left: $litter"
  elif [ ! -f "$WORK/damaged/data/ravolt/.records.notours" ]; then
    fail "a file that is not ours was removed"
  else
    ok "temporaries of killed writes removed, nothing else"
  fi
else
  fail "damaged key file: no window"
fi

# The last: the display goes away in a race, taking the X server with it.
cut_short "display lost in a race" display 1

echo_ "$failures failed"
[ $failures -eq 0 ] && echo_ PASSED
exit $((failures > 0))
