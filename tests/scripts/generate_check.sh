#!/usr/bin/env bash
# ravolt-tool generate: two runs give the same bytes, the files are complete,
# no temporary file is left behind, and a bad folder is refused.
set -euo pipefail
BUILD=$1
TOOL="$BUILD/ravolt-tool"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
mkdir "$TMP/a" "$TMP/b"
"$TOOL" generate "$TMP/a" 2>/dev/null
"$TOOL" generate "$TMP/b" 2>/dev/null
for f in game2.dat music screech.wav; do
  [ -e "$TMP/a/$f" ] || { echo "missing $f"; exit 1; }
  cmp "$TMP/a/$f" "$TMP/b/$f" || { echo "$f differs between two runs"; exit 1; }
done
[ -s "$TMP/a/game2.dat" ] || { echo "game2.dat is empty"; exit 1; }
if ls -A "$TMP/a" | grep -q '\.tmp$'; then echo "temporary file left behind"; exit 1; fi
# The build's own copy is the same as a fresh one.
if [ -s "$BUILD/game2.dat" ]; then
  cmp "$BUILD/game2.dat" "$TMP/a/game2.dat" || { echo "build folder's game2.dat is stale or differs"; exit 1; }
fi
# A folder that does not exist is refused with status 1 and a message.
set +e
"$TOOL" generate "$TMP/missing" 2>"$TMP/err"; rc=$?
set -e
[ "$rc" = 1 ] || { echo "generate into a missing folder returned $rc"; exit 1; }
grep -q missing "$TMP/err" || { echo "no message naming the folder"; exit 1; }
# The file passes the inspector when there is one.
if "$TOOL" help 2>/dev/null | grep -q '^  info '; then
  "$TOOL" info "$TMP/a/game2.dat" >/dev/null
fi
echo ok
