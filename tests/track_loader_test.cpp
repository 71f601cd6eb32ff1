// The tools' prepared track carries its whole info array: the bench's races
// and ghosts read the extension block (gates, medals) through it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "terrain/track_info.h"
#include "tests/fixture_file.h"
#include "tools/track_loader.h"

// Builds a one-track resource file with a gate and a medals section added to the track's info,
// loads it back through prepareTrack and checks that the entry count and both sections survive.
TEST(TrackLoader, PreparedTrackKeepsTheExtensionBlock) {
  FixtureRecipe recipe = validFixture(1);
  // The sections go into an int32 copy that then replaces the recipe's info, so info.size() is the
  // count expected after loading.
  std::vector<int32> info(recipe.tracks[0].info.begin(), recipe.tracks[0].info.end());
  addInfoSection(&info, SECTION_GATE, {1, 1010, 990, 990, 1010});
  addInfoSection(&info, SECTION_MEDALS, {500, 550, 600});
  recipe.tracks[0].info.assign(info.begin(), info.end());
  const std::string file = std::string(RAVOLT_TEST_TMP) + "/loader.dat";
  std::vector<uint8_t> bytes = makeResourceFile(recipe);
  FILE* f = fopen(file.c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(bytes.data(), 1, bytes.size(), f);
  // Closing flushes the buffered bytes before prepareTrack opens the file by name.
  fclose(f);

  PreparedTrack track;
  std::string error;
  // Tracks are numbered from 1 here: 1 is the recipe's tracks[0].
  ASSERT_TRUE(prepareTrack(file.c_str(), 1, &track, &error)) << error;
  EXPECT_EQ(track.infoCount, (int32)info.size());
  EXPECT_EQ(lastTrackInfoCount, (int32)info.size());
  // infoCount counts int32 entries, so times 4 gives the size in bytes.
  const TrackInfo read{track.info, track.infoCount * 4};
  EXPECT_EQ(read.gateCount(), 1);
  uint32 medals[3] = {};
  EXPECT_TRUE(read.medals(medals));
  EXPECT_EQ(medals[2], 600u);
  releaseTrack(&track);
}
