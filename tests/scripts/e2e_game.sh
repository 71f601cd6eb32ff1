#!/usr/bin/env bash
# End to end: the real game in a virtual X server, driven only from outside
# (xdotool clicks and keys on its window, the window manager's close
# request) and checked on screenshots against the game's own pictures.
#   bash e2e_game.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

BUILD=$(cd "${1:?usage: e2e_game.sh BUILD_DIR SOURCE_DIR}" && pwd)
SOURCE=$(cd "${2:?usage: e2e_game.sh BUILD_DIR SOURCE_DIR}" && pwd)
HELPER="$SOURCE/tests/scripts/e2e_helper.py"

skip() { echo "e2e_game: SKIPPED: $*"; exit 77; }  # 77: CTest reports it skipped
for tool in Xvfb xdotool import convert identify python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps.sh --test installs it)"
done
[ -x "$BUILD/ravolt" ] || skip "$BUILD/ravolt does not exist"
[ -s "$BUILD/game2.dat" ] || skip "$BUILD/game2.dat is missing or empty (default content not generated)"

WORK=$(mktemp -d /tmp/ravolt-e2e.XXXXXX)
SHOTS="$WORK/shots"
mkdir -p "$SHOTS" "$WORK/ref" "$WORK/config"
# Screenshots go where the desktop's user-dirs.dirs says.
printf 'XDG_PICTURES_DIR="%s/pictures"\n' "$WORK" >"$WORK/config/user-dirs.dirs"
XVFB_PID=""
GAME_PID=""
SHOT_NO=0

cleanup() {
  # RAVOLT_E2E_KEEP=DIR keeps every screenshot of the run there.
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
  echo "e2e_game: FAILED: $*"
  local keep="$BUILD/e2e-failure"
  rm -rf "$keep"
  mkdir -p "$keep"
  for f in "$SHOTS"/*.png; do [ -e "$f" ] && cp "$f" "$keep/"; done
  [ -f "$WORK/game.log" ] && cp "$WORK/game.log" "$keep/"
  echo "e2e_game: screenshots of this run and the game's output are in $keep"
  exit 1
}
step() { echo "e2e_game: $*"; }

# ---- a display -------------------------------------------------------------
source "$SOURCE/tests/scripts/lib/xvfb.sh"
start_xvfb 91 160 1024x768x24 "$WORK/xvfb.log" || fail "$XVFB_ERROR"

# ---- the game's pictures ---------------------------------------------------
QUALIFYING=$(python3 "$HELPER" extract "$BUILD/game2.dat" "$WORK/ref") || fail "cannot read game2.dat"
for name in splash setup car front; do
  convert "$WORK/ref/$name.img" -resize '640x480!' -depth 8 "rgb:$WORK/ref/$name.rgb" ||
    fail "cannot decode the $name picture of game2.dat"
done
REF="$WORK/ref"
step "track 1 qualifies at $((QUALIFYING / 10)).$((QUALIFYING % 10))s"

# ---- driving the window ----------------------------------------------------
WID=""
WX=0 WY=0 WW=640 WH=480

start_game() {
  GAME_PID=""
  (cd "$WORK" && exec env XDG_CONFIG_HOME="$WORK/config" SDL_AUDIODRIVER=dummy \
     "$BUILD/ravolt") >>"$WORK/game.log" 2>&1 &
  GAME_PID=$!
  WID=$(timeout 20 xdotool search --sync --onlyvisible --name '^qzw$' 2>/dev/null | head -1)
  [ -n "$WID" ] || fail "no window named qzw appeared within 20 s"
  xdotool windowactivate --sync "$WID" >/dev/null 2>&1 ||  # needs a window manager
    true
  xdotool windowraise "$WID" >/dev/null 2>&1
  timeout 5 xdotool windowfocus --sync "$WID" >/dev/null 2>&1 || xdotool windowfocus "$WID"
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
  step "window $WID at $WX,$WY size ${WW}x$WH"
}

# Game window coordinates (640 x 480) to the real window's.
wx() { echo $(( $1 * WW / 640 + WW / 1280 )); }
wy() { echo $(( $1 * WH / 480 + WH / 960 )); }

click() {
  xdotool mousemove --window "$WID" "$(wx "$1")" "$(wy "$2")" click 1
}

# Takes a screenshot of the window; sets SHOT to its raw 640 x 480 RGB file.
shoot() {
  SHOT_NO=$((SHOT_NO + 1))
  local base
  base="$SHOTS/$(printf '%03d' "$SHOT_NO")-$1"
  import -window root -crop "${WW}x${WH}+${WX}+${WY}" +repage "$base.png" 2>/dev/null ||
    fail "screenshot failed"
  convert "$base.png" -resize '640x480!' -depth 8 "rgb:$base.rgb"
  SHOT="$base.rgb"
}

h() { python3 "$HELPER" "$@"; }
ge() { python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) >= float(sys.argv[2]) else 1)" "$1" "$2"; }

# Polls screenshots until the check (a shell function given SHOT) passes.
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

LAST=""
is_splash() { LAST=$(h match "$SHOT" "$REF/splash.rgb"); ge "$LAST" 0.97; }
is_front() { LAST=$(h match "$SHOT" "$REF/front.rgb"); ge "$LAST" 0.90; }
is_setup() { LAST=$(h match "$SHOT" "$REF/setup.rgb"); ge "$LAST" 0.90; }
is_race() {
  LAST=$(h masked "$SHOT" "$REF/car.rgb")
  ge "$LAST" 0.85 && ! ge "$(h match "$SHOT" "$REF/front.rgb")" 0.9
}
# The loading bar: blue words in overlay rows 345..355, columns 290..490.
BAR="290 124 490 134"
REF_BLUE=$(h count "$REF/front.rgb" 0 0 255 $BAR)
bar_shown() { LAST="$(h count "$SHOT" 0 0 255 $BAR) blue pixels"; [ "${LAST%% *}" -ge $((REF_BLUE + 300)) ]; }
bar_gone() { is_front && LAST="$(h count "$SHOT" 0 0 255 $BAR) blue pixels" && [ "${LAST%% *}" -le $((REF_BLUE + 20)) ]; }
# The report card: the splash with the red retry prompt at overlay row 100.
is_report() {
  LAST=$(h match "$SHOT" "$REF/splash.rgb")
  ge "$LAST" 0.80 && ! ge "$LAST" 0.995 && [ "$(h count "$SHOT" 255 0 0 23 362 560 379)" -ge 100 ]
}
# The keyboard set-up panel: dark blue over columns 10..262, rows 2..415.
is_keyboard() { LAST="$(h count "$SHOT" 0 0 128 10 64 262 477) panel pixels"; [ "${LAST%% *}" -ge 20000 ]; }
# The Accelerate line (action 14): label row band, key-name field.
LINE14_LABEL="10 334 159 351"
LINE14_KEY="160 334 262 351"
armed() { LAST="$(h count "$SHOT" 0 255 255 $LINE14_LABEL) cyan pixels"; [ "${LAST%% *}" -ge 30 ]; }
not_armed() { LAST="$(h count "$SHOT" 0 255 255 $LINE14_LABEL) cyan pixels"; [ "${LAST%% *}" -eq 0 ] && is_keyboard; }

# ---- first session ---------------------------------------------------------
start_game
wait_for "splash" 20 is_splash
wait_for "front page" 20 is_front
if bar_shown; then
  step "ok: loading bar shown ($LAST)"
else
  step "note: the track was ready before the front page showed; no bar to see ($LAST)"
fi
wait_for "front page without loading bar" 60 bar_gone

click 604 140
wait_for "race view with the car" 10 is_race
BEFORE="$SHOT"
xdotool keydown Up
moved() { LAST=$(h moved "$SHOT" "$BEFORE" "$REF/car.rgb"); ge "$LAST" 0.05; }
wait_for "view moving with the up arrow" 10 moved
xdotool keyup Up

# F12: the shown frame as PNG in the pictures folder, its path on stdout.
xdotool key F12
PNG=""
for _ in $(seq 50); do
  PNG=$(grep -o "^$WORK/pictures/Ravolt/ravolt-[0-9-]*\.png$" "$WORK/game.log" | tail -1)
  [ -n "$PNG" ] && [ -s "$PNG" ] && break
  sleep 0.1
done
[ -n "$PNG" ] && [ -s "$PNG" ] || fail "F12 wrote no screenshot (or did not print its path)"
[ "$(identify -format '%m %wx%h' "$PNG" 2>/dev/null)" = "PNG 640x480" ] ||
  fail "the screenshot $PNG is not a 640 x 480 PNG: $(identify "$PNG" 2>&1)"
convert "$PNG" -depth 8 "rgb:$WORK/f12.rgb"
[ "$(h masked "$WORK/f12.rgb" "$REF/car.rgb")" != "" ] && ge "$(h masked "$WORK/f12.rgb" "$REF/car.rgb")" 0.85 ||
  fail "the screenshot does not show the race with the car"
step "ok: F12 wrote $PNG"

# P pauses while the car moves: the view stands still; P again goes on.
xdotool keydown Up
sleep 1
xdotool key p
sleep 0.5
shoot "paused"
PAUSED="$SHOT"
sleep 1
shoot "still-paused"
STILL=$(h moved "$SHOT" "$PAUSED" "$REF/car.rgb")
ge "$STILL" 0.01 && fail "the view moved while paused ($STILL)"
step "ok: the view stands still while paused ($STILL)"
xdotool key p
BEFORE="$PAUSED"
wait_for "view moving again after the pause" 10 moved
xdotool keyup Up

xdotool keydown Escape; sleep 0.3; xdotool keyup Escape
wait_for "report card" 10 is_report
click 320 240
wait_for "front page after the report card" 10 is_front

click 604 85
wait_for "car set-up screen" 10 is_setup
GRAPH="277 379 526 459"
SETUP_BEFORE="$SHOT"
for _ in 1 2 3 4; do click 521 116; sleep 0.15; done
graph_changed() {
  is_setup && LAST="$(h differ "$SHOT" "$SETUP_BEFORE" $GRAPH) pixels changed" &&
    [ "${LAST%% *}" -ge 20 ]
}
wait_for "performance graph after gear up" 10 graph_changed
for _ in 1 2 3 4; do click 521 62; sleep 0.15; done
graph_back() { LAST="$(h differ "$SHOT" "$SETUP_BEFORE" $GRAPH) pixels changed"; [ "${LAST%% *}" -le 5 ]; }
wait_for "performance graph back after gear down" 10 graph_back

click 604 140
wait_for "keyboard set-up screen" 10 is_keyboard
KEY_DEFAULT="$SHOT"
click 60 337
wait_for "Accelerate line armed" 10 armed
xdotool keydown w; sleep 0.3; xdotool keyup w
wait_for "Accelerate bound to the new key" 10 not_armed
KEY_BOUND="$SHOT"
[ "$(h differ "$KEY_BOUND" "$KEY_DEFAULT" $LINE14_KEY)" -ge 10 ] ||
  fail "the Accelerate key name did not change on screen"
click 604 85
wait_for "front page after the keyboard set-up" 10 is_front

CONF="$WORK/config/ravolt/ravolt.conf"
[ -f "$CONF" ] || fail "no settings file at $CONF after leaving the keyboard set-up"
[ "$(stat -c %s "$CONF")" -eq 42 ] || fail "the settings file holds $(stat -c %s "$CONF") bytes, not 42"
# w is key code 40: key_states byte 5, bit 0x80; Accelerate is bytes 28 and 29.
[ "$(od -An -tx1 -j28 -N2 "$CONF" | tr -d ' ')" = "0580" ] ||
  fail "Accelerate is stored as $(od -An -tx1 -j28 -N2 "$CONF"), expected 05 80"
step "ok: the settings file holds 42 bytes with Accelerate on w"

close_and_wait() {
  h close "$WID" || fail "could not send the close request"
  local status t0
  t0=$(date +%s.%N)
  while kill -0 "$GAME_PID" 2>/dev/null; do
    if python3 -c "import sys,time; sys.exit(0 if time.time() - float(sys.argv[1]) > 2.0 else 1)" "$t0"; then
      fail "the game was still running 2 s after the close request"
    fi
    sleep 0.05
  done
  wait "$GAME_PID"
  status=$?
  GAME_PID=""
  [ "$status" -eq 0 ] || fail "the game ended with status $status after the close request"
  step "ok: closed with status 0 within 2 s"
}
close_and_wait

# ---- second session: the binding is back -----------------------------------
start_game
wait_for "splash after restart" 20 is_splash
wait_for "front page after restart" 20 is_front
click 604 85
wait_for "car set-up after restart" 10 is_setup
click 604 140
wait_for "keyboard set-up after restart" 10 is_keyboard
[ "$(h differ "$SHOT" "$KEY_BOUND" $LINE14_KEY)" -le 5 ] ||
  fail "after a restart the Accelerate line does not show the new key"
step "ok: the new binding is shown after a restart"
close_and_wait

echo "e2e_game: PASSED"
