// The medal times: from a track's MEDL section, or from its qualifying time
// without one; the medal a lap wins; and the times the generator writes.
#include <gtest/gtest.h>

#include <vector>

#include "terrain/track_info.h"
#include "tools/generate/medals.h"
#include "tools/generate/qualifying.h"

namespace {

TEST(Medals, TheTimesComeFromTheBlockOrFromTheQualifyingTime) {
  struct Case {
    const char* name;
    std::vector<int32> medl;  // empty: no section
    int32 qualifying;
    uint32 gold, silver, bronze;
  };
  // A section is taken or dropped whole: one bad entry loses both its gold and its silver, and the
  // times fall back to shares of the qualifying time. For 540 those are 496.8 and 518.4, cut to
  // 496 and 518. The last row's product with 92 would not fit in 32 bits, though its result does.
  const Case cases[] = {
      {"no section: 92 % and 96 %, cut", {}, 540, 496, 518, 540},
      {"no section, a short lap", {}, 13, 11, 12, 13},
      {"the section's gold and silver", {505, 522, 540}, 540, 505, 522, 540},
      {"bronze is the qualifying time whatever the section says", {505, 522, 600}, 540, 505, 522, 540},
      {"gold and silver alike", {530, 530, 540}, 540, 530, 530, 540},
      {"gold slower than silver: not a medal table", {523, 522, 540}, 540, 496, 518, 540},
      {"silver slower than qualifying", {505, 541, 540}, 540, 496, 518, 540},
      {"a gold of nothing", {0, 522, 540}, 540, 496, 518, 540},
      {"a section of two", {505, 522}, 540, 496, 518, 540},
      {"a huge qualifying time", {}, 2000000000, 1840000000, 1920000000, 2000000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32> info(INFO_BASE_ENTRIES, 0);
    info[INFO_QUALIFYING] = c.qualifying;
    // Adding a section can grow the vector and move its storage, so the TrackInfo below takes the
    // pointer and the byte size only afterwards.
    if (!c.medl.empty()) addInfoSection(&info, SECTION_MEDALS, c.medl);
    uint32 m[3];
    TrackInfo{info.data(), (int32)info.size() * 4}.medalTimes(m);
    EXPECT_EQ(m[0], c.gold);
    EXPECT_EQ(m[1], c.silver);
    EXPECT_EQ(m[2], c.bronze);
  }
}

// Each limit is inclusive, so every medal is tried at its own time and one tenth above: 505 is
// still gold, 506 already silver.
TEST(Medals, ALapAtOrUnderATimeWinsIt) {
  const uint32 m[3] = {505, 522, 540};
  const struct {
    uint32 lap;
    int32 medal;
    const char* name;
  } cases[] = {{1, 3, "Gold"},   {505, 3, "Gold"},   {506, 2, "Silver"}, {522, 2, "Silver"},
               {523, 1, "Bronze"}, {540, 1, "Bronze"}, {541, 0, ""},      {UINT32_MAX, 0, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(medalFor(c.lap, m), c.medal) << c.lap;
    EXPECT_STREQ(medalName(medalFor(c.lap, m)), c.name) << c.lap;
  }
}

TEST(Medals, TheGeneratorSetsGoldFromTheAutopilotAndSilverMidway) {
  // The midpoint is cut to a whole number: (505 + 540) / 2 = 522.5 gives 522.
  EXPECT_EQ(medalEntries(505, 540), (std::vector<int32_t>{505, 522, 540}));
  EXPECT_EQ(medalEntries(520, 540), (std::vector<int32_t>{520, 530, 540}));
  // An autopilot at or over the pass mark cannot set a gold above it.
  EXPECT_EQ(medalEntries(540, 540), (std::vector<int32_t>{540, 540, 540}));
  EXPECT_EQ(medalEntries(560, 540), (std::vector<int32_t>{540, 540, 540}));
  // Gold is raised to 1, since a table with a gold of 0 is rejected on reading; silver is then 541
  // / 2, cut to 270.
  EXPECT_EQ(medalEntries(0, 540), (std::vector<int32_t>{1, 270, 540}));
  // The default tracks: the margin over the autopilot rises gently and evenly.
  double previous = 0;
  for (int i = 0; i < QUALIFYING_COUNT; i++) {
    // The cast keeps the fraction; whole-number division would lose the margin.
    double margin = (double)TRACK_TIMES[i].qualifying / TRACK_TIMES[i].autopilotBest - 1;
    EXPECT_GT(margin, 0.06) << "track " << i + 1;
    EXPECT_LT(margin, 0.10) << "track " << i + 1;
    // The first track has no earlier margin to compare with.
    if (i > 0) {
      EXPECT_GT(margin, previous) << "track " << i + 1;
      EXPECT_LT(margin - previous, 0.01) << "track " << i + 1;
    }
    previous = margin;
  }
}

}  // namespace
