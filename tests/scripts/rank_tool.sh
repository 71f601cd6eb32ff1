#!/usr/bin/env bash
# A competition judged by the tool: honest runs on two tracks are ranked per
# track by best lap; a run whose footer claims a faster lap (checksum made
# right), a run recorded on another version of track 1, a damaged file and
# a file that is no replay are each refused on a line naming it; status 0
# with one verified run, 1 with none.
# Usage: rank_tool.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/lib/tool.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

runs=$work/runs
mkdir -p "$runs"
cat >"$work/short.txt" <<'SCRIPT'
300 ACCEL
1 ESCAPE
5
SCRIPT
( "$tool" drive "$data" 1 --autopilot --record "$runs/a-fast.rvr" >/dev/null 2>&1 ) &
( "$tool" drive "$data" 1 --autopilot --frame-rate 37 --record "$runs/b-slow.rvr" >/dev/null 2>&1 ) &
( "$tool" drive "$data" 2 --autopilot --record "$runs/c-track2.rvr" >/dev/null 2>&1 ) &
( "$tool" drive "$data" 1 --script "$work/short.txt" --record "$runs/d-nolap.rvr" >/dev/null 2>&1 ) &
# The same track with its qualifying time a tenth longer is another version of it.
( "$tool" unpack "$data" "$work/parts" >/dev/null &&
  awk '/^track 1$/ { t = 1 } /^track 2$/ { t = 0 } t && /^info / { $NF = $NF + 1 } { print }' \
    "$work/parts/manifest.txt" >"$work/parts/changed.txt" && mkdir -p "$work/other" &&
  "$tool" pack "$work/parts/changed.txt" "$work/other/game2.dat" >/dev/null &&
  "$tool" drive "$work/other/game2.dat" 1 --script "$work/short.txt" --record "$runs/e-foreign.rvr" >/dev/null 2>&1 ) &
wait
for f in a-fast b-slow c-track2 d-nolap e-foreign; do [ -s "$runs/$f.rvr" ] || fail "no $f.rvr was recorded"; done

# The footer's first lap a second faster, the checksum made right again.
python3 - "$runs/a-fast.rvr" "$runs/f-tampered.rvr" <<'PY'
import struct, sys, zlib
d = bytearray(open(sys.argv[1], 'rb').read())
o = 10
o += 1 + d[o]; o += 2; o += 1 + d[o]; o += 8 + 210
steps, raw, packed = struct.unpack_from('<III', d, o)
o += 12 + packed + 1
lap = struct.unpack_from('<I', d, o)[0]
struct.pack_into('<I', d, o, lap - 10)
struct.pack_into('<I', d, len(d) - 4, zlib.crc32(bytes(d[:-4])))
open(sys.argv[2], 'wb').write(bytes(d))
PY
head -c 500 "$runs/a-fast.rvr" >"$runs/g-cut.rvr"
printf 'not a replay at all\n' >"$runs/h-text.rvr"
printf 'ignored: not .rvr\n' >"$runs/notes.txt"

"$tool" rank "$runs" --data "$build" >"$work/out" 2>"$work/err"
rc=$?
cat "$work/out"
[ "$rc" -eq 0 ] || fail "rank exited $rc"
grep -q "notes.txt" "$work/out" && fail "a file that is not .rvr was judged"
# Track 1: the two ten-lap runs by best lap, then the run with no timed lap.
t1=$(awk '/^track 1 /{t=1; next} /^$/{t=0} t && /^[0-9]/ {print $1, $2, $3, $4}' "$work/out")
fast=$("$tool" replay "$runs/a-fast.rvr" --data "$build" | awk '/^Lap/ {sub("s","",$3); print $3 * 10}' | sort -n | head -1)
slow=$("$tool" replay "$runs/b-slow.rvr" --data "$build" | awk '/^Lap/ {sub("s","",$3); print $3 * 10}' | sort -n | head -1)
if [ "$fast" -le "$slow" ]; then first=a-fast; second=b-slow; else first=b-slow; second=a-fast; fi
expected=$(printf '1 %s 10 %s\n2 %s 10 %s\n3 - 0 %s' \
  "$(awk -v t="$(( fast < slow ? fast : slow ))" 'BEGIN {printf "%d.%ds", t / 10, t % 10}')" "$runs/$first.rvr" \
  "$(awk -v t="$(( fast < slow ? slow : fast ))" 'BEGIN {printf "%d.%ds", t / 10, t % 10}')" "$runs/$second.rvr" \
  "$runs/d-nolap.rvr")
[ "$t1" = "$expected" ] || fail "track 1's table: got '$t1', expected '$expected'"
grep -Eq "^1 +[0-9]+\.[0-9]s +10 +$runs/c-track2.rvr +[0-9]" <(awk '/^track 2 /{t=1; next} /^$/{t=0} t' "$work/out") ||
  fail "track 2's table does not hold c-track2.rvr"
expect_refused() {
  grep -Eq "^refused: $runs/$1: .*$2" "$work/out" || fail "$1 not refused with '$2'"
}
expect_refused f-tampered.rvr "not verified: the lap times are not the ones the file gives"
expect_refused e-foreign.rvr "recorded on a different Track 1"
expect_refused g-cut.rvr "(damaged|truncated)"
expect_refused h-text.rvr "not a Ravolt replay"
[ "$(grep -c '^refused: ' "$work/out")" -eq 4 ] || fail "not four refused lines"

# Nothing verified: status 1.
"$tool" rank "$runs/f-tampered.rvr" "$runs/h-text.rvr" --data "$build" >"$work/out2" 2>/dev/null
[ $? -eq 1 ] || fail "rank with no verified run did not exit 1"
[ "$(grep -c '^refused: ' "$work/out2")" -eq 2 ] || fail "rank with no verified run: $(cat "$work/out2")"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "rank tool: all checks passed"
