// The car view's needle, the assist marks, the top speed and the frame-rate text.
#include "tests/race_fixture.h"

#include <cmath>
#include <vector>

#include "race/car_model.h"
#include "screens/text.h"

using RaceDisplay = RaceTest;

static const uint32 FACE = 0x012c2c2c, WHITE = 0x01ffffff, RED = 0x01ff0000;

TEST_F(RaceDisplay, TheNeedleIsErasedAndRedrawnOnTheDial) {
  for (int32 i = 0; i < SCREEN_WORDS; i++) world->carImage[i] = FACE;
  world->carImage[0] = 0x01123456;
  hold({});
  vvv = 0;
  step();
  EXPECT_EQ(pixel(0, 0), 0x01123456u);  // the car picture was copied
  EXPECT_FALSE(drawCar);
  for (int32 r = 0; r < 40; r++) EXPECT_EQ(pixel(60 - r, 60), WHITE) << r;  // 0 m/s points left

  overlay[0] = 0;  // no second copy of the picture in the same race
  vvv = 27.5;
  skid = true;
  world->camPitch = 1440;
  step();
  EXPECT_EQ(overlay[0], 0u);
  EXPECT_EQ(pixel(21, 60), FACE);   // the old needle is gone ...
  EXPECT_EQ(pixel(60, 98), RED);    // ... the new one points up, red while sliding
  EXPECT_EQ(pixel(60, 60), RED);
}

TEST_F(RaceDisplay, AboveFiftyFiveTheNeedlePassesBelowThePivot) {
  hold({});
  angvel = 0;
  vvv = 59;
  gear = 0.5f;
  step();
  // oldvvv is the speed drawn, after this step's drive
  double a = oldvvv * DIAL_PI / 55.0;
  EXPECT_LT(sin(a), 0);
  EXPECT_EQ(pixel(60 - (int32)(cos(a) * 39), 60 + (int32)(sin(a) * 39)), WHITE);
}

TEST_F(RaceDisplay, WithTheCarViewOffNothingIsCopiedOrDrawn) {
  window->carView = false;
  world->carImage[5] = 0x01abcdef;
  step();
  EXPECT_EQ(overlay[5], 0u);
  EXPECT_TRUE(drawCar);
}

TEST_F(RaceDisplay, TopSpeedInTenths) {
  window->carView = false;
  headless::forceFocus(0);  // keep the speed as set
  vvv = 12.345;
  step();
  EXPECT_EQ(maxSpeed, 123);
  vvv = 5;
  step();
  EXPECT_EQ(maxSpeed, 123);
}

TEST_F(RaceDisplay, TheFrameRateTextEveryTenSteps) {
  window->carView = false;
  window->showFrameRate = true;
  for (int32 rate : {50, 100, 120}) {
    std::vector<uint32> before(overlay, overlay + SCREEN_WORDS);
    for (int32 i = 0; i < 9; i++) step(rate);
    EXPECT_EQ(frCount, 9);
    EXPECT_EQ(frSum, 9 * rate);
    step(rate);
    EXPECT_EQ(frCount, 0);
    EXPECT_EQ(frSum, 0);
    char text[16];
    snprintf(text, sizeof text, "%d fps", rate);
    drawString(world, text, before.data(), 540, 460, 0xffffff, 0, 2);
    drawString(world, " ", before.data(), 0, 440, 0xffffff, 0, 1);  // the assist marks
    drawString(world, " ", before.data(), 23, 440, 0xffffff, 0, 1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), overlay)) << rate;
  }
  // Switched off, the text is wiped on every step and the count pauses.
  window->showFrameRate = false;
  step();
  std::vector<uint32> wiped(overlay, overlay + SCREEN_WORDS);
  drawString(world, "       ", wiped.data(), 540, 460, 0xffffff, 0, 2);
  EXPECT_TRUE(std::equal(wiped.begin(), wiped.end(), overlay));
  EXPECT_EQ(frCount, 0);
}

TEST_F(RaceDisplay, AShorterFrameRateTextLeavesNoTailOfTheLongerOne) {
  window->carView = false;
  window->showFrameRate = true;
  // Ink in every glyph but the blank (glyph 72).
  for (int32 i = 0; i < FONT_H * FONT_W; i++) world->fontBitmap[i] = i % 3 && (i % FONT_W) / 23 != 72 ? 200 : 0;
  for (int32 i = 0; i < 10; i++) step(100);
  for (int32 i = 0; i < 10; i++) step(98);
  // Exactly what "98 fps" alone draws on a clean layer: no "s" left of "100 fps".
  std::vector<uint32> expected(SCREEN_WORDS, 0);
  drawString(world, "98 fps", expected.data(), 540, 460, 0xffffff, 0, 2);
  drawString(world, " ", expected.data(), 0, 440, 0xffffff, 0, 1);
  drawString(world, " ", expected.data(), 23, 440, 0xffffff, 0, 1);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), overlay));
  memset(world->fontBitmap, 0, sizeof world->fontBitmap);
}

TEST_F(RaceDisplay, TheAssistMarks) {
  window->carView = false;
  autobrake = true;
  autobrakeon = true;
  step();
  std::vector<uint32> expected(SCREEN_WORDS, 0);
  drawString(world, "A", expected.data(), 0, 440, 0xffffff, 0, 1);
  drawString(world, "B", expected.data(), 23, 440, 0xff0000, 0, 1);
  drawString(world, "       ", expected.data(), 540, 460, 0xffffff, 0, 2);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), overlay));
  // Switching the assist off with its key blanks both in the same step.
  hold({AUTOBRAKE});
  step();
  EXPECT_FALSE(autobrake);
  EXPECT_FALSE(autobrakeon);
  drawString(world, " ", expected.data(), 0, 440, 0xffffff, 0, 1);
  drawString(world, " ", expected.data(), 23, 440, 0xffffff, 0, 1);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), overlay));
}
