#!/usr/bin/env bash
# Untrusted files through the tool and the game: a FIFO, a folder, a device
# or a symlink loop where game2.dat, a picture or the settings file should
# be, a size bomb in a record, and a symlink planted where a file is written.
# Each must end at once with its status and a line naming what is wrong;
# nothing may hang (every command runs under a timeout) or write through a
# planted link.
#   bash hostile_files.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
BUILD=$(cd "${1:?usage: hostile_files.sh BUILD_DIR SOURCE_DIR}" && pwd)
TOOL="$BUILD/ravolt-tool"
GAME="$BUILD/ravolt"
echo_() { echo "hostile_files: $*"; }
[ -x "$TOOL" ] || { echo_ "SKIPPED: $TOOL does not exist"; exit 0; }
[ -s "$BUILD/game2.dat" ] || { echo_ "SKIPPED: $BUILD/game2.dat is missing"; exit 0; }

WORK=$(mktemp -d /tmp/ravolt-hostile.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo_ "FAILED: $*"; failures=$((failures + 1)); }

# expect NAME STATUS TEXT COMMAND...: COMMAND ends within 20 s with STATUS
# and TEXT in its stderr, and no sanitizer report.
expect() {
  local name=$1 status=$2 text=$3
  shift 3
  timeout 20 "$@" >"$WORK/out" 2>"$WORK/err" </dev/null
  local got=$?
  if [ $got -eq 124 ]; then fail "$name: hung"; return; fi
  if grep -E -q 'Sanitizer|runtime error|Segmentation' "$WORK/err"; then fail "$name: crashed"; cat "$WORK/err"; return; fi
  [ $got -eq "$status" ] || { fail "$name: status $got, expected $status"; cat "$WORK/err"; return; }
  grep -F -q -- "$text" "$WORK/err" || { fail "$name: no '$text' in: $(cat "$WORK/err")"; return; }
  echo_ "ok: $name"
}

mkfifo "$WORK/fifo.dat"
mkdir "$WORK/dir.dat"
ln -s loop.dat "$WORK/loop.dat"
ln -s /dev/zero "$WORK/zero.dat"
for kind in "fifo:is a FIFO" "dir:is a directory" "loop:is a symlink loop" "zero:is a character device"; do
  f=${kind%%:*} text=${kind#*:}
  expect "info on a $f" 1 "$WORK/$f.dat: $text" "$TOOL" info "$WORK/$f.dat"
  expect "dump on a $f" 1 "$WORK/$f.dat: $text" "$TOOL" dump "$WORK/$f.dat" 1 "$WORK/dump-$f"
done

# pack: a manifest naming /dev/zero or a FIFO as a picture is refused at once.
"$TOOL" unpack "$BUILD/game2.dat" "$WORK/parts" >/dev/null 2>&1 || fail "unpack"
manifest="$WORK/parts/manifest.txt"
[ -f "$manifest" ] || manifest=$(ls "$WORK"/parts/*.txt 2>/dev/null | head -1)
if [ -f "$manifest" ]; then
  first=$(grep -m1 -o '[^ ]*\.png' "$manifest")
  sed "s|$first|/dev/zero|" "$manifest" >"$WORK/parts/zero.txt"
  expect "pack reading /dev/zero" 1 "/dev/zero: is a character device" "$TOOL" pack "$WORK/parts/zero.txt" "$WORK/out.dat"
  sed "s|$first|$WORK/fifo.dat|" "$manifest" >"$WORK/parts/fifo.txt"
  expect "pack reading a FIFO" 1 "fifo.dat: is a FIFO" "$TOOL" pack "$WORK/parts/fifo.txt" "$WORK/out.dat"
  expect "pack with a FIFO for a manifest" 1 "is a FIFO" "$TOOL" pack "$WORK/fifo.dat" "$WORK/out.dat"
  # Writing OUT through the user's symlink keeps the link.
  ln -s real-out.dat "$WORK/linked-out.dat"
  if timeout 60 "$TOOL" pack "$manifest" "$WORK/linked-out.dat" && [ -L "$WORK/linked-out.dat" ] &&
     cmp -s "$WORK/real-out.dat" "$BUILD/game2.dat"; then
    echo_ "ok: pack writes through a symlinked OUT"
  else
    fail "pack through a symlinked OUT"
  fi
else
  fail "unpack wrote no manifest"
fi

# A size bomb: the colour map's PNG header claims 30000 x 30000 (CRC mended).
python3 - "$BUILD/game2.dat" "$WORK/bomb.dat" <<'PY'
import struct, sys, zlib
data = bytearray(open(sys.argv[1], 'rb').read())
sizes = struct.unpack_from('<5i', data, 0)
at = 20 + sum(sizes)
n = struct.unpack_from('<i', data, at + 56)[0]
track = struct.unpack_from('<5i', data, at + 60 + n)
colour = at + 80 + n + track[0] + track[1]
struct.pack_into('>II', data, colour + 16, 30000, 30000)
struct.pack_into('>I', data, colour + 29, zlib.crc32(bytes(data[colour + 12:colour + 29])))
open(sys.argv[2], 'wb').write(data)
PY
expect "info on a size bomb" 1 "track 1: colour map: wrong size: 30000 × 30000, expected 2000 × 2000 (PNG" \
  "$TOOL" info "$WORK/bomb.dat"
if [ -x /usr/bin/time ]; then
  /usr/bin/time -f '%M' -o "$WORK/time" "$TOOL" info "$WORK/bomb.dat" >/dev/null 2>&1
  echo_ "peak resident on the bomb: $(tail -1 "$WORK/time") kB"
fi

# The game: a FIFO at the settings path is named and the defaults used, and a
# game2.dat that is a folder is named as one, not as missing.
if [ -x "$GAME" ]; then
  mkdir -p "$WORK/home/.config/ravolt" "$WORK/data"
  mkfifo "$WORK/home/.config/ravolt/ravolt.conf"
  mkdir "$WORK/data/game2.dat"
  expect "game with a folder for game2.dat" 1 "game2.dat: is a directory" \
    env HOME="$WORK/home" XDG_CONFIG_HOME= SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$GAME" --data "$WORK/data"
  grep -F -q "ravolt.conf: is a FIFO" "$WORK/err" || fail "game: FIFO settings file not named: $(cat "$WORK/err")"
  # --data relative to where the game was started, with the game named by an absolute path.
  rm -rf "$WORK/data/game2.dat"
  mkfifo "$WORK/data/game2.dat"
  (cd "$WORK" && expect "game with --data relative and a FIFO for game2.dat" 1 "$WORK/data/game2.dat: is a FIFO" \
    env HOME="$WORK/home" XDG_CONFIG_HOME= SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$GAME" --data data)
fi

[ $failures -eq 0 ] || { echo_ "$failures failed"; exit 1; }
echo_ "all passed"
