#!/usr/bin/env bash
# A player who crosses the line, stops, turns round and drives back over it
# has driven no lap: on the default data (which has gates) the scripted drive
# counts none, and on the same track repacked without its gates it counts the
# one the plain lap rule gives. The drive leaves the records alone.
# Usage: gates_e2e.sh BUILD_DIR SOURCE_DIR
set -u
source "$(dirname "$0")/lib/tool.sh"
status=0

# Over the line from the start, stop, turn round on the spot, drive back in.
cat >"$work/uturn" <<'SCRIPT'
450 ACCEL
200 BRAKE
32 LEFT ACCEL
400 ACCEL
SCRIPT

export XDG_DATA_HOME=$work/data HOME=$work/home
"$tool" drive "$data" 1 --script "$work/uturn" >"$work/gated" 2>"$work/err" || { cat "$work/err"; exit 1; }
if grep -q '^Lap ' "$work/gated" || ! grep -q '^qualified: no$' "$work/gated"; then
  echo "the default data counted a turn-round as a lap:"
  cat "$work/gated"
  status=1
fi

"$tool" unpack "$data" "$work/unpacked" >/dev/null || exit 1
if ! grep -q '^gate ' "$work/unpacked/manifest.txt"; then
  echo "the default data's manifest has no gate lines"
  status=1
fi
grep -v '^gate ' "$work/unpacked/manifest.txt" >"$work/unpacked/plain.txt"
"$tool" pack "$work/unpacked/plain.txt" "$work/plain.dat" || exit 1
"$tool" drive "$work/plain.dat" 1 --script "$work/uturn" >"$work/plain" 2>"$work/err" || { cat "$work/err"; exit 1; }
if [ "$(grep -c '^Lap [0-9]*: [0-9]*\.[0-9]s$' "$work/plain")" -ne 1 ]; then
  echo "without gates the turn-round should count one lap, as the plain rule does:"
  cat "$work/plain"
  status=1
fi
# The manifest with its gates packs back to the very same file.
"$tool" pack "$work/unpacked/manifest.txt" "$work/same.dat" || exit 1
cmp -s "$work/same.dat" "$data" || { echo "unpack and pack changed the default data"; status=1; }

if [ -e "$work/data" ] || [ -e "$work/home" ]; then
  echo "ravolt-tool drive wrote into the data folder:"
  find "$work/data" "$work/home" 2>/dev/null
  status=1
fi
[ $status -eq 0 ] && echo "turn-round: no lap with gates, one without"
exit $status
