#!/usr/bin/env bash
# cmake --install with DESTDIR under another prefix: exactly the expected files
# land inside DESTDIR and nowhere else, the desktop entry and the metainfo
# validate, the icons have their sizes, the man pages format cleanly, and the
# installed game finds its data from its own folder after the tree is moved.
set -euo pipefail
BUILD=$1
SRC=$2
ID=io.github.ravolt.Ravolt
for tool in desktop-file-validate appstreamcli file; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/deps.sh --test)"; exit 77; }
done
[ -s "$BUILD/game2.dat" ] || { echo "SKIP: the build has no generated data (RAVOLT_DATA=OFF)"; exit 77; }
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
ROOT="$TMP/root"
PREFIX=/opt/ravolt
DESTDIR="$ROOT" cmake --install "$BUILD" --prefix "$PREFIX" >"$TMP/install.log" 2>&1 ||
  { cat "$TMP/install.log"; echo "install failed"; exit 1; }

# Everything CMake installed is under the prefix: no absolute destination
# escapes it (the list below then shows that DESTDIR held all of it).
if grep -v "^$PREFIX/" "$BUILD/install_manifest.txt"; then echo "installed outside the prefix (above)"; exit 1; fi

expected="bin/ravolt
bin/ravolt-tool
share/applications/$ID.desktop
share/metainfo/$ID.metainfo.xml
share/man/man6/ravolt.6.gz
share/man/man6/ravolt-tool.6.gz
share/ravolt/game2.dat
share/ravolt/music
share/ravolt/screech.wav
share/ravolt/thump.wav
share/ravolt/ghost.png
share/icons/hicolor/scalable/apps/$ID.svg"
for size in 16 22 24 32 48 64 128 256; do
  expected+=$'\n'"share/icons/hicolor/${size}x${size}/apps/$ID.png"
done
actual=$(cd "$ROOT" && find . -mindepth 1 \( -type f -o -type l \) | sed 's|^\./||' | sort)
want=$(printf '%s\n' "$expected" | sed "s|^|${PREFIX#/}/|" | sort)
if [ "$actual" != "$want" ]; then
  echo "installed files differ from the expected list (- expected, + installed):"
  diff <(echo "$want") <(echo "$actual") || true
  exit 1
fi
P="$ROOT$PREFIX"
[ -x "$P/bin/ravolt" ] && [ -x "$P/bin/ravolt-tool" ] || { echo "programs not executable"; exit 1; }
cmp "$BUILD/game2.dat" "$P/share/ravolt/game2.dat" || { echo "installed game2.dat differs"; exit 1; }

desktop-file-validate "$P/share/applications/$ID.desktop" || { echo "desktop entry invalid"; exit 1; }
appstreamcli validate --no-net "$P/share/metainfo/$ID.metainfo.xml" || { echo "metainfo invalid"; exit 1; }
# The metainfo names the desktop entry and the version that was built.
grep -q "<launchable type=\"desktop-id\">$ID.desktop</launchable>" "$P/share/metainfo/$ID.metainfo.xml" ||
  { echo "metainfo's launchable is not $ID.desktop"; exit 1; }
version=$("$BUILD/ravolt" --version | awk '{print $2}')
grep -q "<release version=\"$version\"" "$P/share/metainfo/$ID.metainfo.xml" ||
  { echo "metainfo has no release $version"; exit 1; }
grep -qx "Icon=$ID" "$P/share/applications/$ID.desktop" || { echo "desktop entry names another icon"; exit 1; }

for size in 16 22 24 32 48 64 128 256; do
  f="$P/share/icons/hicolor/${size}x${size}/apps/$ID.png"
  file -b "$f" | grep -q "^PNG image data, $size x $size, 8-bit/color RGBA" ||
    { echo "$f: $(file -b "$f"), not a $size x $size RGBA PNG"; exit 1; }
done
file -b "$P/share/icons/hicolor/scalable/apps/$ID.svg" | grep -q "SVG" || { echo "scalable icon is no SVG"; exit 1; }

# Both man pages format without a warning and document every command and option.
for page in ravolt ravolt-tool; do
  gzip -t "$P/share/man/man6/$page.6.gz" || { echo "$page.6.gz is not gzip"; exit 1; }
  if command -v groff >/dev/null; then
    warnings=$(zcat "$P/share/man/man6/$page.6.gz" | groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || { echo "$page.6: $warnings"; exit 1; }
  fi
done
for option in --data --scale --help --version; do
  zcat "$P/share/man/man6/ravolt.6.gz" | grep -q -- "${option//-/\\\\-}" || { echo "ravolt.6 lacks $option"; exit 1; }
done
for command in $("$BUILD/ravolt-tool" --help | sed -n 's/^  \([a-z]\+\) .*/\1/p'); do
  zcat "$P/share/man/man6/ravolt-tool.6.gz" | grep -q "^\.BI \"$command " ||
    { echo "ravolt-tool.6 lacks the command $command"; exit 1; }
done

# Moved to another folder, the game still finds its data as ../share/ravolt
# from its bin folder (and from nowhere else: the working folder is empty and
# the compiled-in folder is the original prefix, which does not exist here).
[ ! -e "$PREFIX" ] || { echo "SKIP: $PREFIX exists on this machine"; exit 77; }
mv "$P" "$TMP/moved"
mkdir "$TMP/work"
export XDG_CONFIG_HOME="$TMP/config" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
set +e
(cd "$TMP/work" && timeout 3 "$TMP/moved/bin/ravolt" >"$TMP/out" 2>&1); rc=$?
set -e
[ "$rc" = 124 ] || { cat "$TMP/out"; echo "the moved game did not start (status $rc)"; exit 1; }
mv "$TMP/moved/share/ravolt/game2.dat" "$TMP/game2.dat"
set +e
(cd "$TMP/work" && timeout 10 "$TMP/moved/bin/ravolt" >"$TMP/out" 2>&1); rc=$?
set -e
[ "$rc" = 1 ] || { cat "$TMP/out"; echo "without its data the game returned $rc, not 1"; exit 1; }
grep -qF "$TMP/moved/share/ravolt/game2.dat" "$TMP/out" ||
  { cat "$TMP/out"; echo "the search does not name ../share/ravolt from the program"; exit 1; }
echo ok
