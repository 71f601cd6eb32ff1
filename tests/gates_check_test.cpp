// The start-up check's word on the extension block: a gate count above 32,
// a section that runs past the array, or a gate box that holds no cell or
// leaves the map refuse the file, naming the track and the section or gate.
// Entries after the base ones without the tag are never read.
#include <gtest/gtest.h>

#include <vector>

#include "terrain/resource_check.h"
#include "terrain/track_info.h"
#include "tests/fixture_file.h"

namespace {

const int32_t T = (int32_t)INFO_TAG, G = (int32_t)SECTION_GATE, M = (int32_t)SECTION_MEDALS,
              N = (int32_t)SECTION_NAME;

// Track 2 of a two-track fixture with these entries after the base eleven.
std::string checkWithGates(const std::vector<int32_t>& tail, int32_t lengthInEntries = -1) {
  FixtureRecipe recipe = validFixture(2);
  std::vector<int32_t>& info = recipe.tracks[1].info;
  info.insert(info.end(), tail.begin(), tail.end());
  if (lengthInEntries >= 0) info.resize((size_t)lengthInEntries);
  static int n = 0;
  std::string path = writeFixture("gates" + std::to_string(n++) + ".dat", makeResourceFile(recipe));
  std::string error;
  if (checkResourceFile(path.c_str(), &error)) return "";
  return error.substr(path.size() + 2);
}

}  // namespace

TEST(GatesCheck, SoundBlocksAndArraysWithoutThemPass) {
  EXPECT_EQ(checkWithGates({}), "");
  // Older files' extras: whatever follows the base entries without the tag.
  EXPECT_EQ(checkWithGates({1234, 5678}), "");
  EXPECT_EQ(checkWithGates({3}), "");
  EXPECT_EQ(checkWithGates({1, 10, 0, 0, 10}), "");
  EXPECT_EQ(checkWithGates({33, 7}), "");
  EXPECT_EQ(checkWithGates({T}), "");
  EXPECT_EQ(checkWithGates({T, G, 1, 0}), "");
  EXPECT_EQ(checkWithGates({T, G, 9, 2, 1010, 990, 1190, 1210, 2000, -1, 0, 2}), "");
  EXPECT_EQ(checkWithGates({T, 0x4b4e554a, 2, -5, 99, M, 3, 500, 520, 540, N, 1, 0x00006948}), "");
  std::vector<int32_t> full = {T, G, 1 + 4 * MAX_GATES, MAX_GATES};
  for (int g = 0; g < MAX_GATES; g++) full.insert(full.end(), {20 + g, 10, 10, 20});
  EXPECT_EQ(checkWithGates(full), "");
}

TEST(GatesCheck, BadBlocksAreNamed) {
  struct Case {
    std::vector<int32_t> tail;
    int32_t entries;
    const char* message;
  } cases[] = {
      {{T, G, 33, 8}, 30, "track 2: info array: section GATE: 33 entries, 16 left in the array"},
      {{T, G, 1, 33}, -1, "track 2: info array: section GATE: gate count 33, expected 0 to 32"},
      {{T, G, 1, -1}, -1, "track 2: info array: section GATE: gate count -1, expected 0 to 32"},
      {{T, G, 0}, -1, "track 2: info array: section GATE: no gate count"},
      {{T, G, 2, 1, 7}, -1, "track 2: info array: section GATE: 1 gate needs 5 entries, 2 given"},
      {{T, G, 1, 0, G, 1, 0}, -1, "track 2: info array: section GATE: given twice"},
      {{T, M, 2, 500, 520}, -1, "track 2: info array: section MEDL: 2 entries, expected 3 (gold, silver, bronze)"},
      {{T, N, 17}, 12 + 19, "track 2: info array: section NAME: 68 bytes, at most 64"},
      {{T, N, 5}, -1, "track 2: info array: section NAME: 5 entries, 0 left in the array"},
      {{T, N}, -1, "track 2: info array: section NAME: no count (the array ends at its id)"},
      {{T, 0x4b4e554a, -1}, -1, "track 2: info array: section JUNK: -1 entries, 0 left in the array"},
      {{T, G, 5, 1, 990, 1010, 990, 1010}, -1, "track 2: info array: gate 1: x 1010..990 holds no cell"},
      {{T, G, 9, 2, 1010, 990, 990, 1010, 1010, 990, 995, 996}, -1,
       "track 2: info array: gate 2: y 995..996 holds no cell"},
      {{T, G, 5, 1, 2001, 1990, 990, 1010}, -1, "track 2: info array: gate 1: x 1990..2001 reaches outside the map"},
      {{T, G, 5, 1, 1010, 990, -2, 10}, -1, "track 2: info array: gate 1: y -2..10 reaches outside the map"},
  };
  for (const Case& c : cases) EXPECT_EQ(checkWithGates(c.tail, c.entries), c.message);
}
