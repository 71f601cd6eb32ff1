#!/usr/bin/env bash
# A track maker's way: a track built from a centre line passes `check`, the
# autopilot qualifies on it and a turn-round at its line counts no lap; bad
# lines are refused naming their line. `check` finds reversed gates, a gate
# off the road, a start on the grass, a qualifying time of 0 and a greyscale
# height map; `pack` refuses a file `info` would refuse; an older file with
# other numbers after entry 10 still passes `info` and `drive`.
# Usage: track_maker.sh BUILD_DIR SOURCE_DIR
set -u
source "$(dirname "$0")/lib/tool.sh"
status=0
fail() {
  echo "FAIL: $*"
  status=1
}
export XDG_DATA_HOME=$work/data HOME=$work/home

cat >"$work/loop.txt" <<'LINE'
# a small loop; the start on the straight along +y
800 900
800 1050
830 1170
950 1210 16
1060 1150
1080 1000
1050 850
930 770
820 780
LINE
"$tool" new-track "$work/loop.txt" "$work/loop.dat" --name "Small Loop" >"$work/out" 2>"$work/err" ||
  { cat "$work/err"; fail "new-track refused a good line"; exit 1; }
grep -q '^wrote .*loop.dat: Small Loop, [0-9]* gates' "$work/out" || fail "new-track's summary: $(cat "$work/out")"

"$tool" check "$work/loop.dat" >"$work/check" || { cat "$work/check"; fail "check of the built track"; }
grep -q '^track 1: ok' "$work/check" || fail "check found something on the built track: $(cat "$work/check")"
"$tool" info "$work/loop.dat" >"$work/info" || fail "info of the built track"
grep -q '^  name: Small Loop$' "$work/info" || fail "no name in info"
grep -q '^  medals: [0-9]* [0-9]* [0-9]*$' "$work/info" || fail "no medals in info"
grep -q '^  info 10, qualifying tenths: [1-9]' "$work/info" || fail "no qualifying time in info"
"$tool" drive "$work/loop.dat" 1 --autopilot >"$work/auto" 2>/dev/null || fail "autopilot drive"
grep -q '^qualified: yes$' "$work/auto" || fail "the autopilot did not qualify: $(cat "$work/auto")"
"$tool" render "$work/loop.dat" 1 "$work/map.png" --map >/dev/null || fail "render --map"
[ -s "$work/map.png" ] || fail "render --map wrote no picture"

# Over the line, stop, turn round on the spot, drive back through the lap box.
cat >"$work/uturn" <<'SCRIPT'
500 ACCEL
200 BRAKE
100 ACCEL LEFT
400 ACCEL
SCRIPT
"$tool" drive "$work/loop.dat" 1 --script "$work/uturn" --trace "$work/trace" >"$work/turned" 2>/dev/null ||
  fail "the turn-round drive"
grep -q '^Lap ' "$work/turned" && fail "a turn-round at the line counted a lap: $(cat "$work/turned")"
# The drive did come back into the box after turning (entries 6..9 bound it).
read -r xh xl yl yh < <(awk -F': ' '/info [6-9],/ {printf "%s ", $2} END {print ""}' "$work/info")
awk -F, -v xh="$xh" -v xl="$xl" -v yl="$yl" -v yh="$yh" '
  NR > 1 { x = int($2 / 256); y = int($3 / 256); inside = xl < x && x < xh && yl < y && y < yh
           if ($1 > 800 && inside) back = 1 }
  END { exit back ? 0 : 1 }' "$work/trace" || fail "the turn-round never came back into the lap box"

# Bad lines, each refused naming its line, nothing written.
expect_refusal() {  # TEXT EXPECTED
  printf '%b' "$1" >"$work/bad.txt"
  rm -f "$work/bad.dat"
  if "$tool" new-track "$work/bad.txt" "$work/bad.dat" 2>"$work/err" >/dev/null; then
    fail "new-track took: $1"
  elif ! grep -q "$2" "$work/err"; then
    fail "new-track's message for '$1': $(cat "$work/err")"
  fi
  [ -e "$work/bad.dat" ] && fail "a refused line left an output file"
}
expect_refusal '800 800\n1200 1200\n1200 800\n800 1200\n' 'bad.txt: line 1: the road from this point crosses itself'
expect_refusal '# off\n800 800\n800 1200\n1200 2100\n900 800\n' 'bad.txt: line 4: point (1200, 2100) lies off the map'
expect_refusal '800 800\n800 1000\n830 1030 30\n860 1000 30\n860 800\n' 'bad.txt: line [0-9]*: a corner of radius'
expect_refusal '800 800\n800 900 40\n' 'bad.txt: line 2: width 40 outside'

# A height picture that is not a grey PNG is refused, naming it.
printf 'nonsense' >"$work/junk.png"
"$tool" new-track "$work/loop.txt" "$work/bad.dat" --height "$work/junk.png" 2>"$work/err" >/dev/null &&
  fail "new-track took a height picture that is no PNG"
grep -q 'junk.png: not a PNG picture' "$work/err" || fail "new-track's message on a bad height picture: $(cat "$work/err")"
if command -v convert >/dev/null; then
  convert -size 64x48 xc:red "$work/red.png"
  "$tool" new-track "$work/loop.txt" "$work/bad.dat" --height "$work/red.png" 2>"$work/err" >/dev/null &&
    fail "new-track took a colour height picture"
  grep -q 'red.png: not a greyscale picture' "$work/err" || fail "new-track on a colour picture: $(cat "$work/err")"
  # A 16-bit grey slope, rising along x (the pictures' rows): the road levelled into it.
  convert -size 300x400 -depth 16 gradient:black-white "$work/slope.png"
  "$tool" new-track "$work/loop.txt" "$work/slope.dat" --height "$work/slope.png" --style snow >/dev/null 2>"$work/err" ||
    fail "new-track --height: $(cat "$work/err")"
  "$tool" check "$work/slope.dat" >"$work/slope.check" || fail "check of the --height track: $(cat "$work/slope.check")"
  # The start at x 800 lies 40 % down the picture: about 80 m up the slope (camZ 32 × 8 a metre).
  "$tool" info "$work/slope.dat" | awk -F': ' '/info 2, start camZ/ { z = $2 } END { exit (z > 32 * 8 * 60 && z < 32 * 8 * 110) ? 0 : 1 }' ||
    fail "the --height track's start is not on the picture's slope"
fi

# check's findings, on copies of the built track with one thing wrong.
"$tool" unpack "$work/loop.dat" "$work/parts" >/dev/null || fail "unpack"
manifest=$work/parts/manifest.txt
grep -q '^gate ' "$manifest" || fail "the built track's manifest has no gate lines"
variant() {  # NAME: reads the manifest on stdin, packs it, checks it
  cat >"$work/parts/$1.txt"
  "$tool" pack "$work/parts/$1.txt" "$work/$1.dat" --unchecked || fail "pack of $1"
  "$tool" check "$work/$1.dat" >"$work/$1.check"
}
expect_finding() {  # NAME STATUS PATTERN
  variant "$1"
  local rc=$?
  [ "$rc" = "$2" ] || fail "check of $1 returned $rc, expected $2: $(cat "$work/$1.check")"
  grep -q "$3" "$work/$1.check" || fail "check of $1 did not say '$3': $(cat "$work/$1.check")"
}
# Gates in reverse order.
awk '/^gate / { g[n++] = $0; next } n && !done { for (i = n - 1; i >= 0; i--) print g[i]; done = 1 } { print }' \
  "$manifest" | expect_finding reversed 1 '^error: .*reversed.dat: track 1 (Small Loop): gate 1: out of driving order'
# Gate 3 moved into the grass beside the road.
awk '/^gate / && ++k == 3 { print "gate 1810 1790 1790 1810"; next } { print }' "$manifest" |
  expect_finding offroad 1 'track 1 (Small Loop): gate 3: holds no road'
grep -q "gate 3: the autopilot's lap never passes through it" "$work/offroad.check" ||
  fail "check did not say the lap misses gate 3: $(cat "$work/offroad.check")"
# The start moved off the road (start camX 100 cells further along x).
awk '/^info / { $2 = $2 + 25600 } { print }' "$manifest" |
  expect_finding grass 1 'track 1 (Small Loop): start: cell (.*) is not road'
# No qualifying time.
awk '/^info / { $12 = 0 } { print }' "$manifest" | expect_finding zero 1 'qualifying: the time is 0'
# A plain greyscale height map: a warning only... and the road it hides makes errors.
if command -v convert >/dev/null; then
  convert "$work/parts/track1-height-map.png" -colorspace Gray "$work/parts/grey.png" 2>/dev/null
  sed 's/track1-height-map.png/grey.png/' "$manifest" | variant grey
  grep -q '^warning: .*grey.dat: track 1 (Small Loop): height map: a plain greyscale picture' "$work/grey.check" ||
    fail "no warning for a greyscale height map: $(cat "$work/grey.check")"
fi

# pack refuses what info refuses, and writes nothing; --unchecked writes it.
awk '/^gate / && ++k == 1 { print "gate 10 10 10 10"; next } { print }' "$manifest" >"$work/parts/empty.txt"
if "$tool" pack "$work/parts/empty.txt" "$work/empty.dat" 2>"$work/err"; then
  fail "pack wrote a file info refuses"
else
  grep -q 'empty.dat: track 1: .*gate 1: x 10..10 holds no cell' "$work/err" || fail "pack's message: $(cat "$work/err")"
  [ -e "$work/empty.dat" ] && fail "a refused pack left a file"
fi
"$tool" pack "$work/parts/empty.txt" "$work/empty.dat" --unchecked || fail "pack --unchecked"
"$tool" info "$work/empty.dat" >/dev/null 2>&1 && fail "info took a file with an empty gate"

# An older file: other numbers after entry 10, no tag: ignored, as they always were.
awk '/^info / { print $0 " 1234 5678"; next } /^(gate|medals|name) / { next } { print }' "$manifest" \
  >"$work/parts/older.txt"
"$tool" pack "$work/parts/older.txt" "$work/older.dat" || fail "pack of the older file"
"$tool" info "$work/older.dat" >"$work/older.info" || fail "info refused the older file"
grep -q 'no extension block: entries after 10 ignored' "$work/older.info" || fail "info on the older file's extras"
grep -q '^  gates:' "$work/older.info" && fail "the older file's extras were read as gates"
printf '300 ACCEL\n1 ESCAPE\n' >"$work/short"
"$tool" drive "$work/older.dat" 1 --script "$work/short" >/dev/null 2>"$work/err" || fail "drive on the older file: $(cat "$work/err")"

# export: one track as a file of its own, the same bytes (and hash) as in game2.dat.
"$tool" export "$data" 2 "$work/two.dat" >/dev/null || fail "export of track 2"
"$tool" info "$work/two.dat" >"$work/two.info" || fail "info of an exported track"
[ "$(grep -c '^track [0-9]*:$' "$work/two.info")" = 1 ] || fail "the exported file holds other than one track"
"$tool" info "$data" | awk '/^track 2:$/ { getline; print; exit }' >"$work/hash.want"
grep '^  hash:' "$work/two.info" >"$work/hash.got"
[ -s "$work/hash.want" ] && cmp -s "$work/hash.want" "$work/hash.got" ||
  fail "the exported track's hash $(cat "$work/hash.got") is not track 2's $(cat "$work/hash.want")"
"$tool" export "$data" 99 "$work/none.dat" 2>"$work/err" && fail "export of a track the file lacks"
grep -q 'there is no track 99' "$work/err" || fail "export's message: $(cat "$work/err")"

# A replay recorded on the file of its own finds its track by hash: as track 2
# of game2.dat, and in a data folder's tracks/.
printf '400 ACCEL\n1 ESCAPE\n' >"$work/brief"
"$tool" drive "$work/two.dat" 1 --script "$work/brief" --record "$work/two.rvr" >/dev/null 2>&1 || fail "drive --record"
mkdir -p "$work/campaign" "$work/addon/tracks"
ln -s "$(cd "$(dirname "$data")" && pwd)/$(basename "$data")" "$work/campaign/game2.dat"
"$tool" replay "$work/two.rvr" --data "$work/campaign" >"$work/replayed" 2>"$work/err" ||
  fail "replay by hash in game2.dat: $(cat "$work/err")"
grep -q '^verified: yes$' "$work/replayed" || fail "the replay found by hash did not verify"
grep -q 'its track is track 2 of .*campaign/game2.dat' "$work/err" || fail "replay did not say where: $(cat "$work/err")"
cp "$work/loop.dat" "$work/addon/game2.dat"
cp "$work/two.dat" "$work/addon/tracks/granite.dat"
"$tool" replay "$work/two.rvr" --data "$work/addon" >"$work/replayed" 2>"$work/err" ||
  fail "replay by hash in tracks/: $(cat "$work/err")"
grep -q 'its track is track 1 of .*addon/tracks/granite.dat' "$work/err" || fail "replay did not say where: $(cat "$work/err")"
rm "$work/addon/tracks/granite.dat"
"$tool" replay "$work/two.rvr" --data "$work/addon" >/dev/null 2>"$work/err" && fail "a replay played on another track"
grep -q 'recorded on a different Track 1' "$work/err" || fail "replay's refusal: $(cat "$work/err")"

# The game plays a file of its own (--track-file); a damaged one is named and refused.
game=$build/ravolt
if [ -x "$game" ]; then
  export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$work/config
  "$game" --data "$build" --track-file "$work/loop.dat" >"$work/game.out" 2>&1 &
  pid=$!
  sleep 3
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" || fail "the game on a track file: $(cat "$work/game.out")"
  # Add-on tracks: a sound one and a damaged one, which is named; the campaign still plays.
  mkdir -p "$XDG_DATA_HOME/ravolt/tracks"
  cp "$work/loop.dat" "$XDG_DATA_HOME/ravolt/tracks/loop.dat"
  printf 'xxxx' >"$XDG_DATA_HOME/ravolt/tracks/zz.dat"
  "$game" --data "$build" >"$work/game.out" 2>&1 &
  pid=$!
  sleep 3
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" || fail "the game with add-on tracks: $(cat "$work/game.out")"
  grep -q "add-on track left out: .*zz.dat" "$work/game.out" || fail "the damaged add-on was not named: $(cat "$work/game.out")"
  rm -r "$XDG_DATA_HOME/ravolt/tracks"
  head -c 100 "$work/loop.dat" >"$work/cut.dat"
  "$game" --data "$build" --track-file "$work/cut.dat" >/dev/null 2>"$work/err" && fail "the game took a cut track file"
  grep -q 'cut.dat' "$work/err" || fail "the game's message on a cut track file: $(cat "$work/err")"
fi

[ "$status" = 0 ] && echo ok
exit $status
