// The race clock against a best lap with known gate times, the classic view
// that reads and draws none of it, and restart and respawn in the game step.
#include "tests/race_fixture.h"

#include <climits>
#include <vector>

#include "race/race_clock.h"
#include "race/race_internal.h"
#include "race/records.h"
#include "screens/text.h"

namespace {

// The car moves along y only; every box spans x 990..1010. Gate A lies
// north of the line, gate B south: a lap runs north, turns, and comes back.
const int32 LINE = 1000, GATE_A = 1200, GATE_B = 800, AWAY = 1100, FAR = 700;
const int32 KEY_BACKSPACE = 30, KEY_ENTER = 71;

class RaceClockTest : public RaceTest {
protected:
  int32 gated[GATED_ENTRIES] = {};

  void SetUp() override {
    RaceTest::SetUp();
    hudFull = true;
    int32 box[5] = {1010, 990, 990, 1010, 700};
    memcpy(info + INFO_LAP_X_HIGH, box, sizeof box);
    layTwoGates(gated, info, GATE_A, GATE_B);
    window->trackInfo = gated;
    world->infoBytes = (int32)sizeof gated;
    world->trackIndex = 0;
    world->camY = FAR * 256;
    hold({});
  }
  void TearDown() override {
    world->infoBytes = 0;
    world->trackIndex = -1;
    RaceTest::TearDown();
  }

  // The car at row y of the map after `seconds` more on the clock.
  void at(int32 y, double seconds = 1.0) {
    headless::advanceClock((bigtime_t)(seconds * 1000000));
    world->camY = y * 256 + 128;
    update(window);
  }
  // A key pressed for one step (and let go in the next).
  void press(int32 code) {
    headless::setKey(code, true);
    update(window);
    headless::setKey(code, false);
  }
  // Ink words of a colour in the split's place.
  int32 inkInSplit(uint32 colour) {
    int32 n = 0;
    for (int32 r = 340; r < 376; r++)
      for (int32 c = 251; c < 251 + 6 * 23; c++) n += overlay[r * SCREEN_W + c] == colour + 0x01000000u;
    return n;
  }
  void setBest(int32 lapTenths, std::vector<int32> gates) {
    raceClock.best = LapSplits();
    raceClock.best.lap = lapTenths;
    raceClock.best.count = (int32)gates.size();
    for (size_t g = 0; g < gates.size(); g++) raceClock.best.gate[g] = gates[g];
    raceClock.bestTrack = 0;
  }
};

TEST(RaceClockText, SplitsAreSignedTenths) {
  struct Case {
    int32 tenths, best;
    const char* text;
  };
  const Case cases[] = {
      {188, 200, "-1.2"}, {208, 200, "+0.8"}, {200, 200, "0.0"}, {195, 200, "-0.5"},
      {1434, 200, "+123.4"}, {0, 9, "-0.9"},
  };
  for (const Case& c : cases) {
    char text[16];
    formatSplit(text, sizeof text, splitTenths(c.tenths, c.best));
    EXPECT_STREQ(text, c.text) << c.tenths << " against " << c.best;
  }
  char text[16];
  formatSplit(text, sizeof text, INT_MIN);  // no real lap, but no overflow either
  EXPECT_STREQ(text, "-214748364.8");
}

TEST_F(RaceClockTest, SplitsAtEachGateAndTheLapsDifferenceAtTheLine) {
  setBest(650, {200, 450});
  at(FAR);
  at(LINE);  // the clock starts
  ASSERT_EQ(lapNo, 0);
  at(GATE_A, 18.7);
  EXPECT_EQ(raceClock.running.gate[0], 187);
  EXPECT_TRUE(raceClock.messageShown);
  EXPECT_EQ(raceClock.message, -13);
  EXPECT_GT(inkInSplit(0x00e000), 0) << "ahead: green";
  at(AWAY, 1.0);
  EXPECT_TRUE(raceClock.messageShown) << "a split stays about two seconds";
  at(AWAY, 1.0);
  EXPECT_FALSE(raceClock.messageShown);
  EXPECT_EQ(inkInSplit(0x00e000), 0) << "and is wiped";
  at(FAR, 8.0);
  at(GATE_B, 17.0);  // 45.7 s into the lap
  EXPECT_EQ(raceClock.message, 7);
  EXPECT_GT(inkInSplit(0xff2020), 0) << "behind: red";
  at(LINE, 20.0);  // a lap of 65.7 s
  ASSERT_EQ(lapNo, 1);
  EXPECT_EQ(laps[0], 657u);
  EXPECT_TRUE(raceClock.messageIsLap);
  EXPECT_EQ(raceClock.message, 7);
  EXPECT_EQ(raceClock.best.lap, 650) << "a slower lap leaves the best";
  EXPECT_EQ(raceClock.runFastest.lap, 657);
  EXPECT_EQ(raceClock.runFastest.gate[1], 457);

  // A faster lap: every split ahead, and it becomes the best to beat.
  at(GATE_A, 10.0);
  EXPECT_EQ(raceClock.message, -100);
  at(GATE_B, 20.0);
  EXPECT_EQ(raceClock.message, -150);
  at(LINE, 30.0);
  EXPECT_EQ(raceClock.message, -50);
  EXPECT_EQ(raceClock.best.lap, 600);
  EXPECT_EQ(raceClock.best.count, 2);
  EXPECT_EQ(raceClock.best.gate[0], 100);
  EXPECT_EQ(raceClock.best.gate[1], 300);
  EXPECT_EQ(raceClock.runFastest.lap, 600);
  at(GATE_A, 9.0);
  EXPECT_EQ(raceClock.message, -10) << "against the new best";
}

TEST_F(RaceClockTest, WithoutABestThereAreNoSplitsAndTheRecordGivesOne) {
  at(LINE);
  at(GATE_A, 10.0);
  EXPECT_FALSE(raceClock.messageShown);
  at(GATE_B, 10.0);
  at(LINE, 10.0);
  EXPECT_FALSE(raceClock.messageShown) << "a first lap has nothing to beat";
  EXPECT_EQ(raceClock.best.lap, 300);

  // A run on a track with a faster record takes it, with its gate times.
  records = RecordBook();
  records.enabled = true;
  records.trackHashes = {0x1};
  TrackRecord r;
  r.track = 1;
  r.hash = 0x1;
  r.bestLap = 250;
  r.gateCount = 2;
  r.gateTimes[0] = 80;
  r.gateTimes[1] = 170;
  records.lines.push_back(r);
  lap_time = -1;
  lap = false;
  at(FAR);
  at(LINE);
  EXPECT_EQ(raceClock.best.lap, 250);
  at(GATE_A, 9.0);
  EXPECT_EQ(raceClock.message, 10);
  records = RecordBook();
}

TEST_F(RaceClockTest, TheClassicViewReadsNoClockAtAGateAndDrawsNothingNew) {
  hudFull = false;
  at(LINE);
  std::vector<uint32> before(overlay, overlay + SCREEN_WORDS);
  at(GATE_A, 10.0);
  EXPECT_EQ(stepUsed & STEP_USED_CLOCK, 0) << "a gate reads the clock only for the splits";
  EXPECT_TRUE(std::equal(before.begin(), before.end(), overlay));
  hudFull = true;
  at(GATE_B, 10.0);
  EXPECT_NE(stepUsed & STEP_USED_CLOCK, 0);
}

TEST_F(RaceClockTest, TheLapTextShowsTheTenthsTheRecordsKeep) {
  at(LINE);
  at(GATE_A, 20.0);
  at(GATE_B, 20.0);
  at(LINE, 25.37);  // 65.37 s: classic shows 65.4, the record 65.3
  ASSERT_EQ(laps[0], 653u);
  std::vector<uint32> expected(overlay, overlay + SCREEN_WORDS);
  drawString(world, "Lap time: 65.3    ", expected.data(), 180, 440, 0x008000, 0, 1);
  drawString(world, "Fastest lap: 65.3    ", expected.data(), 250, 420, 0x008000, 0, 2);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), overlay));
}

TEST_F(RaceClockTest, AQualityOrDistanceKeySaysItsLevelForASecond) {
  // The sign's dark cells (the blank world has no font to ink them).
  auto signInk = [&]() {
    int32 n = 0;
    for (int32 r = 300; r < 318; r++)
      for (int32 c = 234; c < 234 + 15 * 12; c++) n += overlay[r * SCREEN_W + c] != 0;
    return n;
  };
  at(FAR);
  hold({Q2});
  at(FAR, 0.1);
  EXPECT_TRUE(raceClock.signShown);
  EXPECT_STREQ(raceClock.sign, "Quality 3");
  EXPECT_EQ(signInk(), ((23 * 8 + 22) / 2 + 1) * 18) << "as long as its nine letters";
  at(FAR, 0.5);  // held: no new sign, the first stays
  hold({});
  at(FAR, 0.5);
  EXPECT_FALSE(raceClock.signShown);
  EXPECT_EQ(signInk(), 0);
  hold({D1});
  at(FAR, 0.1);
  EXPECT_STREQ(raceClock.sign, "View distance 2");
  EXPECT_EQ(signInk(), ((23 * 14 + 22) / 2 + 1) * 18) << "fifteen letters";
  hold({});
  at(FAR, 1.0);
  hudFull = false;
  std::vector<uint32> before(overlay, overlay + SCREEN_WORDS);
  hold({Q0});
  at(FAR, 0.1);
  EXPECT_FALSE(raceClock.signShown) << "the classic view has no sign";
  EXPECT_TRUE(std::equal(before.begin(), before.end(), overlay));
}

TEST_F(RaceClockTest, RespawnStandsTheCarAtTheLapsLastGateFacingTheNext) {
  struct Case {
    const char* name;
    std::vector<int32> path;  // after the clock started at the line
    int32 y;                  // row it stands on
    int32 heading;            // towards the next gate (north 0, south 1440)
    bool inBox;
  };
  const Case cases[] = {
      {"before any gate: on the line", {AWAY}, LINE, 0, true},
      {"after the first", {GATE_A, AWAY}, GATE_A, 1440, false},
      {"after the last: towards the line", {GATE_A, FAR, GATE_B, 900}, GATE_B, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetGameState();
    hudFull = true;
    init = false;
    at(FAR);
    at(LINE);
    for (int32 y : c.path) at(y, 5.0);
    vvv = 12.5;
    angvel = 40;
    world->camX = 1004 * 256;
    world->camAngle = 777;
    int32 started = lap_time, gate = nextGate;
    press(KEY_ENTER);
    EXPECT_EQ(world->camX, 1000 * 256 + 128);
    EXPECT_EQ(world->camY, c.y * 256 + 128);
    EXPECT_EQ(world->camAngle, c.heading);
    EXPECT_EQ(vvv, 0.0);
    EXPECT_EQ(angvel, 0);
    EXPECT_EQ(lap_time, started) << "the clock runs on";
    EXPECT_EQ(lapNo, 0);
    EXPECT_EQ(nextGate, gate);
    EXPECT_EQ(lap, c.inBox);
    // Standing there ends no lap, and the lap still counts when it is driven on.
    at(c.y, 1.0);
    EXPECT_EQ(lapNo, 0);
  }
  // Before the clock runs it is the start.
  resetGameState();
  init = false;
  world->camX = world->camY = 900 * 256;
  press(KEY_ENTER);
  EXPECT_EQ(world->camX, 1000 * 256);
  EXPECT_EQ(world->camY, 1000 * 256);
  EXPECT_EQ(lap_time, -1);
}

TEST_F(RaceClockTest, RestartBeginsTheRunAgainAndRecordsNothing) {
  records = RecordBook();
  records.enabled = true;
  records.trackHashes = {0x1};
  at(LINE);
  at(GATE_A, 20.0);
  at(GATE_B, 20.0);
  at(LINE, 20.0);
  ASSERT_EQ(lapNo, 1);
  at(GATE_A, 3.0);
  vvv = 20;
  maxSpeed = 200;
  press(KEY_BACKSPACE);
  EXPECT_FALSE(window->menuMode) << "the race goes on";
  EXPECT_FALSE(reportScreen);
  EXPECT_TRUE(records.lines.empty()) << "nothing recorded";
  EXPECT_EQ(lapNo, -1);
  EXPECT_EQ(lap_time, -1);
  EXPECT_EQ(laps[0], 0u);
  EXPECT_EQ(fastest_lap, 9999.0);
  EXPECT_FALSE(qualified);
  EXPECT_EQ(nextGate, 0);
  EXPECT_EQ(maxSpeed, 0);
  EXPECT_EQ(vvv, 0.0);
  EXPECT_EQ(world->camX, 1000 * 256);
  EXPECT_EQ(world->camY, 1000 * 256);
  EXPECT_EQ(world->camAngle, 0);
  EXPECT_TRUE(drawCar);
  // Held, it does not restart again; the next crossing starts the clock.
  headless::setKey(KEY_BACKSPACE, true);
  at(FAR);
  at(LINE);
  headless::setKey(KEY_BACKSPACE, false);
  EXPECT_EQ(lapNo, 0);
  records = RecordBook();
}

TEST_F(RaceClockTest, BoundKeysAndOldReplaysNeitherRestartNorRespawn) {
  at(LINE);
  at(GATE_A, 5.0);
  keys[2 * ACCEL] = KEY_ENTER / 8;
  keys[2 * ACCEL + 1] = (uint8)(0x80 >> (KEY_ENTER % 8));
  press(KEY_ENTER);
  EXPECT_GT(vvv, 0.0) << "Enter accelerates here";
  EXPECT_EQ(world->camAngle, 0) << "a respawn would face gate B";
  memcpy(keys, defaultKeys, sizeof keys);
  restartKeysOn = false;
  press(KEY_BACKSPACE);
  restartKeysOn = true;
  EXPECT_EQ(lapNo, 0);
}

}  // namespace
