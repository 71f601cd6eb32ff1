#!/usr/bin/env bash
# ravolt-tool's data commands on the default game2.dat: unpack then pack gives
# the same bytes, info and dump succeed, and bad input or usage gets exit
# status 1 or 2 with one line on stderr.
set -uo pipefail
BUILD_DIR=$1
TOOL=$BUILD_DIR/ravolt-tool
DATA=$BUILD_DIR/game2.dat
if [ ! -s "$DATA" ]; then
  echo "skipped: $DATA is missing or empty (built with -DRAVOLT_DATA=OFF?)"
  exit 77  # CTest: skipped
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect STATUS COMMAND...: runs it, checks the exit status, and for 1 or 2
# that stderr holds exactly one line.
expect() {
  local want=$1; shift
  "$@" >"$WORK/out" 2>"$WORK/err"
  local got=$?
  [ "$got" -eq "$want" ] || fail "$* exited $got, expected $want: $(head -c 300 "$WORK/err")"
  if [ "$want" -ne 0 ]; then
    [ "$(wc -l <"$WORK/err")" -eq 1 ] || fail "$* wrote $(wc -l <"$WORK/err") lines to stderr, expected 1"
  fi
}

# Round trip of the whole file.
expect 0 "$TOOL" unpack "$DATA" "$WORK/parts"
expect 0 "$TOOL" pack "$WORK/parts/manifest.txt" "$WORK/repacked.dat"
cmp -s "$DATA" "$WORK/repacked.dat" || fail "unpack then pack changed the file"

# A one-track file made by editing the manifest; info checks it whole.
sed '/^track 2$/,$d' "$WORK/parts/manifest.txt" >"$WORK/parts/one.txt"
expect 0 "$TOOL" pack "$WORK/parts/one.txt" "$WORK/one.dat"
expect 0 "$TOOL" info "$WORK/one.dat"
grep -q '^tracks: 1$' "$WORK/out" || fail "info of the one-track file: $(head -3 "$WORK/out")"
grep -q '^  height map: PNG 2000 × 2000' "$WORK/out" || grep -q '^  height map: [A-Z]* 2000 × 2000' "$WORK/out" ||
  fail "info does not show the height map's size"
expect 0 "$TOOL" info "$DATA"

# dump writes the arrays at their sizes and a progress that never falls.
expect 0 "$TOOL" dump "$WORK/one.dat" 1 "$WORK/dump"
for f in height.u16:8000000 red.u8:4000000 green.u8:4000000 blue.u8:4000000 sky.u32:4915200; do
  name=${f%%:*}; size=${f##*:}
  [ "$(stat -c %s "$WORK/dump/$name" 2>/dev/null)" = "$size" ] || fail "dump: $name is not $size bytes"
done
sort -n -c "$WORK/dump/progress.txt" 2>/dev/null || fail "dump: progress falls: $(tr '\n' ' ' <"$WORK/dump/progress.txt")"
[ "$(head -1 "$WORK/dump/progress.txt")" = 0 ] || fail "dump: progress does not start at 0"
# The second track is reached past the first one's terrain.
expect 0 "$TOOL" dump "$DATA" 2 "$WORK/dump2"
cmp -s "$WORK/dump/height.u16" "$WORK/dump2/height.u16" && fail "dump of track 2 gave track 1's heights"

# Bad input: exit 1 with one line naming the file.
head -c 100000 "$DATA" >"$WORK/cut.dat"
expect 1 "$TOOL" info "$WORK/cut.dat"
grep -q "cut.dat" "$WORK/err" || fail "info of a cut file does not name it: $(cat "$WORK/err")"
expect 1 "$TOOL" unpack "$WORK/cut.dat" "$WORK/cutparts"
expect 1 "$TOOL" dump "$WORK/cut.dat" 1 "$WORK/cutdump"
expect 1 "$TOOL" dump "$WORK/one.dat" 2 "$WORK/dump3"
expect 1 "$TOOL" info "$WORK/missing.dat"
printf 'header splash nothing.png\n' >"$WORK/parts/bad.txt"
expect 1 "$TOOL" pack "$WORK/parts/bad.txt" "$WORK/bad.dat"
[ -e "$WORK/bad.dat" ] && fail "a failed pack left an output file"

# Bad usage: exit 2.
expect 2 "$TOOL" info
expect 2 "$TOOL" dump "$DATA" x "$WORK/d"
expect 2 "$TOOL" dump "$DATA" 0 "$WORK/d"
expect 2 "$TOOL" unpack "$DATA"
expect 2 "$TOOL" pack "$WORK/parts/manifest.txt"
for c in info unpack pack dump bench; do expect 0 "$TOOL" "$c" --help; done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "tool round trip: all checks passed"
