#!/usr/bin/env bash
# Replays through the tool: an autopilot run recorded on every default track
# re-simulates to the same laps; a scripted run ended with ESCAPE too, and one
# with RESTART and RESPAWN; a file
# with one byte changed, a truncated one, a foreign one and one recorded on
# another version of the track are refused with a message naming the file.
# Usage: replay_tool.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/lib/tool.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tracks=0
while "$tool" drive "$data" $((tracks + 1)) --script /dev/null >/dev/null 2>"$work/probe"; do
  tracks=$((tracks + 1))
done
[ "$tracks" -ge 1 ] || { cat "$work/probe"; exit 1; }

# Every track, the autopilot at 100 frames per second, side by side.
pids=()
for track in $(seq 1 "$tracks"); do
  ( "$tool" drive "$data" "$track" --autopilot --record "$work/t$track.rvr" >"$work/drive$track" 2>/dev/null &&
    "$tool" replay "$work/t$track.rvr" --data "$build" >"$work/replay$track" 2>"$work/replay$track.err" ) &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
for track in $(seq 1 "$tracks"); do
  size=$(stat -c %s "$work/t$track.rvr" 2>/dev/null || echo 0)
  echo "track $track: ten-lap replay of $size bytes; $(tail -1 "$work/replay$track" 2>/dev/null)"
  [ "$(grep -c '^Lap ' "$work/drive$track")" -eq 10 ] || fail "track $track: the drive did not run ten laps"
  # The same lines as the drive's, then the verdict.
  diff <(cat "$work/drive$track"; echo "verified: yes") "$work/replay$track" >/dev/null ||
    fail "track $track: replay printed $(tr '\n' '|' <"$work/replay$track") $(cat "$work/replay$track.err")"
done

# A scripted run that Escape ends after two laps' worth of driving.
cat >"$work/escape.txt" <<'SCRIPT'
300 ACCEL
40 ACCEL LEFT
200 ACCEL
30 LSHIFT
1 ESCAPE
5
SCRIPT
"$tool" drive "$data" 1 --script "$work/escape.txt" --record "$work/escape.rvr" >"$work/escape.out" 2>/dev/null ||
  fail "drive with the ESCAPE script failed"
"$tool" replay "$work/escape.rvr" --data "$build" >"$work/escape.replay" 2>&1 || fail "the ESCAPE run does not verify"
diff <(cat "$work/escape.out"; echo "verified: yes") "$work/escape.replay" >/dev/null ||
  fail "ESCAPE replay: $(tr '\n' '|' <"$work/escape.replay")"

# A run with a respawn before the clock, a restart, and a respawn on the line:
# the replay holds both keys and verifies.
cat >"$work/restart.txt" <<'SCRIPT'
300 ACCEL
1 RESPAWN
200 ACCEL
1 RESTART
600 ACCEL
1 ACCEL RESPAWN
100 ACCEL
1 ESCAPE
SCRIPT
"$tool" drive "$data" 1 --script "$work/restart.txt" --record "$work/restart.rvr" --trace "$work/restart.csv" \
  >"$work/restart.out" 2>/dev/null || fail "drive with RESTART and RESPAWN failed"
"$tool" replay "$work/restart.rvr" --data "$build" >"$work/restart.replay" 2>&1 || fail "the restarted run does not verify"
# Standing after each key: the speed column of the trace is 0 on those steps.
for at in 301 502 1103; do
  awk -F, -v s="$at" '$1 == s && $7 != "0.000000" { exit 1 }' "$work/restart.csv" || fail "step $at: the car is not standing"
done

# expect_refused FILE TEXT [DATA_DIR [NAMED]]: status 1, no verdict, one line naming the
# file (or NAMED) and saying TEXT (an extended regular expression).
expect_refused() {
  "$tool" replay "$1" --data "${3:-$build}" >"$work/out" 2>"$work/err"
  local rc=$?
  [ "$rc" -eq 1 ] || fail "replay of $1 exited $rc"
  grep -q verified "$work/out" && fail "replay of $1 gave a verdict: $(cat "$work/out")"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "replay of $1: $(wc -l <"$work/err") lines on stderr"
  grep -Eq -- "^${4:-$1}: .*$2" "$work/err" || fail "replay of $1 said: $(cat "$work/err"), expected '$2'"
}
src=$work/t1.rvr
size=$(stat -c %s "$src")
for at in 0 9 30 200 $((size / 2)) $((size - 50)) $((size - 1)); do
  cp "$src" "$work/changed.rvr"
  byte=$(od -An -tu1 -j "$at" -N1 "$src" | tr -d ' ')
  printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of="$work/changed.rvr" bs=1 seek="$at" conv=notrunc 2>/dev/null
  expect_refused "$work/changed.rvr" "(damaged|not a Ravolt replay|format)"
done
for keep in 0 7 40 $((size / 2)) $((size - 1)); do
  head -c "$keep" "$src" >"$work/cut.rvr"
  expect_refused "$work/cut.rvr" "(truncated|damaged|not a Ravolt replay)"
done
head -c 4000 "$data" >"$work/foreign.rvr"
expect_refused "$work/foreign.rvr" "not a Ravolt replay"
expect_refused "$work/missing.rvr" "not found"

# The same track with its qualifying time a tenth longer is another version of it.
"$tool" unpack "$data" "$work/parts" >/dev/null || fail "unpack"
awk '/^track 1$/ { t = 1 } /^track 2$/ { t = 0 } t && /^info / { $NF = $NF + 1 } { print }' \
  "$work/parts/manifest.txt" >"$work/parts/changed.txt"
mkdir -p "$work/other"
"$tool" pack "$work/parts/changed.txt" "$work/other/game2.dat" >/dev/null || fail "pack"
expect_refused "$src" "recorded on a different " "$work/other"
# Track 2's run is refused on a file with one track.
sed '/^track 2$/,$d' "$work/parts/manifest.txt" >"$work/parts/one.txt"
mkdir -p "$work/one"
"$tool" pack "$work/parts/one.txt" "$work/one/game2.dat" >/dev/null || fail "pack of one track"
[ "$tracks" -ge 2 ] && expect_refused "$work/t2.rvr" "there is no track 2" "$work/one" "$work/one/game2.dat"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "replay tool: all checks passed"
