#!/usr/bin/env bash
# The game's window on a desktop, in a virtual X server of 3840 x 2160: the
# automatic scale (3 there), a scale from options.conf or --scale winning
# over it, and the window's identity (WM_CLASS is the desktop id, which the
# desktop entry's StartupWMClass names, and the window carries the icon).
#   bash desktop_window.sh BUILD_DIR SOURCE_DIR
# RAVOLT_SHOT=FILE keeps a screenshot of the whole screen with the window.
set -uo pipefail
BUILD=$(cd "${1:?usage: desktop_window.sh BUILD_DIR SOURCE_DIR}" && pwd)
SOURCE=$(cd "${2:?usage: desktop_window.sh BUILD_DIR SOURCE_DIR}" && pwd)
ID=io.github.ravolt.Ravolt
say() { echo "desktop_window: $*"; }
skip() { say "SKIPPED: $*"; exit 77; }
for tool in Xvfb xdotool xprop; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps.sh --test installs it)"
done
[ -x "$BUILD/ravolt" ] || skip "$BUILD/ravolt does not exist"
[ -s "$BUILD/game2.dat" ] || skip "$BUILD/game2.dat is missing (default content not generated)"
grep -qx "StartupWMClass=$ID" "$SOURCE/dist/$ID.desktop" || { say "FAILED: the desktop entry's StartupWMClass is not $ID"; exit 1; }

WORK=$(mktemp -d /tmp/ravolt-desktop.XXXXXX)
XVFB_PID=""
GAME_PID=""
cleanup() {
  [ -n "$GAME_PID" ] && kill "$GAME_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
failures=0
fail() { say "FAILED: $*"; failures=$((failures + 1)); }

source "$SOURCE/tests/scripts/lib/xvfb.sh"
start_xvfb 511 580 3840x2160x24 "$WORK/xvfb.log" || { say "FAILED: $XVFB_ERROR"; exit 1; }

# Starts the game with a settings folder and arguments; sets WID, or says why not.
WID=""
start_game() {  # CONFIG ARGS...
  local config=$1
  shift
  WID=""
  (cd "$WORK" && exec env XDG_CONFIG_HOME="$config" SDL_AUDIODRIVER=dummy "$BUILD/ravolt" "$@") \
    >"$WORK/game.log" 2>&1 &
  GAME_PID=$!
  WID=$(timeout 20 xdotool search --sync --onlyvisible --pid "$GAME_PID" 2>/dev/null | head -1)
  [ -n "$WID" ] || { fail "no window within 20 s: $(head -c 300 "$WORK/game.log")"; return 1; }
}
stop_game() {
  kill "$GAME_PID" 2>/dev/null
  wait "$GAME_PID" 2>/dev/null
  GAME_PID=""
}
size_is() {  # WIDTH HEIGHT WHAT
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  if [ "$WIDTH" = "$1" ] && [ "$HEIGHT" = "$2" ]; then say "ok: $3: ${WIDTH}x$HEIGHT"
  else fail "$3: the window is ${WIDTH}x$HEIGHT, not $1x$2"; fi
}

# A first start: options.conf is made with window_scale = auto.
if start_game "$WORK/first"; then
  size_is 1920 1440 "auto on 3840x2160"
  grep -qx "window_scale = auto" "$WORK/first/ravolt/options.conf" || fail "the new options.conf does not say auto"
  class=$(xprop -id "$WID" WM_CLASS)
  case "$class" in
    *"\"$ID\""*) say "ok: $class" ;;
    *) fail "WM_CLASS is not $ID: $class" ;;
  esac
  icon=$(xprop -id "$WID" -notype _NET_WM_ICON 2>/dev/null | head -2)
  case "$icon" in
    *"128 x 128"*) say "ok: the window carries the 128 x 128 icon" ;;
    *) fail "the window has no icon: ${icon:-nothing}" ;;
  esac
  if [ -n "${RAVOLT_SHOT:-}" ] && command -v import >/dev/null; then
    sleep 3
    import -window root "$RAVOLT_SHOT" && say "screenshot: $RAVOLT_SHOT"
  fi
  stop_game
fi

# A number in options.conf wins over auto, and --scale over both.
mkdir -p "$WORK/two/ravolt"
echo "window_scale = 2" >"$WORK/two/ravolt/options.conf"
if start_game "$WORK/two"; then size_is 1280 960 "window_scale = 2"; stop_game; fi
if start_game "$WORK/two" --scale=1; then size_is 640 480 "--scale=1 over window_scale = 2"; stop_game; fi
if start_game "$WORK/first" --scale 4; then size_is 2560 1920 "--scale 4 over auto"; stop_game; fi

[ $failures -eq 0 ] && say PASSED
exit $((failures > 0))
