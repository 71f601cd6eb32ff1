// A track found by its content hash wherever it stands: at another position
// of game2.dat, in a file of its own in tracks/, among the add-ons; a changed
// track is found nowhere, a damaged file passed over and named.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "race/records.h"
#include "race/track_lookup.h"
#include "tests/fixture_file.h"

namespace fs = std::filesystem;

namespace {

// Three tracks in game2.dat, track 2 alone in tracks/b.dat, track 3 with its
// qualifying time changed in tracks/a.dat.
struct Folders {
  std::string folder, campaign, alone, changed;
  std::vector<uint64_t> hashes;
  Folders() {
    folder = std::string(RAVOLT_TEST_TMP) + "/lookup";
    fs::remove_all(folder);
    fs::create_directories(folder + "/tracks");
    FixtureRecipe three = validFixture(3);
    campaign = folder + "/game2.dat";
    write(campaign, makeResourceFile(three));
    FixtureRecipe one = validFixture(0);
    one.tracks.push_back(three.tracks[1]);
    alone = folder + "/tracks/b.dat";
    write(alone, makeResourceFile(one));
    FixtureRecipe other = validFixture(0);
    other.tracks.push_back(three.tracks[2]);
    other.tracks[0].info[10] += 1;
    changed = folder + "/tracks/a.dat";
    write(changed, makeResourceFile(other));
    std::string error;
    EXPECT_TRUE(hashTracks(campaign.c_str(), &hashes, &error)) << error;
  }
  static void write(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
};

TEST(TrackLookup, SameBytesSameHashAtAnyPositionOrFile) {
  Folders f;
  ASSERT_EQ(f.hashes.size(), 3u);
  std::vector<uint64_t> alone, changed;
  std::string error;
  ASSERT_TRUE(hashTracks(f.alone.c_str(), &alone, &error)) << error;
  ASSERT_TRUE(hashTracks(f.changed.c_str(), &changed, &error)) << error;
  EXPECT_EQ(alone.at(0), f.hashes[1]);    // track 2 moved to position 1 of another file
  EXPECT_NE(changed.at(0), f.hashes[2]);  // one entry changed: another track

  // The folder's files: game2.dat first, then tracks/ by name.
  std::vector<std::string> files = trackFilesOf(f.folder);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0], f.campaign);
  EXPECT_EQ(files[1], f.changed);
  EXPECT_EQ(files[2], f.alone);

  struct Case {
    uint64_t hash;
    std::vector<std::string> files;
    bool found;
    std::string file;
    int32 number;
  };
  const Case cases[] = {
      {f.hashes[0], files, true, f.campaign, 1},
      {f.hashes[2], files, true, f.campaign, 3},           // at its position, not the changed copy's
      {f.hashes[1], {f.changed, f.alone}, true, f.alone, 1},  // without game2.dat: the file of its own
      {alone.at(0), {f.campaign, f.alone}, true, f.campaign, 2},  // the first place wins
      {changed.at(0), files, true, f.changed, 1},
      {changed.at(0), {f.campaign, f.alone}, false, "", 0},
      {0x1234, files, false, "", 0},
  };
  for (const Case& c : cases) {
    TrackPlace place;
    EXPECT_EQ(findTrackByHash(c.files, c.hash, &place), c.found) << std::hex << c.hash;
    if (!c.found) continue;
    EXPECT_EQ(place.file, c.file);
    EXPECT_EQ(place.number, c.number);
  }
}

TEST(TrackLookup, DamagedOrMissingFilesPassedOverAndNamed) {
  Folders f;
  std::string damaged = f.folder + "/tracks/0-damaged.dat";
  Folders::write(damaged, {1, 2, 3, 4, 5});
  std::vector<std::string> files = trackFilesOf(f.folder);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[1], damaged);
  std::vector<std::string> skipped;
  TrackPlace place;
  EXPECT_TRUE(findTrackByHash({damaged, f.folder + "/tracks/gone.dat", f.alone}, f.hashes[1], &place, &skipped));
  EXPECT_EQ(place.file, f.alone);
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_NE(skipped[0].find("0-damaged.dat"), std::string::npos) << skipped[0];
  EXPECT_NE(skipped[1].find("gone.dat"), std::string::npos) << skipped[1];

  // The add-ons' folder under XDG_DATA_HOME; a folder that is not there has none.
  std::string addOns = std::string(getenv("XDG_DATA_HOME")) + "/ravolt/tracks";
  fs::remove_all(addOns);
  EXPECT_TRUE(addOnTrackFiles().empty());
  fs::create_directories(addOns + "/sub.dat");  // a folder, not a track
  fs::copy_file(f.alone, addOns + "/mine.dat");
  Folders::write(addOns + "/notes.txt", {1});
  EXPECT_EQ(addOnTrackFiles(), std::vector<std::string>{addOns + "/mine.dat"});
  fs::remove_all(addOns);
}

}  // namespace
