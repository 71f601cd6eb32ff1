// A race on a blank world: a detached game window over an empty store, the
// game state at its start values, a virtual clock, forced focus and the
// defaults for the keys. The world is shared by every test (it is large).
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "race/game_state.h"
#include "race/race.h"
#include "race/race_clock.h"
#include "screens/keys.h"
#include "shell/platform/headless.h"
#include "terrain/track_info.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

class RaceTest : public ::testing::Test {
protected:
  static voxel* world;
  GameWindow* window = nullptr;
  uint32* overlay = nullptr;
  int32 info[INFO_BASE_ENTRIES] = {};

  static void SetUpTestSuite() { world = new voxel(); }
  static void TearDownTestSuite() {
    delete world;
    world = nullptr;
  }

  void SetUp() override {
    memset(world->heightMap, 0, sizeof world->heightMap);
    memset(world->carImage, 0, sizeof world->carImage);
    resetGameState();
    hudFull = false;  // the classic view: the race clock's tests turn it on
    init = false;  // the camera stays where a test puts it
    memcpy(keys, defaultKeys, sizeof keys);
    window = new GameWindow(world, update);
    applyApplicationSettings(window, 2147, 100.0);
    overlay = new uint32[SCREEN_WORDS]();
    window->overlay = overlay;
    // Start in the middle of the map, heading 0, level; the lap box far away.
    int32 start[11] = {1000 * 256, 1000 * 256, 0, 0, 1440, 1440, 10, 5, 5, 10, 600};
    memcpy(info, start, sizeof info);
    window->trackInfo = info;
    window->worldWidth = 2000.0;
    window->eyeHeight = 1.5;
    window->trackLoaded = true;
    window->frameRate = 100;
    window->menuMode = false;
    splashScreen = 0;
    world->camX = world->camY = 1000 * 256;
    world->camZ = 0;
    world->camAngle = 0;
    world->camPitch = 1440;
    world->camRoll = 1440;
    headless::useVirtualClock(1000000);
    headless::forceFocus(1);
    headless::clearKeys();
  }

  void TearDown() override {
    headless::clearKeys();
    headless::forceFocus(-1);
    headless::useRealClock();
    window->overlay = nullptr;
    delete window;
    delete[] overlay;
    memcpy(keys, defaultKeys, sizeof keys);
    resetGameState();
    hudFull = true;
  }

  // Holds exactly these actions (and nothing else) for the next steps.
  void hold(std::initializer_list<int32> actions) {
    headless::clearKeys();
    uint8 states[16] = {};
    for (int32 a : actions) states[keys[2 * a]] |= keys[2 * a + 1];
    headless::setKeyStates(states);
  }

  // One game step after advancing the clock by one frame.
  void step(int32 rate = 100) {
    window->frameRate = rate;
    headless::advanceClock(1000000 / rate);
    update(window);
  }

  void setCell(int32 row, int32 column, int32 height, int32 surface) {
    world->heightMap[row * MAP_SIZE + column] = (uint16)((height & 0x3FFF) | (surface << 14));
  }
  void fillSurface(int32 surface) {
    for (int32 i = 0; i < MAP_CELLS; i++)
      world->heightMap[i] = (uint16)((world->heightMap[i] & 0x3FFF) | (surface << 14));
  }
  uint32 pixel(int32 column, int32 row) const { return overlay[row * SCREEN_W + column]; }
};

inline voxel* RaceTest::world = nullptr;

// A track's info array with the base entries of `info`, the extension tag
// and a GATE section of two gates across x 990..1010, five rows either side
// of rows a and b: GATED_ENTRIES entries.
const int32 GATES_AT = INFO_FIRST_SECTION + 2;  // the section's gate count
const int32 GATED_ENTRIES = GATES_AT + 9;
inline void layTwoGates(int32* gated, const int32* info, int32 a, int32 b) {
  memcpy(gated, info, INFO_BASE_ENTRIES * sizeof(int32));
  gated[INFO_EXTENSION_TAG] = (int32)INFO_TAG;
  gated[INFO_FIRST_SECTION] = (int32)SECTION_GATE;
  gated[INFO_FIRST_SECTION + 1] = 9;
  gated[GATES_AT] = 2;
  const int32 gates[8] = {1010, 990, a - 5, a + 5, 1010, 990, b - 5, b + 5};
  memcpy(gated + GATES_AT + 1, gates, sizeof gates);
}
