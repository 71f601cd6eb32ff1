// The lap box, the lap times in truncated tenths and the qualifying test.
#include "tests/race_fixture.h"

#include "screens/text.h"

class RaceLap : public RaceTest {
protected:
  void SetUp() override {
    RaceTest::SetUp();
    // Box: 990 < x < 1010 and 990 < y < 1010; the car starts outside it.
    int32 box[5] = {1010, 990, 990, 1010, 653};
    memcpy(info + INFO_LAP_X_HIGH, box, sizeof box);
    info[1] = 900 * 256;
    init = false;
    world->camY = 900 * 256;
    hold({});
  }
  void enter() {
    world->camY = 1000 * 256;
    update(window);
  }
  void leave() {
    world->camY = 900 * 256;
    update(window);
  }
  // A whole lap of the given real microseconds: out, clock, back in.
  void lapOf(bigtime_t microseconds) {
    leave();
    headless::advanceClock(microseconds);
    enter();
  }
};

TEST_F(RaceLap, OnlyEnteringTheBoxEndsALap) {
  enter();
  EXPECT_EQ(lapNo, 0);
  EXPECT_TRUE(lap);
  int32 started = lap_time;
  EXPECT_EQ(started, (int32)(uint32)system_time());
  headless::advanceClock(5000000);
  update(window);  // still inside
  update(window);
  EXPECT_EQ(lapNo, 0);
  EXPECT_EQ(lap_time, started);
  lapOf(60000000);
  EXPECT_EQ(lapNo, 1);
  EXPECT_EQ(laps[0], 650u);
}

TEST_F(RaceLap, QualifiesInTruncatedTenths) {
  enter();
  lapOf(65370000);  // shown as 65.4, recorded as 653: equal to the qualifying time
  EXPECT_EQ(laps[0], 653u);
  EXPECT_TRUE(qualified);
  EXPECT_DOUBLE_EQ(fastest_lap, 65.37);

  resetGameState();
  init = false;
  info[INFO_QUALIFYING] = 652;
  world->camY = 900 * 256;
  update(window);
  enter();
  lapOf(65370000);
  EXPECT_FALSE(qualified);
  EXPECT_DOUBLE_EQ(fastest_lap, 65.37);
}

TEST_F(RaceLap, TheLapTextsAndTheirColours) {
  auto expectText = [&](const char* text, int32 x, int32 y, uint32 colour, int32 scale) {
    std::vector<uint32> expected(overlay, overlay + SCREEN_WORDS);
    drawString(world, text, expected.data(), x, y, colour, 0, scale);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), overlay)) << text;
  };
  enter();
  lapOf(70000000);  // slower than 65.3: a yellow new fastest lap
  expectText("Lap time: 70.0    ", 180, 440, 0xffff00, 1);
  expectText("Fastest lap: 70.0    ", 250, 420, 0xff0000, 2);
  lapOf(70000000);  // equal: not a new fastest, red
  expectText("Lap time: 70.0    ", 180, 440, 0xff0000, 1);
  lapOf(65000000);  // qualifies: green
  expectText("Lap time: 65.0    ", 180, 440, 0x008000, 1);
  expectText("Fastest lap: 65.0    ", 250, 420, 0x008000, 2);
  EXPECT_EQ(fastest_lap, 65.0);
  EXPECT_EQ(laps[1], 700u);
}

TEST_F(RaceLap, TheClockIsScaledByTheProcessorFigure) {
  window->cpuMhz = 1073;
  enter();
  lapOf(30000000);
  EXPECT_NEAR(fastest_lap, 60.03, 0.01);
}

TEST_F(RaceLap, TheEleventhEntryEndsTheRun) {
  enter();
  vvv = 12;
  for (int32 i = 0; i < 10; i++) lapOf(50050000 + i * 100000);
  EXPECT_EQ(lapNo, 10);
  EXPECT_EQ(laps[9], 509u);
  EXPECT_TRUE(window->menuMode);
  EXPECT_TRUE(reportScreen);
  EXPECT_EQ(vvv, 0.0);
  EXPECT_EQ(lap_time, -1);
  EXPECT_EQ(fastest_lap, 9999.0);
  EXPECT_TRUE(lap);
  // The report card's frames inside the box start no new lap.
  update(window);
  EXPECT_EQ(lapNo, 10);
}

TEST_F(RaceLap, AStartInsideTheBoxStartsTheClockAtOnce) {
  info[1] = 1000 * 256;
  init = true;
  window->menuMode = true;  // even on a screen step
  update(window);
  EXPECT_EQ(lapNo, 0);
  EXPECT_NE(lap_time, -1);
}
