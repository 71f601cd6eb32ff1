#!/usr/bin/env bash
# cmake --install with DESTDIR under another prefix: exactly the expected files
# land inside DESTDIR and nowhere else, each package's component holds its own
# files, the desktop entry and the metainfo validate, the icons have their
# sizes, the man pages format cleanly, the Debian packages hold the same files
# and pass lintian, and the installed game finds its data from its own folder
# after the tree is moved. A linter that is not installed is skipped (said).
set -euo pipefail
BUILD=$1
SRC=$2
ID=io.github.ravolt.Ravolt
command -v file >/dev/null || { echo "SKIP: file is not installed (scripts/deps.sh --test)"; exit 77; }
[ -s "$BUILD/game2.dat" ] || { echo "SKIP: the build has no generated data (RAVOLT_DATA=OFF)"; exit 77; }
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
skipped=()
have() {
  command -v "$1" >/dev/null && return 0
  echo "SKIP: $1 is not installed, its check is left out (scripts/deps.sh --test)"
  skipped+=("$1")
  return 1
}
ROOT="$TMP/root"
PREFIX=/opt/ravolt
DESTDIR="$ROOT" cmake --install "$BUILD" --prefix "$PREFIX" >"$TMP/install.log" 2>&1 ||
  { cat "$TMP/install.log"; echo "install failed"; exit 1; }

# Everything CMake installed is under the prefix: no absolute destination
# escapes it (the list below then shows that DESTDIR held all of it).
if grep -v "^$PREFIX/" "$BUILD/install_manifest.txt"; then echo "installed outside the prefix (above)"; exit 1; fi

# The programs and what a desktop needs of them (the package ravolt) ...
game_files="games/ravolt
games/ravolt-tool
share/applications/$ID.desktop
share/metainfo/$ID.metainfo.xml
share/man/man6/ravolt.6.gz
share/man/man6/ravolt-tool.6.gz
share/doc/ravolt/copyright
share/doc/ravolt/changelog.Debian.gz
share/icons/hicolor/scalable/apps/$ID.svg"
for size in 16 22 24 32 48 64 128 256; do
  game_files+=$'\n'"share/icons/hicolor/${size}x${size}/apps/$ID.png"
done
# ... and the game's data (ravolt-data).
data_files="share/games/ravolt/game2.dat
share/games/ravolt/music
share/games/ravolt/screech.wav
share/games/ravolt/thump.wav
share/games/ravolt/ghost.png
share/doc/ravolt-data/copyright
share/doc/ravolt-data/changelog.Debian.gz"
listed() { (cd "$1" && find . -mindepth 1 \( -type f -o -type l \) | sed 's|^\./||' | sort); }
want() { printf '%s\n' "$1" | sed "s|^|$2|" | sort; }
same_files() {  # NAME EXPECTED ACTUAL
  [ "$2" = "$3" ] && return 0
  echo "$1: files differ from the expected list (- expected, + found):"
  diff <(echo "$2") <(echo "$3") || true
  exit 1
}
same_files "install" "$(want "$game_files"$'\n'"$data_files" "${PREFIX#/}/")" "$(listed "$ROOT")"
for component in game data; do
  DESTDIR="$TMP/$component" cmake --install "$BUILD" --prefix "$PREFIX" --component $component >"$TMP/install.log" 2>&1 ||
    { cat "$TMP/install.log"; echo "install of $component failed"; exit 1; }
  files=$game_files
  [ $component = data ] && files=$data_files
  same_files "component $component" "$(want "$files" "${PREFIX#/}/")" "$(listed "$TMP/$component")"
done
P="$ROOT$PREFIX"
[ -x "$P/games/ravolt" ] && [ -x "$P/games/ravolt-tool" ] || { echo "programs not executable"; exit 1; }
cmp "$BUILD/game2.dat" "$P/share/games/ravolt/game2.dat" || { echo "installed game2.dat differs"; exit 1; }
# Each package's copyright names the licence of LICENSE, in Debian's form.
for package in ravolt ravolt-data; do
  f="$P/share/doc/$package/copyright"
  head -1 "$f" | grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
    { echo "$f is not machine-readable"; exit 1; }
  grep -q "^License: Expat" "$f" || { echo "$f names no Expat (MIT) licence"; exit 1; }
  zcat "$P/share/doc/$package/changelog.Debian.gz" | head -1 | grep -q "^ravolt (" ||
    { echo "$package's changelog does not start with an entry"; exit 1; }
done
grep -q "^MIT License" "$SRC/LICENSE" || { echo "LICENSE is not the MIT licence"; exit 1; }

if have desktop-file-validate; then
  out=$(desktop-file-validate "$P/share/applications/$ID.desktop" 2>&1) && [ -z "$out" ] ||
    { echo "$out"; echo "desktop entry invalid"; exit 1; }
fi
if have appstreamcli; then
  # Pedantic: only the capitals of the component id, which names the desktop
  # entry and the icons since the first release, may be reported.
  out=$(appstreamcli validate --pedantic --no-net "$P/share/metainfo/$ID.metainfo.xml" 2>&1) ||
    { echo "$out"; echo "metainfo invalid"; exit 1; }
  if echo "$out" | grep '^[EWIP]:' | grep -v "cid-contains-uppercase-letter"; then
    echo "$out"; echo "appstreamcli reports the lines above"; exit 1
  fi
fi
grep -qx "StartupWMClass=$ID" "$P/share/applications/$ID.desktop" ||
  { echo "desktop entry's StartupWMClass is not $ID"; exit 1; }
grep -q "<project_license>MIT</project_license>" "$P/share/metainfo/$ID.metainfo.xml" ||
  { echo "metainfo names no MIT licence"; exit 1; }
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
if have mandoc; then
  for page in ravolt ravolt-tool; do
    warnings=$(zcat "$P/share/man/man6/$page.6.gz" | mandoc -Tlint 2>&1 | sed "s|^mandoc: <stdin>|$page.6|") || true
    [ -z "$warnings" ] || { echo "$warnings"; exit 1; }
  done
fi
for option in --data --scale --help --version; do
  zcat "$P/share/man/man6/ravolt.6.gz" | grep -q -- "${option//-/\\\\-}" || { echo "ravolt.6 lacks $option"; exit 1; }
done
for command in $("$BUILD/ravolt-tool" --help | sed -n 's/^  \([a-z]\+\) .*/\1/p'); do
  zcat "$P/share/man/man6/ravolt-tool.6.gz" | grep -q "^\.BI \"$command " ||
    { echo "ravolt-tool.6 lacks the command $command"; exit 1; }
done

# The Debian packages: the same files under /usr, ravolt needing ravolt-data
# at its own version, the data for every architecture, and lintian (errors,
# warnings and pedantic tags) has nothing to say.
if have dpkg-deb; then
  cpack --config "$BUILD/CPackConfig.cmake" -B "$TMP/deb" >"$TMP/cpack.log" 2>&1 ||
    { cat "$TMP/cpack.log"; echo "cpack failed"; exit 1; }
  game_deb=$(ls "$TMP"/deb/ravolt_*.deb)
  data_deb=$(ls "$TMP"/deb/ravolt-data_*_all.deb)
  debfiles() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort; }
  same_files "package ravolt" "$(want "$game_files" usr/)" "$(debfiles "$game_deb")"
  same_files "package ravolt-data" "$(want "$data_files" usr/)" "$(debfiles "$data_deb")"
  deb_version=$(dpkg-deb -f "$game_deb" Version)
  [ "$(dpkg-deb -f "$data_deb" Version)" = "$deb_version" ] || { echo "the packages' versions differ"; exit 1; }
  dpkg-deb -f "$game_deb" Depends | grep -q "ravolt-data (= $deb_version)" ||
    { echo "ravolt does not depend on ravolt-data (= $deb_version)"; exit 1; }
  for field in Maintainer Homepage; do
    value=$(dpkg-deb -f "$game_deb" $field)
    [ -n "$value" ] && ! echo "$value" | grep -qi "example\." || { echo "$field '$value' is a placeholder"; exit 1; }
  done
  if have lintian; then
    out=$(lintian --pedantic "$game_deb" "$data_deb" 2>&1 | grep -v "running with root privileges") || true
    [ -z "$out" ] || { echo "$out"; echo "lintian reports the lines above"; exit 1; }
  fi
fi

# Moved to another folder, the game still finds its data as
# ../share/games/ravolt from its games folder (and from nowhere else: the working folder is empty and
# the compiled-in folder is the original prefix, which does not exist here).
[ ! -e "$PREFIX" ] || { echo "SKIP: $PREFIX exists on this machine"; exit 77; }
mv "$P" "$TMP/moved"
mkdir "$TMP/work"
export XDG_CONFIG_HOME="$TMP/config" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
set +e
(cd "$TMP/work" && timeout 3 "$TMP/moved/games/ravolt" >"$TMP/out" 2>&1); rc=$?
set -e
[ "$rc" = 124 ] || { cat "$TMP/out"; echo "the moved game did not start (status $rc)"; exit 1; }
mv "$TMP/moved/share/games/ravolt/game2.dat" "$TMP/game2.dat"
set +e
(cd "$TMP/work" && timeout 10 "$TMP/moved/games/ravolt" >"$TMP/out" 2>&1); rc=$?
set -e
[ "$rc" = 1 ] || { cat "$TMP/out"; echo "without its data the game returned $rc, not 1"; exit 1; }
grep -qF "$TMP/moved/share/games/ravolt/game2.dat" "$TMP/out" ||
  { cat "$TMP/out"; echo "the search does not name ../share/games/ravolt from the program"; exit 1; }
if [ ${#skipped[@]} -gt 0 ]; then echo "ok, without: ${skipped[*]}"; else echo ok; fi
