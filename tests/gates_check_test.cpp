// The start-up check's word on gates: a count above 32, an array too short
// for its gates, or a gate box that holds no cell or leaves the map refuse
// the file, naming the track and the gate.
#include <gtest/gtest.h>

#include <vector>

#include "terrain/resource_check.h"
#include "terrain/track_info.h"
#include "tests/fixture_file.h"

namespace {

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

TEST(GatesCheck, SoundGatesAndArraysWithoutThemPass) {
  EXPECT_EQ(checkWithGates({}), "");
  EXPECT_EQ(checkWithGates({0}), "");
  EXPECT_EQ(checkWithGates({0, 7, 7, 7}), "");  // entries past a count of 0 are not gates
  EXPECT_EQ(checkWithGates({2, 1010, 990, 1190, 1210, 2000, -1, 0, 2}), "");
  std::vector<int32_t> full = {MAX_GATES};
  for (int g = 0; g < MAX_GATES; g++) full.insert(full.end(), {20 + g, 10, 10, 20});
  EXPECT_EQ(checkWithGates(full), "");
}

TEST(GatesCheck, BadGatesAreNamed) {
  struct Case {
    std::vector<int32_t> tail;
    int32_t entries;
    const char* message;
  } cases[] = {
      {{8}, 30, "track 2: info array: 8 gates need 176 bytes, 120 given"},
      {{33}, 12 + 4 * 33, "track 2: info array: gate count 33, expected 0 to 32"},
      {{-1}, -1, "track 2: info array: gate count -1, expected 0 to 32"},
      {{1, 990, 1010, 990, 1010}, -1, "track 2: info array: gate 1: x 1010..990 holds no cell"},
      {{2, 1010, 990, 990, 1010, 1010, 990, 995, 996}, -1,
       "track 2: info array: gate 2: y 995..996 holds no cell"},
      {{1, 2001, 1990, 990, 1010}, -1, "track 2: info array: gate 1: x 1990..2001 reaches outside the map"},
      {{1, 1010, 990, -2, 10}, -1, "track 2: info array: gate 1: y -2..10 reaches outside the map"},
  };
  for (const Case& c : cases) EXPECT_EQ(checkWithGates(c.tail, c.entries), c.message);
}
