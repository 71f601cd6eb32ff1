#!/usr/bin/env bash
# End to end, the real game in a virtual X server: a run started, driven and
# ended with Escape is kept as the track's last replay, which the tool
# verifies; `ravolt --replay` then plays it back in the window through the
# race to its report card, Escape closes it, and no record is written.
#   bash e2e_replay.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

BUILD=$(cd "${1:?usage: e2e_replay.sh BUILD_DIR SOURCE_DIR}" && pwd)
SOURCE=$(cd "${2:?usage: e2e_replay.sh BUILD_DIR SOURCE_DIR}" && pwd)
HELPER="$SOURCE/tests/scripts/e2e_helper.py"

skip() { echo "e2e_replay: SKIPPED: $*"; exit 77; }
for tool in Xvfb xdotool import convert python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps.sh --test installs it)"
done
[ -x "$BUILD/ravolt" ] || skip "$BUILD/ravolt does not exist"
[ -s "$BUILD/game2.dat" ] || skip "$BUILD/game2.dat is missing or empty (default content not generated)"

WORK=$(mktemp -d /tmp/ravolt-e2e-replay.XXXXXX)
SHOTS="$WORK/shots"
mkdir -p "$SHOTS" "$WORK/ref" "$WORK/config" "$WORK/data"
XVFB_PID="" GAME_PID="" SHOT_NO=0
cleanup() {
  if [ -n "${RAVOLT_E2E_KEEP:-}" ]; then
    mkdir -p "$RAVOLT_E2E_KEEP" && cp "$SHOTS"/*.png "$RAVOLT_E2E_KEEP/" 2>/dev/null
  fi
  [ -n "$GAME_PID" ] && kill "$GAME_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "e2e_replay: FAILED: $*"
  local keep="$BUILD/e2e-replay-failure"
  rm -rf "$keep" && mkdir -p "$keep"
  for f in "$SHOTS"/*.png; do [ -e "$f" ] && cp "$f" "$keep/"; done
  [ -f "$WORK/game.log" ] && cp "$WORK/game.log" "$keep/"
  echo "e2e_replay: screenshots and the game's output are in $keep"
  exit 1
}
step() { echo "e2e_replay: $*"; }

source "$SOURCE/tests/scripts/lib/xvfb.sh"
start_xvfb 161 230 1024x768x24 "$WORK/xvfb.log" || fail "$XVFB_ERROR"

python3 "$HELPER" extract "$BUILD/game2.dat" "$WORK/ref" >/dev/null || fail "cannot read game2.dat"
for name in splash car front; do
  convert "$WORK/ref/$name.img" -resize '640x480!' -depth 8 "rgb:$WORK/ref/$name.rgb" || fail "cannot decode $name"
done
REF="$WORK/ref"

WID="" WX=0 WY=0 WW=640 WH=480
start_game() {
  (cd "$WORK" && exec env XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" SDL_AUDIODRIVER=dummy \
     "$BUILD/ravolt" "$@") >>"$WORK/game.log" 2>&1 &
  GAME_PID=$!
  WID=$(timeout 20 xdotool search --sync --onlyvisible --name '^qzw$' 2>/dev/null | head -1)
  [ -n "$WID" ] || fail "no window named qzw appeared within 20 s: $(cat "$WORK/game.log")"
  xdotool windowactivate --sync "$WID" >/dev/null 2>&1 || true
  xdotool windowraise "$WID" >/dev/null 2>&1
  timeout 5 xdotool windowfocus --sync "$WID" >/dev/null 2>&1 || xdotool windowfocus "$WID"
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
}
wx() { echo $(( $1 * WW / 640 + WW / 1280 )); }
wy() { echo $(( $1 * WH / 480 + WH / 960 )); }
click() { xdotool mousemove --window "$WID" "$(wx "$1")" "$(wy "$2")" click 1; }
shoot() {
  SHOT_NO=$((SHOT_NO + 1))
  local base
  base="$SHOTS/$(printf '%03d' "$SHOT_NO")-$1"
  import -window root -crop "${WW}x${WH}+${WX}+${WY}" +repage "$base.png" 2>/dev/null || fail "screenshot failed"
  convert "$base.png" -resize '640x480!' -depth 8 "rgb:$base.rgb"
  SHOT="$base.rgb"
}
h() { python3 "$HELPER" "$@"; }
ge() { python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) >= float(sys.argv[2]) else 1)" "$1" "$2"; }
LAST=""
wait_for() {
  local what=$1 seconds=$2 check=$3
  local end=$((SECONDS + seconds))
  while :; do
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended while waiting for $what"
    shoot "${what// /-}"
    if $check; then step "ok: $what"; return 0; fi
    [ $SECONDS -ge $end ] && fail "$what did not appear within $seconds s (last check: $LAST)"
    sleep 0.2
  done
}
is_splash() { LAST=$(h match "$SHOT" "$REF/splash.rgb"); ge "$LAST" 0.97; }
is_front() { LAST=$(h match "$SHOT" "$REF/front.rgb"); ge "$LAST" 0.90; }
BAR="290 124 490 134"
REF_BLUE=$(h count "$REF/front.rgb" 0 0 255 $BAR)
ready() { is_front && LAST="$(h count "$SHOT" 0 0 255 $BAR) blue pixels" && [ "${LAST%% *}" -le $((REF_BLUE + 20)) ]; }
is_race() {
  LAST=$(h masked "$SHOT" "$REF/car.rgb")
  ge "$LAST" 0.85 && ! ge "$(h match "$SHOT" "$REF/front.rgb")" 0.9
}
is_report() {
  LAST=$(h match "$SHOT" "$REF/splash.rgb")
  ge "$LAST" 0.80 && ! ge "$LAST" 0.995 && [ "$(h count "$SHOT" 255 0 0 23 362 560 379)" -ge 100 ]
}
wait_exit() {
  local t0=$SECONDS
  while kill -0 "$GAME_PID" 2>/dev/null; do
    [ $((SECONDS - t0)) -gt 5 ] && fail "the game was still running 5 s after $1"
    sleep 0.1
  done
  wait "$GAME_PID"
  local status=$?
  GAME_PID=""
  [ "$status" -eq 0 ] || fail "the game ended with status $status after $1"
}

# ---- a run, kept ------------------------------------------------------------
start_game
wait_for "front page, track ready" 60 ready
click 604 140
wait_for "race view" 10 is_race
xdotool keydown Up; sleep 2; xdotool keydown Left; sleep 0.5; xdotool keyup Left; sleep 1; xdotool keyup Up
xdotool keydown Escape; sleep 0.3; xdotool keyup Escape
wait_for "report card" 10 is_report
h close "$WID" || fail "could not send the close request"
wait_exit "the close request"
LASTRUN="$WORK/data/ravolt/replays/track1-last.rvr"
[ -s "$LASTRUN" ] || fail "no replay at $LASTRUN after the run: $(ls -R "$WORK/data")"
"$BUILD/ravolt-tool" replay "$LASTRUN" --data "$BUILD" >"$WORK/verify" 2>&1 || fail "the kept run: $(cat "$WORK/verify")"
step "ok: the run was kept ($(stat -c %s "$LASTRUN") bytes) and verifies: $(tail -1 "$WORK/verify")"

# ---- played back --------------------------------------------------------------
cp "$LASTRUN" "$WORK/run.rvr"
rm -rf "$WORK/data"
mkdir -p "$WORK/data"
start_game --replay run.rvr
wait_for "the replay's race view" 60 is_race
wait_for "the replay's report card" 30 is_report
xdotool keydown Escape; sleep 0.3; xdotool keyup Escape
wait_exit "Escape on the report card"
[ -z "$(ls -A "$WORK/data")" ] || fail "watching a replay wrote $(ls -R "$WORK/data")"
step "ok: played back to its report card, closed by Escape, nothing written"

# A damaged replay is refused before any window opens.
head -c 100 "$WORK/run.rvr" >"$WORK/cut.rvr"
(cd "$WORK" && XDG_DATA_HOME="$WORK/data" "$BUILD/ravolt" --replay cut.rvr >"$WORK/cut.out" 2>&1)
[ $? -eq 1 ] || fail "a cut replay did not exit with status 1"
grep -q "cut.rvr: " "$WORK/cut.out" || fail "a cut replay: $(cat "$WORK/cut.out")"

# A ghost from a file of a track the data does not have (its track hash
# changed, the checksum made right) is refused before any window opens.
python3 - "$WORK/run.rvr" "$WORK/foreign.rvr" <<'PY'
import struct, sys, zlib
d = bytearray(open(sys.argv[1], 'rb').read())
o = 10
o += 1 + d[o]; o += 2; o += 1 + d[o]
struct.pack_into('<Q', d, o, struct.unpack_from('<Q', d, o)[0] ^ 1)
struct.pack_into('<I', d, len(d) - 4, zlib.crc32(bytes(d[:-4])))
open(sys.argv[2], 'wb').write(bytes(d))
PY
(cd "$WORK" && XDG_DATA_HOME="$WORK/data" "$BUILD/ravolt" --ghost foreign.rvr >"$WORK/foreign.out" 2>&1)
[ $? -eq 1 ] || fail "a ghost from another track did not exit with status 1"
grep -q "foreign.rvr: recorded on Track 1, a track .* does not have" "$WORK/foreign.out" ||
  fail "a ghost from another track: $(cat "$WORK/foreign.out")"
step "ok: a ghost from another track's file is refused"
echo "e2e_replay: PASSED"
