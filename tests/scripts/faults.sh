#!/usr/bin/env bash
# Faults a player meets, each tried on the real game: no display, no sound
# device, no soundfont, missing or broken sound files, an unwritable or
# corrupt settings file, a damaged game2.dat in every way that matters, and
# the window closed on each screen. The game must either play or stop with
# status 1 and one clear line, never crash or hang.
#   bash faults.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

BUILD=$(cd "${1:?usage: faults.sh BUILD_DIR SOURCE_DIR}" && pwd)
SOURCE=$(cd "${2:?usage: faults.sh BUILD_DIR SOURCE_DIR}" && pwd)
GAME="$BUILD/ravolt"
HELPER="$SOURCE/tests/scripts/e2e_helper.py"

echo_() { echo "faults: $*"; }
[ -x "$GAME" ] || { echo_ "SKIPPED: $GAME does not exist"; exit 77; }
for f in game2.dat music screech.wav; do
  [ -s "$BUILD/$f" ] || { echo_ "SKIPPED: $BUILD/$f is missing (default content not generated)"; exit 77; }
done
command -v python3 >/dev/null || { echo_ "SKIPPED: python3 is not installed"; exit 77; }

WORK=$(mktemp -d /tmp/ravolt-faults.XXXXXX)
XVFB_PID=""
GAME_PID=""
cleanup() {
  [ -n "$GAME_PID" ] && kill "$GAME_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  chmod -R u+rwx "$WORK" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
failures=0
tried=0
fail() { echo_ "FAILED: $*"; failures=$((failures + 1)); }
ok() { echo_ "ok: $*"; }

# A copy of the data folder to damage.
fresh_data() {
  local dir="$WORK/data-$1"
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$BUILD/game2.dat" "$BUILD/music" "$BUILD/screech.wav" "$dir/"
  echo "$dir"
}
CONFIG="$WORK/config"
mkdir -p "$CONFIG"

crashed() {  # a log that shows a crash or a sanitizer report
  grep -E -q 'Sanitizer|runtime error|Segmentation|Aborted|core dumped|terminate called' "$1"
}

# Runs the game headless (SDL's dummy video driver) until its frame loop
# runs ("drawing_thread" exists) and two seconds more, then asks it to quit
# as a terminal does (SIGTERM, which SDL turns into a quit request).
# Status 0 and no crash: it played.
plays() {
  local name=$1
  shift
  tried=$((tried + 1))
  local log="$WORK/$name.log" status pid up=0
  env XDG_CONFIG_HOME="$CONFIG" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$@" \
    "$GAME" --data "${DATA:-$BUILD}" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 300); do
    if grep -q -s drawing_thread /proc/$pid/task/*/comm; then up=1; break; fi
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  [ $up -eq 1 ] && sleep 2
  kill -TERM $pid 2>/dev/null
  for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -9 $pid 2>/dev/null
  wait $pid
  status=$?
  if [ $up -ne 1 ]; then
    fail "$name: the frame loop never started (status $status): $(head -c 600 "$log")"
  elif [ $status -ne 0 ] || crashed "$log"; then
    fail "$name: status $status (expected to play, then quit with 0): $(head -c 600 "$log")"
  else
    ok "$name: played, quit with 0$( [ -s "$log" ] && echo "; said: $(head -1 "$log")")"
  fi
}

# Runs the game expecting it to refuse: status 1 within the time limit, one
# line on stderr naming the problem (checked against a pattern), no crash.
refuses() {
  local name=$1 pattern=$2
  shift 2
  tried=$((tried + 1))
  local log="$WORK/$name.log" status lines
  env XDG_CONFIG_HOME="$CONFIG" SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}" "$@" timeout -k 5 30 "$GAME" --data "${DATA:-$BUILD}" \
    >"$log" 2>&1
  status=$?
  lines=$(grep -c . "$log")
  if [ $status -ne 1 ]; then
    fail "$name: status $status, expected 1: $(head -c 600 "$log")"
  elif crashed "$log"; then
    fail "$name: crashed: $(head -c 600 "$log")"
  elif ! grep -E -q "$pattern" "$log"; then
    fail "$name: message does not match /$pattern/: $(head -c 300 "$log")"
  else
    ok "$name: status 1 ($lines line$([ "$lines" -ne 1 ] && echo s)): $(head -1 "$log")"
  fi
}

# ---- display and sound -------------------------------------------------------
refuses "no display" "[Dd]isplay|video|DISPLAY" env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER
plays "dummy sound driver" env SDL_AUDIODRIVER=dummy
plays "no such sound driver" env SDL_AUDIODRIVER=nosuchdriver
plays "no soundfont" env RAVOLT_SOUNDFONT=/nonexistent/soundfont.sf2

D=$(fresh_data nomusic); rm "$D/music"
DATA=$D plays "music missing"
D=$(fresh_data badmusic); rm "$D/music"; mkdir "$D/music"
DATA=$D plays "music is a folder"
D=$(fresh_data garbagemusic); head -c 5000 /dev/urandom >"$D/music"
DATA=$D plays "music does not decode"
D=$(fresh_data noscreech); rm "$D/screech.wav"
DATA=$D plays "screech.wav missing"
D=$(fresh_data badscreech); printf 'RIFF' >"$D/screech.wav"
DATA=$D plays "screech.wav truncated"
if [ "$(id -u)" -ne 0 ]; then
  D=$(fresh_data unreadable); chmod 000 "$D/music" "$D/screech.wav"
  DATA=$D plays "music and screech.wav unreadable"
fi

# ---- settings ------------------------------------------------------------------
CONF="$CONFIG/ravolt/ravolt.conf"
mkdir -p "$CONFIG/ravolt"
head -c 10 /dev/urandom >"$CONF"
plays "settings file of 10 bytes"
head -c 100 /dev/urandom >"$CONF"
plays "settings file of 100 bytes"
python3 -c "import sys; sys.stdout.buffer.write(bytes([200, 1] * 21))" >"$CONF"
plays "settings file with byte indices above 15"
rm -rf "$CONFIG/ravolt"; mkdir -p "$CONFIG/ravolt/ravolt.conf"
plays "settings path is a folder"
rm -rf "$CONFIG/ravolt"

# ---- game2.dat -------------------------------------------------------------------
# Offsets of every record boundary of the default file, one "offset name" a line.
python3 - "$BUILD/game2.dat" >"$WORK/bounds" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
p = 0
def out(name):
    print(p, name)
sizes = struct.unpack_from("<5i", data, 0)
out("header size words"); p += 20
for i, s in enumerate(sizes):
    out(f"header picture {i}"); p += s
t = 1
while p < len(data):
    out(f"track {t} record"); p += 56
    out(f"track {t} info size")
    n = struct.unpack_from("<i", data, p)[0]; p += 4
    out(f"track {t} info array"); p += n
    out(f"track {t} size words")
    rs = struct.unpack_from("<5i", data, p); p += 20
    for i, s in enumerate(rs):
        out(f"track {t} picture {i}"); p += s
    t += 1
print(p, "end")
EOF
[ -s "$WORK/bounds" ] || fail "cannot walk the default game2.dat"
SIZE=$(stat -c %s "$BUILD/game2.dat")
D="$WORK/data-cut"
mkdir -p "$D"
cp "$BUILD/music" "$BUILD/screech.wav" "$D/"
while read -r offset name; do
  [ "$name" = end ] && continue
  # Cutting where a track record begins leaves a sound file with fewer
  # tracks, except right after the header, which leaves none.
  if [[ "$name" == *" record" ]] && [ "$name" != "track 1 record" ]; then continue; fi
  head -c "$offset" "$BUILD/game2.dat" >"$D/game2.dat"
  DATA=$D refuses "game2.dat cut before $name (at $offset of $SIZE)" "game2.dat"
done <"$WORK/bounds"

# A size word larger than the file: the first track's colour map.
colour=$(awk '$2 == "track" && $3 == 1 && $4 == "size" {print $1}' "$WORK/bounds")
cp "$BUILD/game2.dat" "$D/game2.dat"
printf '\xf0\xff\xff\x7f' | dd of="$D/game2.dat" bs=1 seek=$((colour + 8)) conv=notrunc status=none
DATA=$D refuses "game2.dat with a size word larger than the file" "game2.dat"
# A header size word that is negative.
cp "$BUILD/game2.dat" "$D/game2.dat"
printf '\xff\xff\xff\xff' | dd of="$D/game2.dat" bs=1 seek=4 conv=notrunc status=none
DATA=$D refuses "game2.dat with a negative size word" "game2.dat"
# An info size below 44 bytes.
info=$(awk '$2 == "track" && $3 == 1 && $4 == "info" && $5 == "size" {print $1}' "$WORK/bounds")
cp "$BUILD/game2.dat" "$D/game2.dat"
printf '\x08\x00\x00\x00' | dd of="$D/game2.dat" bs=1 seek="$info" conv=notrunc status=none
DATA=$D refuses "game2.dat with an info size word of 8" "game2.dat"
# A well-formed file whose first info array has only 40 bytes.
python3 - "$BUILD/game2.dat" "$D/game2.dat" <<'EOF2'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
p = 20 + sum(struct.unpack_from("<5i", data, 0)) + 56
n = struct.unpack_from("<i", data, p)[0]
struct.pack_into("<i", data, p, 40)
del data[p + 4 + 40:p + 4 + n]
open(sys.argv[2], "wb").write(data)
EOF2
DATA=$D refuses "game2.dat with an info array of 40 bytes" "game2.dat.*track 1.*info"

# A picture that does not decode: the splash's bytes zeroed, its size kept.
splash=$(awk '$2 == "header" && $3 == "picture" && $4 == 0 {print $1}' "$WORK/bounds")
cp "$BUILD/game2.dat" "$D/game2.dat"
dd if=/dev/zero of="$D/game2.dat" bs=1 seek="$splash" count=64 conv=notrunc status=none
DATA=$D refuses "game2.dat with a splash that does not decode" "game2.dat"

# A picture of the wrong size: the first track's front page replaced by a
# 639 x 480 picture (the size words adjusted).
if command -v convert >/dev/null; then
  convert -size 639x480 xc:red "png:$WORK/small.png"
  python3 - "$BUILD/game2.dat" "$D/game2.dat" "$WORK/small.png" <<'EOF'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
small = open(sys.argv[3], "rb").read()
p = 20 + sum(struct.unpack_from("<5i", data, 0))
p += 56
n = struct.unpack_from("<i", data, p)[0]
p += 4 + n
sizes = list(struct.unpack_from("<5i", data, p))
front = p + 20
old = sizes[0]
sizes[0] = len(small)
struct.pack_into("<5i", data, p, *sizes)
data[front:front + old] = small
open(sys.argv[2], "wb").write(data)
EOF
  DATA=$D refuses "game2.dat with a front page of 639 x 480" "game2.dat.*(639|size)"
else
  echo_ "skipped the wrong-size picture: ImageMagick's convert is not installed"
fi

# No track at all: the header alone.
header_end=$(awk '$2 == "track" && $3 == 1 && $4 == "record" {print $1}' "$WORK/bounds")
head -c "$header_end" "$BUILD/game2.dat" >"$D/game2.dat"
DATA=$D refuses "game2.dat without a track" "game2.dat.*track|no track"
# No game2.dat in the folder named.
rm "$D/game2.dat"
DATA=$D refuses "no game2.dat" "game2.dat"
# An empty one.
: >"$D/game2.dat"
DATA=$D refuses "empty game2.dat" "game2.dat"

# ---- the window closed on each screen (Xvfb) ---------------------------------------
xtools=1
for tool in Xvfb xdotool; do command -v "$tool" >/dev/null || xtools=0; done
if [ $xtools -eq 0 ]; then
  echo_ "skipped the window-close checks: Xvfb and xdotool are needed (scripts/deps.sh --test)"
else
  source "$SOURCE/tests/scripts/lib/xvfb.sh"
  source "$SOURCE/tests/scripts/lib/game_window.sh"
  start_xvfb 581 650 1024x768x24 "$WORK/xvfb.log" || fail "$XVFB_ERROR"
  DISPLAY_NO=${DISPLAY#:}

  WID=""
  start_game() {
    (exec env XDG_CONFIG_HOME="${1:-$CONFIG}" SDL_AUDIODRIVER=dummy "$GAME" --data "$BUILD") \
      >"$WORK/x-game.log" 2>&1 &
    GAME_PID=$!
    await_game_window
  }
  # The close request a window manager sends; the game must end with 0 within 2 s.
  close_within_2s() {
    local name=$1
    tried=$((tried + 1))
    if [ -f "$HELPER" ]; then python3 "$HELPER" close "$WID"; else xdotool windowclose "$WID"; fi
    await_end 2000 "window closed $name"
    if [ $status -ne 0 ] || crashed "$WORK/x-game.log"; then
      fail "window closed $name: status $status: $(head -c 400 "$WORK/x-game.log")"
    else
      ok "window closed $name: status 0 after $ms ms"
    fi
  }

  if start_game; then close_within_2s "at once, while the first track loads"; else fail "no window"; fi
  if start_game; then sleep 1.5; close_within_2s "during the splash"; else fail "no window"; fi
  if start_game; then
    sleep 6
    for _ in 1 2 3 4 5; do click 604 140; sleep 0.5; done  # start, once the track is ready
    xdotool keydown Up; sleep 1
    close_within_2s "in the race"
    xdotool keyup Up
  else fail "no window"; fi
  if start_game; then
    sleep 6
    for _ in 1 2 3 4 5; do click 604 140; sleep 0.5; done
    xdotool keydown Escape; sleep 0.3; xdotool keyup Escape; sleep 0.5
    close_within_2s "on the report card"
  else fail "no window"; fi

  # An unwritable settings folder: the keyboard set-up screen is left twice,
  # one warning in all, and the game goes on.
  BLOCK="$WORK/not-a-folder"
  : >"$BLOCK"
  if start_game "$BLOCK/config"; then
    sleep 5
    for _ in 1 2; do
      click 604 85; sleep 0.6    # car set-up
      click 604 140; sleep 0.6   # keyboard set-up
      click 604 85; sleep 0.6    # back: the bindings are written
    done
    tried=$((tried + 1))
    warnings=$(grep -c -i 'settings\|ravolt.conf' "$WORK/x-game.log")
    if ! kill -0 "$GAME_PID" 2>/dev/null; then
      fail "unwritable settings folder: the game ended: $(head -c 400 "$WORK/x-game.log")"
    elif [ "$warnings" -ne 1 ]; then
      fail "unwritable settings folder: $warnings warnings, expected 1: $(head -c 400 "$WORK/x-game.log")"
    else
      ok "unwritable settings folder: one warning: $(grep -i 'settings\|ravolt.conf' "$WORK/x-game.log")"
    fi
    close_within_2s "after the settings could not be written"
  else fail "no window"; fi

  # The display goes away in a race (the X server ends under the game): it
  # must stop with status 1 and say why, within 5 s, without a crash or a
  # hang. The last check here: it takes the X server with it.
  if start_game; then
    sleep 6
    for _ in 1 2 3 4 5; do click 604 140; sleep 0.5; done
    xdotool keydown Up; sleep 1
    tried=$((tried + 1))
    kill -TERM "$XVFB_PID"  # Xvfb removes its lock file as it ends
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
    [ ! -e "/tmp/.X$DISPLAY_NO-lock" ] || fail "Xvfb left /tmp/.X$DISPLAY_NO-lock behind"
    await_end 5000 "display lost in the race"
    if [ $status -ne 1 ] || crashed "$WORK/x-game.log"; then
      fail "display lost in the race: status $status, expected 1: $(head -c 400 "$WORK/x-game.log")"
    elif ! grep -q -i "display" "$WORK/x-game.log"; then
      fail "display lost in the race: no word of it: $(head -c 400 "$WORK/x-game.log")"
    else
      ok "display lost in the race: status 1 after $ms ms: $(grep -i display "$WORK/x-game.log" | head -1)"
    fi
  else fail "no window"; fi
fi

echo_ "$tried faults tried, $failures failed"
[ $failures -eq 0 ] && echo_ PASSED
exit $((failures > 0))
