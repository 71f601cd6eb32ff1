#!/usr/bin/env bash
# Soak run (outside the test command): the whole game headless for FRAMES
# frames (default 100,000) over every default track, built with
# LeakSanitizer, resident memory sampled every 10,000 frames.
# Prints frames:, leaks:, rss_slope_kb_per_10k_frames: and more.
#   bench/soak.sh [FRAMES]
set -uo pipefail
cd "$(dirname "$0")/.."
frames=${1:-100000}
build=build-soak
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=leak -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=leak" >"$build.log" 2>&1 || { tail -30 "$build.log"; exit 1; }
cmake --build "$build" -j"$(nproc)" --target ravolt_core game_data >>"$build.log" 2>&1 ||
  { tail -30 "$build.log"; exit 1; }
# The soak program drives with the tools' autopilot.
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -g -fsanitize=leak -fno-omit-frame-pointer -I. \
  -DRAVOLT_VERSION='"soak"' -DRAVOLT_DATADIR='"/nonexistent"' \
  bench/soak.cpp tools/autopilot.cpp "$build/libravolt_core.a" "$build/libravolt_platform.a" \
  $(pkg-config --cflags --libs sdl2 SDL2_image SDL2_mixer fluidsynth) -lpthread \
  -o "$build/soak" >>"$build.log" 2>&1 || { tail -30 "$build.log"; exit 1; }

log="$build/soak.log"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy LSAN_OPTIONS="exitcode=23" \
  "$build/soak" "$build/game2.dat" "$frames" >"$log.out" 2>"$log"
status=$?
cat "$log.out"
leaks=$(grep -c 'leak of' "$log")
echo "leaks: $leaks"
[ $status -eq 0 ] && [ "$leaks" -eq 0 ] || { grep -A12 'leak of' "$log" | head -60; exit 1; }
