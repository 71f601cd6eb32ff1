// Any resource file the check accepts must race: its first track is loaded
// as the game loads it and driven for a few hundred steps by a simple
// steering loop (full throttle, swinging left and right, braking now and
// then). Overflow, a division by zero or a float conversion out of range is
// a crash under the sanitizers; afterwards the camera must still be on the
// map with angles the renderer accepts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "race/game_state.h"
#include "race/race.h"
#include "screens/keys.h"
#include "shell/platform/headless.h"
#include "shell/startup.h"
#include "terrain/resource_check.h"
#include "terrain/voxel.h"
#include "tests/fuzz/common.h"
#include "window/game_window.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzScratch();
  return 0;
}

static void press(uint8* states, int32 action) { states[keys[2 * action]] |= keys[2 * action + 1]; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzzScratch() + "/race.dat";
  if (!writeWholeFile(path, data, size)) abort();
  std::string error;
  if (!checkResourceFile(path.c_str(), &error)) return 0;

  resourceFileName = path.c_str();
  char* info = nullptr;
  std::unique_ptr<voxel> world(new voxel(&td, &info));
  world->load(td.lightY, td.lightX, td.lightZ, td.smoothRadius, td.smoothWeight, td.ambient, td.normalSpan);
  world->loadProgress = 100;

  GameWindow* window = new GameWindow(world.get(), update);
  applyApplicationSettings(window, processor, fps);
  window->trackInfo = reinterpret_cast<int32*>(info);
  window->worldWidth = td.worldWidth;
  window->eyeHeight = td.eyeHeight;
  uint32* overlay = new uint32[SCREEN_WORDS]();
  window->overlay = overlay;
  window->trackLoaded = true;

  const bigtime_t start = 1000000;
  headless::useVirtualClock(start);
  headless::forceFocus(1);
  headless::clearKeys();
  splashScreen = 0;
  init = true;
  window->menuMode = false;
  const int32 rate = 100;
  for (long step = 1; step <= 400 && !window->menuMode; step++) {
    uint8 states[16] = {};
    press(states, ACCEL);
    press(states, (step / 40) % 2 ? LEFT : RIGHT);
    if (step % 97 < 10) press(states, BRAKE);
    headless::advanceClock(start + step * 1000000 / rate - system_time());
    window->frameRate = rate;
    headless::setKeyStates(states);
    update(window);
    if ((world->camX >> 8) < 0 || (world->camX >> 8) > MAP_SIZE - 1 || (world->camY >> 8) < 0 ||
        (world->camY >> 8) > MAP_SIZE - 1 || world->camAngle < 0 || world->camAngle > 2879 ||
        world->camRoll < 721 || world->camRoll > 2159) {
      fprintf(stderr, "fuzz_race: camera left the map or its angles at step %ld\n", step);
      abort();
    }
  }
  window->overlay = nullptr;
  delete window;
  delete[] overlay;
  delete[] info;
  return 0;
}
