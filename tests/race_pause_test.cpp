// Pause: the keys and the focus that start and end it, the frame that
// stays, and the lap clock that does not count the paused time.
#include "tests/race_fixture.h"

#include <algorithm>
#include <vector>

#include "screens/text.h"

namespace {
const int32 KEY_P = 48, KEY_PAUSE = 16, KEY_ESC = 1;
}

class RacePause : public RaceTest {
protected:
  void SetUp() override {
    RaceTest::SetUp();
    int32 box[5] = {1010, 990, 990, 1010, 653};
    memcpy(info + INFO_LAP_X_HIGH, box, sizeof box);
    world->camY = 900 * 256;
    hold({});
  }
  void TearDown() override {
    pauseOnFocusLoss = false;
    window->mouseButtons = 0;
    RaceTest::TearDown();
  }
  // Presses and releases a key, a step for each.
  void tap(int32 code) {
    headless::setKey(code, true);
    step();
    headless::setKey(code, false);
    step();
  }
  void enterBox() {
    world->camY = 1000 * 256;
    update(window);
  }
  void leaveBox() {
    world->camY = 900 * 256;
    update(window);
  }
};

TEST_F(RacePause, ThePausedTimeCountsInNoLap) {
  enterBox();  // the clock starts
  leaveBox();
  headless::advanceClock(20000000);
  tap(KEY_P);
  ASSERT_TRUE(paused);
  // Half a minute away; crossing the line meanwhile ends no lap.
  for (int i = 0; i < 30; i++) headless::advanceClock(1000000), update(window);
  enterBox();
  leaveBox();
  EXPECT_EQ(lapNo, 0);
  tap(KEY_P);
  ASSERT_FALSE(paused);
  headless::advanceClock(10000000);
  enterBox();
  EXPECT_EQ(lapNo, 1);
  // 20 s + 10 s and the four steps of the two taps, not the 30 s paused.
  EXPECT_EQ(laps[0], 300u);
}

TEST_F(RacePause, TheFrameStaysAndPausedIsShownThenTakenAway) {
  // A font with ink in every glyph, so the text shows.
  for (int32 i = 0; i < FONT_H * FONT_W; i++) world->fontBitmap[i] = i % 3 ? 200 : 0;
  vvv = 20.0;
  step();
  std::vector<uint32> before(overlay, overlay + SCREEN_WORDS);
  int32 x = world->camX, y = world->camY, angle = world->camAngle;
  double speed = vvv;
  headless::setKey(KEY_PAUSE, true);
  step();
  ASSERT_TRUE(paused);
  hold({ACCEL, LEFT});
  for (int i = 0; i < 20; i++) step();
  EXPECT_EQ(world->camX, x);
  EXPECT_EQ(world->camY, y);
  EXPECT_EQ(world->camAngle, angle);
  EXPECT_DOUBLE_EQ(vvv, speed);
  // "Paused" in white ink in the middle of the view.
  std::vector<uint32> expected(before);
  drawString(world, "Paused", expected.data(), 251, 222, 0xffffff, 0xFFFFFFFFu, 1);
  EXPECT_NE(expected, before);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), overlay));
  // A click goes on; what the text covered is back.
  window->mouseButtons = B_PRIMARY_MOUSE_BUTTON;
  step();
  EXPECT_FALSE(paused);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), overlay));
  step();
  EXPECT_FALSE(world->camX == x && world->camY == y);
  memset(world->fontBitmap, 0, sizeof world->fontBitmap);
}

TEST_F(RacePause, AHeldClickOrKeyDoesNotPauseAgain) {
  tap(KEY_P);
  ASSERT_TRUE(paused);
  window->mouseButtons = B_PRIMARY_MOUSE_BUTTON;
  step();
  ASSERT_FALSE(paused);
  for (int i = 0; i < 5; i++) step();  // the button stays down
  EXPECT_FALSE(paused);
  window->mouseButtons = 0;
  headless::setKey(KEY_P, true);
  step();
  ASSERT_TRUE(paused);
  step();  // P still held
  EXPECT_TRUE(paused);
}

TEST_F(RacePause, PIsAnActionsKeyOnceBoundAndPauseStillPauses) {
  keys[2 * ACCEL] = KEY_P / 8;
  keys[2 * ACCEL + 1] = 0x80 >> (KEY_P % 8);
  headless::setKey(KEY_P, true);
  step();
  EXPECT_FALSE(paused);
  EXPECT_GT(vvv, 0.0);  // it accelerates instead
  tap(KEY_PAUSE);
  EXPECT_TRUE(paused);
}

TEST_F(RacePause, LosingFocusPausesOnlyWhenTheOptionSaysSo) {
  vvv = 10.0;
  headless::forceFocus(0);
  int32 y = world->camY;
  step();
  EXPECT_FALSE(paused);
  EXPECT_NE(world->camY, y);  // the car carries on unseen

  pauseOnFocusLoss = true;
  step();
  ASSERT_TRUE(paused);
  y = world->camY;
  step();
  EXPECT_EQ(world->camY, y);
  // A click while still unfocused does nothing; the click that comes with
  // the focus goes on.
  window->mouseButtons = B_PRIMARY_MOUSE_BUTTON;
  step();
  EXPECT_TRUE(paused);
  window->mouseButtons = 0;
  step();
  headless::forceFocus(1);
  step();
  EXPECT_TRUE(paused);
  window->mouseButtons = B_PRIMARY_MOUSE_BUTTON;
  step();
  EXPECT_FALSE(paused);
}

TEST_F(RacePause, EscapeEndsAPausedRun) {
  enterBox();
  tap(KEY_P);
  ASSERT_TRUE(paused);
  headless::setKey(KEY_ESC, true);
  step();
  EXPECT_FALSE(paused);
  EXPECT_TRUE(window->menuMode);
  EXPECT_TRUE(reportScreen);
  EXPECT_EQ(lap_time, -1);
}

TEST_F(RacePause, TheScreensNeverPause) {
  window->menuMode = true;
  pauseOnFocusLoss = true;
  headless::forceFocus(0);
  tap(KEY_P);
  EXPECT_FALSE(paused);
}
