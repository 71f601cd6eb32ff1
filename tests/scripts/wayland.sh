#!/usr/bin/env bash
# Native Wayland without a GPU: the game on weston (its X11 back end with
# pixman, inside Xvfb) shows the same front page, pixel for pixel, as on X11;
# and when no window can be made (EGL made unloadable) it says why and ends
# with status 1 instead of waiting unseen.
#   bash wayland.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
BUILD=$(cd "${1:?usage: wayland.sh BUILD_DIR SOURCE_DIR}" && pwd)
SOURCE=$(cd "${2:?usage: wayland.sh BUILD_DIR SOURCE_DIR}" && pwd)
say() { echo "wayland: $*"; }
skip() { say "SKIPPED: $*"; exit 77; }
for tool in Xvfb xdotool weston import convert python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (apt-get install weston xvfb xdotool imagemagick)"
done
[ -x "$BUILD/ravolt" ] || skip "$BUILD/ravolt does not exist"
[ -s "$BUILD/game2.dat" ] || skip "$BUILD/game2.dat is missing (default content not generated)"

WORK=$(mktemp -d /tmp/ravolt-wayland.XXXXXX)
chmod 700 "$WORK"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
failures=0
fail() { say "FAILED: $*"; failures=$((failures + 1)); }

source "$SOURCE/tests/scripts/lib/xvfb.sh"
start_xvfb 371 440 1920x1200x24 "$WORK/xvfb.log" || { say "FAILED: $XVFB_ERROR"; exit 1; }
PIDS+=("$XVFB_PID")
X11_DISPLAY=$DISPLAY
# The game on X11 first: the front page as the X11 path shows it.
(cd "$WORK" && exec env XDG_CONFIG_HOME="$WORK/config" SDL_AUDIODRIVER=dummy "$BUILD/ravolt" --scale=1) \
  >"$WORK/x11.log" 2>&1 &
GAME=$!
PIDS+=("$GAME")
WID=$(timeout 20 xdotool search --sync --onlyvisible --pid "$GAME" 2>/dev/null | head -1)
[ -n "$WID" ] || { say "FAILED: no X11 window: $(head -c 300 "$WORK/x11.log")"; exit 1; }
sleep 8
import -window "$WID" "$WORK/x11.png"
kill "$GAME"; wait "$GAME" 2>/dev/null

# A compositor on that X server, drawing with pixman: no GPU anywhere.
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston --backend=x11-backend.so --use-pixman --socket=wayland-ravolt --width=1280 --height=1024 \
  >"$WORK/weston.log" 2>&1 &
PIDS+=("$!")
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/wayland-ravolt" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/wayland-ravolt" ] || { say "FAILED: weston did not start: $(tail -3 "$WORK/weston.log")"; exit 1; }
sleep 1
wayland_game() {
  (cd "$WORK" && exec env -u DISPLAY WAYLAND_DISPLAY=wayland-ravolt SDL_VIDEODRIVER=wayland \
     XDG_CONFIG_HOME="$WORK/config" SDL_AUDIODRIVER=dummy "$@" "$BUILD/ravolt" --scale=1)
}
wayland_game env >"$WORK/wayland.log" 2>&1 &
GAME=$!
PIDS+=("$GAME")
sleep 9
if ! kill -0 "$GAME" 2>/dev/null; then
  fail "the game ended on Wayland: $(head -c 300 "$WORK/wayland.log")"
else
  import -window root "$WORK/wayland.png"
  [ -n "${RAVOLT_SHOT:-}" ] && cp "$WORK/wayland.png" "$RAVOLT_SHOT" && say "screenshot: $RAVOLT_SHOT"
  convert "$WORK/x11.png" -depth 8 "rgb:$WORK/x11.rgb"
  convert "$WORK/wayland.png" -depth 8 "rgb:$WORK/wayland.rgb"
  found=$(python3 - "$WORK/x11.rgb" "$WORK/wayland.rgb" <<'PY'
import sys
a = open(sys.argv[1], "rb").read()
b = open(sys.argv[2], "rb").read()
W, H, BW = 640, 480, 1920
at = b.find(a[:W * 3])
while at != -1:
    y, x3 = divmod(at, BW * 3)
    if x3 % 3 == 0 and all(b[(y + r) * BW * 3 + x3:(y + r) * BW * 3 + x3 + W * 3] == a[r * W * 3:(r + 1) * W * 3]
                           for r in range(H)):
        print(f"at {x3 // 3},{y}")
        break
    at = b.find(a[:W * 3], at + 1)
PY
)
  if [ -n "$found" ]; then say "ok: the Wayland window shows the X11 front page pixel for pixel ($found)"
  else fail "the front page on Wayland differs from X11's (or is not shown): $(head -c 300 "$WORK/wayland.log")"; fi
  kill "$GAME"; wait "$GAME" 2>/dev/null
fi

# No window can be made: said, and status 1 at once.
wayland_game env SDL_VIDEO_EGL_DRIVER=/nonexistent/libEGL.so SDL_VIDEO_GL_DRIVER=/nonexistent/libGL.so \
  >"$WORK/nowindow.log" 2>&1 &
GAME=$!
for _ in $(seq 100); do kill -0 "$GAME" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$GAME" 2>/dev/null; then
  fail "without a window the game still runs after 10 s"
else
  wait "$GAME"; status=$?
  if [ $status -ne 1 ] || ! grep -q "no window could be shown" "$WORK/nowindow.log"; then
    fail "without a window: status $status: $(head -c 300 "$WORK/nowindow.log")"
  else
    say "ok: without a window: status 1: $(tr '\n' ' ' <"$WORK/nowindow.log")"
  fi
fi
[ $failures -eq 0 ] && say PASSED
exit $((failures > 0))
