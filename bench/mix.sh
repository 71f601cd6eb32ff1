#!/usr/bin/env bash
# The mix levels (outside the test command): every sound at the game's own
# gains recorded with SDL's disk audio driver, then the RMS and peak of each.
#   bench/mix.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -s "$build/music" ] || { echo "mix: $build/music missing (build the game data first)"; exit 1; }
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -I. -DRAVOLT_VERSION='"mix"' -DRAVOLT_DATADIR='"/nonexistent"' \
  bench/mix.cpp "$build/libravolt_core.a" "$build/libravolt_platform.a" \
  $(pkg-config --cflags --libs sdl2 SDL2_image SDL2_mixer fluidsynth) -lpthread \
  -o "$build/mix" || exit 1
out=$(mktemp /tmp/ravolt-mix.XXXXXX.raw)
"$build/mix" "$build" "$out"
status=$?
rm -f "$out"
exit $status
