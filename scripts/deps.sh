#!/usr/bin/env bash
# Installs every Debian package the game, its tools and its tests need.
set -euo pipefail
PKGS=(build-essential cmake pkg-config git
      libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev
      libfluidsynth-dev timgm6mb-soundfont
      libfreetype-dev fonts-dejavu-core libpng-dev zlib1g-dev
      libgtest-dev libgmock-dev dpkg-dev)
if [ "${1:-}" = "--test" ]; then
  PKGS+=(xvfb xdotool imagemagick x11-utils clang libclang-rt-14-dev
         desktop-file-utils appstream file groff-base mandoc lintian weston pulseaudio pulseaudio-utils python3)
fi
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
