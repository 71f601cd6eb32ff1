#!/usr/bin/env bash
# ravolt-tool render: pictures of the right size in both formats, the
# options accepted, bad cameras and bad usage refused with their codes.
# Usage: render_tool.sh BUILD_DIR SOURCE_DIR
set -u
source "$(dirname "$0")/lib/tool.sh"
fail() { echo "FAIL: $*"; exit 1; }

"$tool" render "$data" 1 "$work/a.ppm" || fail "plain render"
head -c 15 "$work/a.ppm" | cmp -s - <(printf 'P6\n640 480\n255\n') || fail "PPM header"
[ "$(stat -c %s "$work/a.ppm")" -eq $((15 + 640 * 480 * 3)) ] || fail "PPM size"

"$tool" render "$data" 1 "$work/b.png" --car --quality 4 --distance 2 --no-filter --plain-sky \
  || fail "render with options"
# PNG signature, then IHDR width 640 and height 480.
[ "$(od -An -tx1 -j0 -N8 "$work/b.png" | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "PNG signature"
[ "$(od -An -tx1 -j16 -N8 "$work/b.png" | tr -d ' \n')" = "00000280000001e0" ] || fail "PNG size"

"$tool" render "$data" 1 "$work/c.ppm" --interlace 1 --no-car-view --camera 256000,256000,9000,100,1440,1440 \
  || fail "render with a camera"
# Interlaced from phase 1: column 0 stays black, column 1 is drawn.
first=$(od -An -tx1 -j15 -N6 "$work/c.ppm" | tr -d ' \n')
[ "${first:0:6}" = "000000" ] || fail "column 0 drawn when interlaced from phase 1"

"$tool" render "$data" 1 "$work/d.ppm" --camera 256000,256000,9000,100,1440,300 2>"$work/err"
[ $? -eq 1 ] || fail "a roll outside 721..2159 is not refused"
grep -q "ROLL" "$work/err" || fail "no message for the bad roll"
"$tool" render "$data" 1 "$work/d.ppm" --camera 1,2,3 2>/dev/null
[ $? -eq 2 ] || fail "a short camera is not a usage error"
"$tool" render "$data" 1 "$work/d.gif" 2>/dev/null
[ $? -eq 2 ] || fail "an unknown extension is not a usage error"
"$tool" render "$data" 1 2>/dev/null
[ $? -eq 2 ] || fail "missing OUT is not a usage error"
"$tool" render "$data" 999 "$work/d.ppm" 2>"$work/err"
[ $? -eq 1 ] || fail "a missing track is not refused"
grep -q "999" "$work/err" || fail "no message for the missing track"
[ ! -e "$work/d.ppm" ] || fail "a refused render wrote a picture"
# Any size from 320x240 to 3840x2160; others, and malformed ones, refused with the usage.
"$tool" render "$data" 1 "$work/e.ppm" --size 1277x719 --car || fail "render at 1277x719"
head -c 16 "$work/e.ppm" | cmp -s - <(printf 'P6\n1277 719\n255\n') || fail "PPM header at 1277x719"
[ "$(stat -c %s "$work/e.ppm")" -eq $((16 + 1277 * 719 * 3)) ] || fail "PPM size at 1277x719"
# At 640x480 a window's own pixels are the picture it always was.
"$tool" render "$data" 1 "$work/g.ppm" --car || fail "render with the car"
"$tool" render "$data" 1 "$work/h.ppm" --car --size 640x480 || fail "render at 640x480"
cmp -s "$work/g.ppm" "$work/h.ppm" || fail "--size 640x480 differs from the plain frame"
for size in 319x240 320x239 3841x2160 3840x2161 1280 x960 1280x -1280x960 1280x960x2 12a4x960 0x0; do
  "$tool" render "$data" 1 "$work/f.ppm" --size "$size" 2>"$work/err"
  [ $? -eq 2 ] || fail "--size $size is not a usage error"
  grep -q "usage" "$work/err" || fail "--size $size: no usage"
done
[ ! -e "$work/f.ppm" ] || fail "a refused size wrote a picture"
"$tool" render "$work/none.dat" 1 "$work/d.ppm" 2>/dev/null
[ $? -eq 1 ] || fail "a missing file is not refused"
echo "ok"
