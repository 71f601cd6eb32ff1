#!/usr/bin/env bash
# The game's footprint under a virtual X server, measured from outside:
# start-up times, then the front page and a race at 100 fps (START clicked,
# Up held) read from /proc: VmRSS, VmHWM, Threads, and utime + stime of the
# whole process (and of each thread) over a fixed span.
#   bash bench/lean.sh BUILD_DIR [SECONDS]      (default 20 s of race)
# RAVOLT_LEAN_SCALE=N runs the game with --scale N (a window N times 640 x 480).
# Prints `name: value` lines. Needs Xvfb, xdotool, ImageMagick's convert and
# python3 (Debian: xvfb xdotool imagemagick python3). RAVOLT_LEAN_PERF=FILE
# also records the race with perf into FILE.
set -uo pipefail

BUILD=$(cd "${1:?usage: lean.sh BUILD_DIR [SECONDS]}" && pwd)
SPAN=${2:-20}
HERE=$(cd "$(dirname "$0")" && pwd)
HELPER="$HERE/lean_helper.py"
E2E="$HERE/../tests/scripts/e2e_helper.py"

for tool in Xvfb xdotool convert python3; do
  command -v "$tool" >/dev/null || { echo "lean: $tool is not installed" >&2; exit 1; }
done
[ -x "$BUILD/ravolt" ] && [ -s "$BUILD/game2.dat" ] || { echo "lean: build $BUILD first" >&2; exit 1; }

WORK=$(mktemp -d /tmp/ravolt-lean.XXXXXX)
XVFB_PID="" GAME_PID="" WATCH_PID=""
cleanup() {
  xdotool keyup Up 2>/dev/null
  [ -n "$WATCH_PID" ] && kill "$WATCH_PID" 2>/dev/null
  [ -n "$GAME_PID" ] && kill "$GAME_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
die() { echo "lean: $*" >&2; [ -f "$WORK/game.log" ] && sed 's/^/  game: /' "$WORK/game.log" >&2; exit 1; }

# ---- a display: :57 unless taken (RAVOLT_LEAN_DISPLAY=N picks another) ------
source "$HERE/../tests/scripts/lib/xvfb.sh"
start_xvfb "${RAVOLT_LEAN_DISPLAY:-57}" 220 1280x1024x24 "$WORK/xvfb.log" || die "$XVFB_ERROR"
echo "display: $DISPLAY"

# ---- the pictures to recognise ------------------------------------------------
mkdir -p "$WORK/ref" "$WORK/config"
python3 "$E2E" extract "$BUILD/game2.dat" "$WORK/ref" >/dev/null || die "cannot read game2.dat"
for name in splash front; do
  convert "$WORK/ref/$name.img" -resize '640x480!' -depth 8 "rgb:$WORK/ref/$name.rgb" || die "cannot decode $name"
done

# ---- sampling /proc ------------------------------------------------------------
status_of() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
# utime + stime in clock ticks (fields 14 and 15; the name may hold spaces).
ticks_of() { sed 's/^.*) //' "$1" | awk '{ print $12 + $13 }'; }
HZ=$(getconf CLK_TCK)
# Per thread: "tid name ticks sleeps" lines, sleeps being its voluntary
# context switches so far.
thread_stats() {
  local t
  for t in /proc/$GAME_PID/task/*; do
    [ -r "$t/stat" ] || continue
    echo "${t##*/} $(tr ' ' '_' <"$t/comm") $(ticks_of "$t/stat")" \
      "$(awk '$1 == "voluntary_ctxt_switches:" { print $2 }' "$t/status")"
  done
}
# Whole-process CPU over SECONDS as a percentage of one core; per thread too.
cpu_over() {
  local seconds=$1 label=$2 t0 t1 c0 c1
  thread_stats | sort >"$WORK/threads0"
  c0=$(ticks_of "/proc/$GAME_PID/stat")
  t0=$(date +%s%N)
  sleep "$seconds"
  c1=$(ticks_of "/proc/$GAME_PID/stat")
  t1=$(date +%s%N)
  thread_stats | sort >"$WORK/threads1"
  awk -v c="$((c1 - c0))" -v hz="$HZ" -v ns="$((t1 - t0))" -v l="$label" \
    'BEGIN { printf "%s_cpu_percent: %.1f\n", l, 100 * c / hz / (ns / 1e9) }'
  # Joined: tid name ticks0 sleeps0 name ticks1 sleeps1.
  join "$WORK/threads0" "$WORK/threads1" | awk -v hz="$HZ" -v s="$seconds" -v l="$label" \
    '{ d = $6 - $3; if (d > 0) printf "%s_thread_cpu_percent: %s %.1f\n", l, $2, 100 * d / hz / s }'
  join "$WORK/threads0" "$WORK/threads1" | awk -v s="$seconds" -v l="$label" \
    '{ d = $7 - $4; if (d > 0) printf "%s_thread_wakeups_per_s: %s %.0f\n", l, $2, d / s }'
}
memory() {
  echo "$1_vmrss_mb: $(( $(status_of "$GAME_PID" VmRSS) / 1024 ))"
  echo "$1_vmhwm_mb: $(( $(status_of "$GAME_PID" VmHWM) / 1024 ))"
  echo "$1_threads: $(status_of "$GAME_PID" Threads)"
  echo "$1_huge_pages_mb: $(( $(awk '$1 == "AnonHugePages:" { print $2 }' "/proc/$GAME_PID/smaps_rollup") / 1024 ))"
}

# ---- start-up ------------------------------------------------------------------
LEAN_SCALE=${RAVOLT_LEAN_SCALE:-1}
export RAVOLT_LEAN_SCALE=$LEAN_SCALE
SCALE_ARGS=()
[ "$LEAN_SCALE" != 1 ] && SCALE_ARGS=(--scale "$LEAN_SCALE")
START_NS=$(date +%s%N)
(cd "$WORK" && exec env XDG_CONFIG_HOME="$WORK/config" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
   "$BUILD/ravolt" ${SCALE_ARGS[@]+"${SCALE_ARGS[@]}"}) >"$WORK/game.log" 2>&1 &
GAME_PID=$!
python3 "$HELPER" startup "$WORK/ref" "$START_NS" 60 >"$WORK/startup" || die "start-up not seen"
grep -v '^window:' "$WORK/startup"
WID=$(awk '$1 == "window:" { print $2 }' "$WORK/startup")
awk '$1 == "front_ms:" { f = $2 } $1 == "ready_ms:" { r = $2 }
     END { printf "ready_after_front_ms: %d\n", r - f }' "$WORK/startup"
kill -0 "$GAME_PID" 2>/dev/null || die "the game ended"

# ---- the front page --------------------------------------------------------------
xdotool windowfocus "$WID" 2>/dev/null
sleep 2
memory front
cpu_over 10 front

# ---- the race ----------------------------------------------------------------------
xdotool mousemove --window "$WID" $((604 * LEAN_SCALE)) $((140 * LEAN_SCALE)) click 1
sleep 1.5
xdotool keydown Up
sleep 3
kill -0 "$GAME_PID" 2>/dev/null || die "the game ended"
if [ -n "${RAVOLT_LEAN_PERF:-}" ]; then
  # RAVOLT_LEAN_PERF=FILE: also records where the race's time goes (perf).
  perf record -q -g -o "$RAVOLT_LEAN_PERF" -p "$GAME_PID" -- sleep "$SPAN" 2>/dev/null &
  PERF_PID=$!
fi
cpu_over "$SPAN" race
[ -n "${PERF_PID:-}" ] && wait "$PERF_PID"
memory race
ps -L -o tid=,comm= -p "$GAME_PID" | awk '{ printf "race_thread: %s %s\n", $1, $2 }'
xdotool keyup Up
