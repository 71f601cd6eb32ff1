// A detached game window over a hand-filled world store for the screen tests:
// every picture one solid colour, a font whose glyphs all differ, a virtual
// clock (so sleeps can be measured) and forced focus.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "race/game_state.h"
#include "screens/keys.h"
#include "screens/screens.h"
#include "screens/screens_internal.h"
#include "screens/text.h"
#include "shell/platform/headless.h"
#include "terrain/track_info.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

namespace screens_test {

const uint32 SPLASH = 0x101010, FRONT = 0x202020, FRONT_HELP = 0x303030, SETUP = 0x404040,
             SETUP_HELP = 0x505050;

inline void fill(uint32* picture, uint32 colour) {
  for (int32 i = 0; i < SCREEN_WORDS; i++) picture[i] = colour;
}

// One store for every test (it is large); the tests only read it.
inline voxel* sharedWorld() {
  static voxel* world = [] {
    voxel* w = new voxel();
    fill(w->splashImage, SPLASH);
    fill(w->frontImage, FRONT);
    fill(w->frontHelpImage, FRONT_HELP);
    fill(w->setupImage, SETUP);
    fill(w->setupHelpImage, SETUP_HELP);
    for (int32 r = 0; r < FONT_H; r++)
      for (int32 c = 0; c < FONT_W; c++)
        w->fontBitmap[r * FONT_W + c] = ((r * 31 + c * 7 + (c / 23) * 13) % 5) < 2 ? 200 : 10;
    return w;
  }();
  return world;
}

class ScreenTest : public ::testing::Test {
protected:
  GameWindow* window = nullptr;
  int32 info[INFO_BASE_ENTRIES] = {256000, 256000, 0, 0, 1440, 1440, 1010, 990, 990, 1010, 834};
  std::vector<uint32> expected;

  void SetUp() override {
    resetGameState();
    resetScreenState();
    memcpy(keys, defaultKeys, sizeof keys);
    prepareCharTable();
    headless::useVirtualClock(1000000);
    headless::forceFocus(1);
    headless::clearKeys();
    std::string config = std::string(RAVOLT_TEST_TMP) + "/screens-config";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    window = new GameWindow(sharedWorld(), nullptr);
    window->overlay = new uint32[SCREEN_WORDS]();
    window->trackInfo = info;
    window->trackLoaded = true;
    splashScreen = 0;  // most tests start on the front page
    expected.assign(SCREEN_WORDS, 0);
  }
  void TearDown() override {
    window->trackInfo = nullptr;  // ours, not the window's
    delete window;
    headless::forceFocus(-1);
    headless::useRealClock();
  }

  // Mouse state as the window keeps it (level and position).
  void mouse(int32 buttons, float x, float y) {
    window->mouseButtons = buttons;
    window->mouseWhere->x = x;
    window->mouseWhere->y = y;
  }
  // One screen step; returns the microseconds it slept.
  bigtime_t step() {
    bigtime_t before = system_time();
    screenStep(window);
    return system_time() - before;
  }
  uint32 at(int32 x, int32 y) const { return window->overlay[y * SCREEN_W + x]; }

  // The expected overlay: a picture, then texts drawn by the test itself.
  void expectPicture(uint32 colour) { expected.assign(SCREEN_WORDS, colour); }
  void expectText(const char* text, int32 x, int32 y, uint32 colour, uint32 background,
                  int32 scale) {
    drawString(sharedWorld(), text, expected.data(), x, y, colour, background, scale);
  }
  ::testing::AssertionResult overlayIsExpected() const {
    for (int32 i = 0; i < SCREEN_WORDS; i++)
      if (window->overlay[i] != expected[i])
        return ::testing::AssertionFailure()
               << "first difference at column " << i % SCREEN_W << ", row " << i / SCREEN_W
               << ": 0x" << std::hex << window->overlay[i] << " instead of 0x" << expected[i];
    return ::testing::AssertionSuccess();
  }
};

}  // namespace screens_test
