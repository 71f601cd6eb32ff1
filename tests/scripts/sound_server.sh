#!/usr/bin/env bash
# A sound server that restarts under the game: a PulseAudio of our own with a
# null sink, the game on it in a virtual X server. The stream is named Ravolt
# with the game media role; killed, the server's loss is said once; started
# again, the game says it is back and its music is heard on the sink again.
#   bash sound_server.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
BUILD=$(cd "${1:?usage: sound_server.sh BUILD_DIR SOURCE_DIR}" && pwd)
SOURCE=$(cd "${2:?usage: sound_server.sh BUILD_DIR SOURCE_DIR}" && pwd)
say() { echo "sound_server: $*"; }
skip() { say "SKIPPED: $*"; exit 77; }
for tool in Xvfb xdotool pulseaudio pactl parec python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (apt-get install pulseaudio pulseaudio-utils)"
done
[ -x "$BUILD/ravolt" ] || skip "$BUILD/ravolt does not exist"
[ -s "$BUILD/game2.dat" ] || skip "$BUILD/game2.dat is missing (default content not generated)"

WORK=$(mktemp -d /tmp/ravolt-sound.XXXXXX)
chmod 700 "$WORK"
XVFB_PID="" GAME_PID="" PULSE_PID=""
cleanup() {
  for pid in $GAME_PID $PULSE_PID $XVFB_PID; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
failures=0
fail() { say "FAILED: $*"; failures=$((failures + 1)); }
export PULSE_SERVER="unix:$WORK/pulse/native"
start_pulse() {
  HOME="$WORK" PULSE_RUNTIME_PATH="$WORK/pulse" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --load="module-null-sink sink_name=ravolt_check" \
    --load="module-native-protocol-unix socket=$WORK/pulse/native auth-anonymous=1" >>"$WORK/pulse.log" 2>&1 &
  PULSE_PID=$!
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && return 0; sleep 0.1; done
  say "FAILED: pulseaudio did not start: $(tail -3 "$WORK/pulse.log")"
  exit 1
}
# The sink's level over a second (RMS of 16-bit samples).
level() {
  timeout 1.2 parec -d ravolt_check.monitor --raw --format=s16le --channels=2 --rate=44100 >"$WORK/rec.raw" 2>/dev/null
  python3 -c "import array, math, sys
a = array.array('h', open(sys.argv[1], 'rb').read())
print(int(math.sqrt(sum(x * x for x in a) / max(len(a), 1))))" "$WORK/rec.raw"
}
stream_props() { pactl list sink-inputs | grep -E 'media.name|media.role'; }

source "$SOURCE/tests/scripts/lib/xvfb.sh"
start_xvfb 441 510 1024x768x24 "$WORK/xvfb.log" || { say "FAILED: $XVFB_ERROR"; exit 1; }
start_pulse
(cd "$WORK" && exec env XDG_CONFIG_HOME="$WORK/config" SDL_AUDIODRIVER=pulseaudio "$BUILD/ravolt" --data "$BUILD") \
  >"$WORK/game.log" 2>&1 &
GAME_PID=$!
for _ in $(seq 100); do pactl list sink-inputs 2>/dev/null | grep -q 'media.name' && break; sleep 0.1; done
props=$(stream_props)
case "$props" in
  *'media.name = "Ravolt"'*'media.role = "game"'* | *'media.role = "game"'*'media.name = "Ravolt"'*)
    say "ok: the stream: $(echo $props)" ;;
  *) fail "the stream is not Ravolt with the game role: ${props:-no stream}" ;;
esac
sleep 2
before=$(level)
[ "$before" -gt 100 ] && say "ok: the music is heard (RMS $before)" || fail "no music before the restart (RMS $before)"

kill "$PULSE_PID"; wait "$PULSE_PID" 2>/dev/null; PULSE_PID=""
sleep 2.5
kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended with the sound server: $(cat "$WORK/game.log")"
start_pulse
for _ in $(seq 50); do grep -q "sound device is back" "$WORK/game.log" && break; sleep 0.1; done
sleep 1
after=$(level)
lost=$(grep -c "sound device went away" "$WORK/game.log")
back=$(grep -c "sound device is back" "$WORK/game.log")
if [ "$lost" -ne 1 ] || [ "$back" -ne 1 ]; then fail "said $lost times gone and $back times back: $(cat "$WORK/game.log")"
else say "ok: said once gone and once back"; fi
[ "$after" -gt 100 ] && say "ok: the music is heard again (RMS $after)" || fail "silent after the restart (RMS $after)"
case "$(stream_props)" in *'media.role = "game"'*) ;; *) fail "the new stream has no game role" ;; esac
[ $failures -eq 0 ] && say PASSED
exit $((failures > 0))
