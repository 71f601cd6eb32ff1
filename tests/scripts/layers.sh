#!/usr/bin/env bash
# The layers as the build sees them: only the platform library (shell/platform/)
# includes SDL, SDL_image, SDL_mixer or FluidSynth, or the platform's private
# header; the game folders include nothing from tools/, tests/ or bench/;
# base/ includes only the platform's public headers and itself.
# The platform library links those libraries privately, so their include path
# never reaches the game; this also catches <SDL2/...> spelt from /usr/include.
# Usage: layers.sh BUILD_DIR SOURCE_DIR
set -u
src=$2
cd "$src" || exit 1
fail=0
game=$(find base shell window terrain race screens -name '*.cpp' -o -name '*.h' | grep -v '^shell/platform/')
bad=$(grep -nE '#include *[<"](SDL2?/|SDL[_.a-z]*\.h|fluidsynth|shell/platform/platform_sdl\.h)' $game)
if [ -n "$bad" ]; then
  echo "FAIL: game files include the platform's libraries:"; echo "$bad"; fail=1
fi
bad=$(grep -nE '#include *"(tools|tests|bench)/' $game)
if [ -n "$bad" ]; then
  echo "FAIL: game files include tools, tests or bench:"; echo "$bad"; fail=1
fi
# (startup.h gives the window scale chosen on the command line.)
bad=$(grep -nE '#include *"(window|terrain|race|screens)/|#include *"shell/[a-z_]+\.h"' shell/platform/*.cpp shell/platform/*.h \
      | grep -v '"shell/startup\.h"')
if [ -n "$bad" ]; then
  echo "FAIL: the platform includes the game:"; echo "$bad"; fail=1
fi
bad=$(grep -nE '#include *"' base/*.cpp base/*.h | grep -vE '"(base/|shell/platform/be_[a-z_]+\.h)')
if [ -n "$bad" ]; then
  echo "FAIL: base includes the game:"; echo "$bad"; fail=1
fi
[ $fail -eq 0 ] && echo "layers: ok"
exit $fail
