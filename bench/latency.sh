#!/usr/bin/env bash
# Key to picture in a race, measured from outside: the real game in a virtual
# X server (as bench/lean.sh), START clicked, the car at rest; then COUNT
# (default 60) presses of the sky's hot-key "s" through XTest, each timed
# until one row of the window that the key changes is seen changed.
#   bash bench/latency.sh BUILD_DIR [COUNT] [GAME]
# GAME is another build of the game to measure with BUILD_DIR's data.
set -euo pipefail
BUILD=$(cd "${1:?usage: latency.sh BUILD_DIR [COUNT] [GAME]}" && pwd)
COUNT=${2:-60}
GAME=${3:-$BUILD/ravolt}
HERE=$(cd "$(dirname "$0")" && pwd)
HELPER="$HERE/lean_helper.py"
E2E="$HERE/../tests/scripts/e2e_helper.py"
die() { echo "latency: $*" >&2; exit 1; }
for tool in Xvfb xdotool convert python3; do
  command -v "$tool" >/dev/null || die "$tool is not installed"
done
WORK=$(mktemp -d /tmp/ravolt-latency.XXXXXX)
XVFB_PID=""
GAME_PID=""
cleanup() {
  [ -n "$GAME_PID" ] && kill "$GAME_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
source "$HERE/../tests/scripts/lib/xvfb.sh"
start_xvfb "${RAVOLT_LATENCY_DISPLAY:-301}" 370 1280x1024x24 "$WORK/xvfb.log" || die "$XVFB_ERROR"
mkdir -p "$WORK/ref" "$WORK/config"
python3 "$E2E" extract "$BUILD/game2.dat" "$WORK/ref" >/dev/null || die "cannot read game2.dat"
for name in splash front; do
  convert "$WORK/ref/$name.img" -resize '640x480!' -depth 8 "rgb:$WORK/ref/$name.rgb" || die "cannot decode $name"
done
START_NS=$(date +%s%N)
(cd "$WORK" && exec env XDG_CONFIG_HOME="$WORK/config" SDL_AUDIODRIVER=dummy "$GAME" --data "$BUILD") \
  >"$WORK/game.log" 2>&1 &
GAME_PID=$!
python3 "$HELPER" startup "$WORK/ref" "$START_NS" 60 >"$WORK/startup" || die "start-up not seen"
WID=$(awk '$1 == "window:" { print $2 }' "$WORK/startup")
xdotool windowfocus "$WID" 2>/dev/null
sleep 1
xdotool mousemove --window "$WID" 604 140 click 1
sleep 3
kill -0 "$GAME_PID" 2>/dev/null || die "the game ended: $(cat "$WORK/game.log")"
python3 "$HELPER" latency "$WID" s "$COUNT"
