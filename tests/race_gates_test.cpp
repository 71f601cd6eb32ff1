// Gates: with them a lap ends only after every gate was taken in order since
// the lap began; without them (a 44-byte array, or a count of 0) the lap rule
// is the plain one.
#include "tests/race_fixture.h"

#include <vector>

#include "screens/text.h"

namespace {

// The car moves along y only; every box spans x 990..1010.
const int32 LINE = 1000, GATE_A = 1200, GATE_B = 800, AWAY = 1100, FAR = 700;

}  // namespace

class RaceGates : public RaceTest {
protected:
  // The base entries, the gate count and two gates: 1 north of the line, 2 south.
  int32 gated[INFO_FIRST_GATE + 8] = {};

  void SetUp() override {
    RaceTest::SetUp();
    int32 box[5] = {1010, 990, 990, 1010, 653};
    memcpy(info + INFO_LAP_X_HIGH, box, sizeof box);
    memcpy(gated, info, sizeof info);
    gated[INFO_GATE_COUNT] = 2;
    int32 gates[8] = {1010, 990, GATE_A - 5, GATE_A + 5, 1010, 990, GATE_B - 5, GATE_B + 5};
    memcpy(gated + INFO_FIRST_GATE, gates, sizeof gates);
    window->trackInfo = gated;
    world->infoBytes = (int32)sizeof gated;
    world->camY = FAR * 256;
    hold({});
  }
  void TearDown() override {
    world->infoBytes = 0;
    RaceTest::TearDown();
  }

  // The car at row y of the map after `seconds` more on the clock.
  void at(int32 y, double seconds = 1.0) {
    headless::advanceClock((bigtime_t)(seconds * 1000000));
    world->camY = y * 256 + 128;
    update(window);
  }
  // What the lap text's place shows after a step, against a given text.
  bool showsMissed(int32 gate) {
    std::vector<uint32> expected(overlay, overlay + SCREEN_WORDS);
    char text[64];
    snprintf(text, sizeof text, "Lap not counted: missed gate %d", (int)gate);
    drawString(world, "                  ", expected.data(), 180, 440, 0, 0, 1);
    drawString(world, text, expected.data(), 180, 440, 0xff0000, 0, 2);
    return std::equal(expected.begin(), expected.end(), overlay);
  }
};

TEST_F(RaceGates, AnEntryWithoutTheGatesChangesNoLapState) {
  struct Case {
    const char* name;
    std::vector<int32> path;  // after the start at the line
    int32 missed;             // gate named in the message, from 1
  };
  const Case cases[] = {
      {"a U-turn through the box", {AWAY, LINE}, 1},
      {"a cut past the second gate", {GATE_A, AWAY, LINE}, 2},
      {"the gates out of order", {GATE_B, FAR, GATE_A, AWAY, LINE}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetGameState();
    init = false;
    at(FAR);
    at(LINE);  // starts the clock
    ASSERT_EQ(lapNo, 0);
    int32 started = lap_time;
    laps[0] = 777;
    for (int32 y : c.path) at(y, 5.0);
    EXPECT_EQ(lapNo, 0);
    EXPECT_EQ(lap_time, started);
    EXPECT_EQ(laps[0], 777u);
    EXPECT_EQ(fastest_lap, 9999.0);
    EXPECT_FALSE(qualified);
    EXPECT_TRUE(lap);
    EXPECT_TRUE(showsMissed(c.missed));
    // Staying in the box repeats nothing; the clock ran on through it all.
    at(LINE);
    EXPECT_EQ(lapNo, 0);
  }
}

TEST_F(RaceGates, ALapThroughEveryGateInOrderCounts) {
  at(LINE);
  at(AWAY, 2.0);
  at(LINE, 2.0);  // a turn-round first: not counted, the clock runs on
  EXPECT_EQ(lapNo, 0);
  at(GATE_A, 10.0);
  at(FAR, 10.0);
  at(GATE_B, 10.0);
  at(LINE, 31.3);
  EXPECT_EQ(lapNo, 1);
  EXPECT_EQ(laps[0], 653u);  // all 65.3 s since the clock started
  EXPECT_TRUE(qualified);
  EXPECT_EQ(nextGate, 0);
  // The next lap needs the gates again.
  at(AWAY, 2.0);
  at(LINE, 2.0);
  EXPECT_EQ(lapNo, 1);
}

TEST_F(RaceGates, WithoutGatesEveryEntryEndsALapAsBefore) {
  // The same U-turns on the plain array, on an array whose count is 0, and
  // on a 44-byte array whose memory beyond it holds gates: all give the
  // plain rule's laps, texts and state.
  struct Variant {
    const char* name;
    const int32* array;
    int32 bytes;
  };
  int32 zero[INFO_FIRST_GATE + 8];
  memcpy(zero, gated, sizeof zero);
  zero[INFO_GATE_COUNT] = 0;
  const Variant variants[] = {{"plain", info, TRACK_INFO_MIN_BYTES},
                              {"count 0", zero, (int32)sizeof zero},
                              {"44 bytes", gated, TRACK_INFO_MIN_BYTES}};
  std::vector<uint32> plainOverlay;
  uint32 plainLaps[10];
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    resetGameState();
    init = false;
    memset(overlay, 0, SCREEN_WORDS * sizeof(uint32));
    window->trackInfo = const_cast<int32*>(v.array);
    world->infoBytes = v.bytes;
    at(FAR);
    at(LINE);
    for (double seconds : {70.0, 70.0, 65.0}) {
      at(AWAY, seconds / 2);
      at(LINE, seconds / 2);
    }
    EXPECT_EQ(lapNo, 3);
    EXPECT_EQ(laps[0], 700u);
    EXPECT_EQ(laps[2], 650u);
    EXPECT_TRUE(qualified);
    if (plainOverlay.empty()) {
      plainOverlay.assign(overlay, overlay + SCREEN_WORDS);
      memcpy(plainLaps, laps, sizeof laps);
    } else {
      EXPECT_TRUE(std::equal(plainOverlay.begin(), plainOverlay.end(), overlay));
      EXPECT_EQ(0, memcmp(plainLaps, laps, sizeof laps));
    }
  }
}

TEST(TrackInfoGates, TheCountIsReadOnlyWhenTheArrayHoldsItsGates) {
  int32 e[INFO_FIRST_GATE + 4 * MAX_GATES] = {};
  struct Case {
    int32 count, bytes, expected;
  } cases[] = {
      {3, TRACK_INFO_MIN_BYTES, 0},  // no count entry
      {3, gateInfoBytes(3), 3},      {3, gateInfoBytes(3) - 1, 0}, {MAX_GATES, gateInfoBytes(MAX_GATES), MAX_GATES},
      {MAX_GATES + 1, gateInfoBytes(MAX_GATES), 0}, {-1, gateInfoBytes(1), 0},
  };
  for (const Case& c : cases) {
    e[INFO_GATE_COUNT] = c.count;
    EXPECT_EQ((TrackInfo{e, c.bytes}.gateCount()), c.expected) << c.count << " gates, " << c.bytes << " bytes";
  }
}
