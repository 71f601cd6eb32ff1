#include <gtest/gtest.h>
#include <functional>
#include "terrain/resource_check.h"
#include "terrain/resource_format.h"
#include "tests/fixture_file.h"

TEST(ResourceCheck, SoundFileIsAcceptedAndItsPartsFound) {
  FixtureLayout lay;
  FixtureRecipe recipe = validFixture(3);
  recipe.tracks[1].info.resize(30);
  recipe.tracks[2].sky.encoding = FixturePicture::BMP;
  std::string path = writeFixture("rc_good.dat", makeResourceFile(recipe, &lay));
  std::string error = "untouched";
  EXPECT_TRUE(checkResourceFile(path.c_str(), &error)) << error;
  ResourceInspection in;
  ASSERT_TRUE(inspectResourceFile(path.c_str(), &in, &error)) << error;
  ASSERT_EQ(in.layout.tracks.size(), 3u);
  EXPECT_EQ(in.layout.tracks[1].infoSize, 120);
  EXPECT_EQ(in.layout.tracks[2].offset, (int64_t)lay.tracks[2].record);
  EXPECT_EQ(in.layout.tracks[2].pictures[3].offset, (int64_t)lay.tracks[2].pictures[3]);
  EXPECT_STREQ(in.tracks[2][4].encoding, "BMP");
  EXPECT_STREQ(in.header[3].encoding, "PNG");
  EXPECT_EQ(in.header[3].width, FONT_W);
  EXPECT_EQ(in.tracks[0][2].height, MAP_SIZE);
}

TEST(ResourceCheck, EachFaultIsNamedWithItsTrackAndRecord) {
  FixtureLayout lay;
  FixtureRecipe recipe = validFixture(2);
  std::vector<uint8_t> good = makeResourceFile(recipe, &lay);
  using Damage = std::function<void(FixtureRecipe&, std::vector<uint8_t>&)>;
  auto rebuild = [](std::function<void(FixtureRecipe&)> change) {
    return [change](FixtureRecipe& s, std::vector<uint8_t>& b) { change(s); b = makeResourceFile(s); };
  };
  struct Case {
    Damage damage;
    const char* message;  // after "NAME: "
  } cases[] = {
      {rebuild([](FixtureRecipe& s) { s.tracks[1].height = FixturePicture::solid(1999, 2000, 0); }),
       "track 2: height map: decoded 1999 × 2000, expected 2000 × 2000"},
      {rebuild([](FixtureRecipe& s) { s.font = FixturePicture::raw({1, 2, 3, 4}); }),
       "header: font: does not decode (unknown, 4 bytes)"},
      {rebuild([](FixtureRecipe& s) { s.tracks[0].frontHelp = FixturePicture::raw({}); }),
       "track 1: front page help: empty record"},
      {rebuild([](FixtureRecipe& s) { s.tracks[1].info.resize(10); }),
       "track 2: info array: 40 bytes, expected at least 44"},
      {rebuild([](FixtureRecipe& s) { s.tracks[0].record.smoothWeight = -2; }),
       "track 1: track record: smoothWeight -2, expected 0 or more"},
      {rebuild([](FixtureRecipe& s) { s.tracks.clear(); }), "no track after the header"},
      {[&](FixtureRecipe&, std::vector<uint8_t>& b) { b.resize(lay.tracks[1].record + 20); },
       "track 2: track record: the file ends 20 bytes into its 56 bytes"},
      {[&](FixtureRecipe&, std::vector<uint8_t>& b) { b.resize(lay.tracks[1].pictures[4]); },
       "track 2: sky: record of"},
      {[&](FixtureRecipe&, std::vector<uint8_t>& b) { b.resize(lay.tracks[0].sizes + 8); },
       "track 1: size words: the file ends 8 bytes into its 20 bytes"},
      {[&](FixtureRecipe&, std::vector<uint8_t>& b) { putInt32(b, lay.tracks[0].infoSize, 0x7FFFFFFF); },
       "track 1: info array: size 2147483647 runs past the end of the file"},
      // A size word that cuts the info array short throws the reader off.
      {[&](FixtureRecipe&, std::vector<uint8_t>& b) { putInt32(b, lay.tracks[0].infoSize, 8); },
       "track 1: info array: 8 bytes, expected at least 44"},
      {[&](FixtureRecipe&, std::vector<uint8_t>& b) { putInt32(b, lay.tracks[1].sizes + 8, -5); },
       "track 2: colour map: size -5 is negative"},
      {[&](FixtureRecipe&, std::vector<uint8_t>& b) { putInt32(b, lay.headerSizes, 1 << 30); },
       "header: splash: record of 1073741824 bytes at offset 20 runs past the end of the file"},
      {[&](FixtureRecipe&, std::vector<uint8_t>& b) { b.resize(7); },
       "header: size words: the file ends 7 bytes into its 20 bytes"},
      {[&](FixtureRecipe&, std::vector<uint8_t>& b) {
         for (size_t i = lay.tracks[0].pictures[2] + 40; i < lay.tracks[0].pictures[3]; i++) b[i] ^= 0x33;
       },
       "track 1: colour map: does not decode (PNG, "},
  };
  int n = 0;
  for (const Case& c : cases) {
    FixtureRecipe s = recipe;
    std::vector<uint8_t> bytes = good;
    c.damage(s, bytes);
    std::string path = writeFixture("rc_bad" + std::to_string(n++) + ".dat", bytes);
    std::string error;
    EXPECT_FALSE(checkResourceFile(path.c_str(), &error)) << c.message;
    EXPECT_EQ(error.rfind(path + ": " + c.message, 0), 0u) << error;
  }
  std::string error;
  EXPECT_FALSE(checkResourceFile("/nonexistent/game2.dat", &error));
  EXPECT_EQ(error, "/nonexistent/game2.dat: cannot open: No such file or directory");
}

TEST(ResourceCheck, SerializingReadContentGivesTheSameBytes) {
  FixtureRecipe recipe = validFixture(2);
  recipe.tracks[0].info = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  recipe.tracks[1].record.lightX = -0.0;
  std::vector<uint8_t> bytes = makeResourceFile(recipe);
  std::string path = writeFixture("rc_roundtrip.dat", bytes);
  ResourceContent content;
  std::string error;
  ASSERT_TRUE(readResourceContent(path.c_str(), &content, &error)) << error;
  EXPECT_EQ(serializeResource(content), bytes);
}
