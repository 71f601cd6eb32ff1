// Gates: with them a lap ends only after every gate was taken in order since
// the lap began; without them (a 44-byte array, a count of 0, or entries after
// the base ones with no extension tag) the lap rule is the plain one.
#include "tests/race_fixture.h"

#include <vector>

#include "screens/text.h"

namespace {

// The car moves along y only; every box spans x 990..1010.
const int32 LINE = 1000, GATE_A = 1200, GATE_B = 800, AWAY = 1100, FAR = 700;

}  // namespace

class RaceGates : public RaceTest {
protected:
  // The base entries, the tag, and a GATE section of two gates: 1 north of
  // the line, 2 south.
  int32 gated[GATED_ENTRIES] = {};

  void SetUp() override {
    RaceTest::SetUp();
    int32 box[5] = {1010, 990, 990, 1010, 653};
    memcpy(info + INFO_LAP_X_HIGH, box, sizeof box);
    layTwoGates(gated, info, GATE_A, GATE_B);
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
  // The same U-turns on the plain array, on an array whose count is 0, on a
  // 44-byte array whose memory beyond it holds gates, and on arrays that hold
  // gates' numbers after the base entries but no tag (as older files may):
  // all give the plain rule's laps, texts and state.
  struct Variant {
    const char* name;
    const int32* array;
    int32 bytes;
  };
  int32 zero[GATES_AT + 1];
  memcpy(zero, gated, sizeof zero);
  zero[INFO_FIRST_SECTION + 1] = 1;
  zero[GATES_AT] = 0;
  // An untagged array with a count and a box right after the base entries.
  int32 untagged[INFO_BASE_ENTRIES + 5];
  memcpy(untagged, info, sizeof info);
  int32 oldGate[5] = {1, 1010, 990, GATE_A - 5, GATE_A + 5};
  memcpy(untagged + INFO_BASE_ENTRIES, oldGate, sizeof oldGate);
  // The section without the tag before it.
  int32 noTag[GATED_ENTRIES];
  memcpy(noTag, gated, sizeof noTag);
  noTag[INFO_EXTENSION_TAG] = 0;
  const Variant variants[] = {{"plain", info, TRACK_INFO_MIN_BYTES},
                              {"count 0", zero, (int32)sizeof zero},
                              {"44 bytes", gated, TRACK_INFO_MIN_BYTES},
                              {"untagged gate", untagged, (int32)sizeof untagged},
                              {"section, no tag", noTag, (int32)sizeof noTag}};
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

// The extension block's reader on a table of arrays: a section is found only
// behind the tag and only when every section before it and itself fit.
TEST(TrackInfoBlock, SectionsAreReadOnlyBehindTheTagAndWithinTheArray) {
  const int32 T = (int32)INFO_TAG, G = (int32)SECTION_GATE, M = (int32)SECTION_MEDALS, N = (int32)SECTION_NAME;
  const int32 U = 0x4b4e554a;  // "JUNK": a section no one knows
  struct Case {
    const char* name;
    std::vector<int32> extra;  // after the base entries
    int32 gates;
    bool medals;
    const char* trackName;
  } cases[] = {
      {"nothing", {}, 0, false, ""},
      {"untagged extras", {1234, 5678}, 0, false, ""},
      {"untagged count", {3}, 0, false, ""},
      {"untagged gate", {1, 10, 0, 0, 10}, 0, false, ""},
      {"untagged section", {G, 5, 1, 10, 0, 0, 10}, 0, false, ""},
      {"empty block", {T}, 0, false, ""},
      {"gates", {T, G, 5, 1, 10, 0, 0, 10}, 1, false, ""},
      {"gate count 0", {T, G, 1, 0}, 0, false, ""},
      {"gate entries short", {T, G, 4, 1, 10, 0, 0}, 0, false, ""},
      {"too many gates", {T, G, 1, MAX_GATES + 1}, 0, false, ""},
      {"medals", {T, M, 3, 500, 520, 540}, 0, true, ""},
      {"medals short", {T, M, 2, 500, 520}, 0, false, ""},
      {"name", {T, N, 2, 0x64726f46, 0x0000003f}, 0, false, "Ford?"},
      {"unknown then gates", {T, U, 2, 7, 7, G, 5, 1, 10, 0, 0, 10}, 1, false, ""},
      {"all three", {T, N, 1, 0x00006948, M, 3, 1, 2, 3, G, 1, 0}, 0, true, "Hi"},
      {"count past the end", {T, U, 50, 7, 7, G, 5, 1, 10, 0, 0, 10}, 0, false, ""},
      {"negative count", {T, U, -1, G, 5, 1, 10, 0, 0, 10}, 0, false, ""},
      {"id without count", {T, G}, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32> e(INFO_BASE_ENTRIES, 0);
    e.insert(e.end(), c.extra.begin(), c.extra.end());
    const TrackInfo info{e.data(), (int32)(e.size() * 4)};
    EXPECT_EQ(info.gateCount(), c.gates);
    if (c.gates) {
      EXPECT_EQ(info.gateBox(0)[0], 10);
    }
    uint32 medals[3];
    EXPECT_EQ(info.medals(medals), c.medals);
    char name[16];
    info.name(name, sizeof name);
    EXPECT_STREQ(name, c.trackName);
  }
  // Bytes short of the array's end hide what lies past them.
  std::vector<int32> e(INFO_BASE_ENTRIES, 0);
  e.insert(e.end(), {T, G, 5, 1, 10, 0, 0, 10});
  EXPECT_EQ((TrackInfo{e.data(), (int32)(e.size() * 4) - 1}.gateCount()), 0);
}
