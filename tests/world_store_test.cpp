/*
 * Checks how a resource file is read into a voxel store, from the header pictures through the
 * tracks to the end of the file. Each test builds the bytes from a FixtureRecipe, writes them out
 * and opens them through Opened, which leaves the store at the first track's front part. From
 * there load() reads that track's terrain and next() moves to the following front part, so the two
 * calls take turns along one file position. The last test runs load() on a second thread and
 * watches loadProgress meanwhile.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include "shell/platform/be_storage.h"
#include "terrain/prepare.h"
#include "tests/fixture_file.h"

namespace {

// Opens a fixture file as the game does and keeps the info array.
struct Opened {
  _trackData record{};
  char* info = nullptr;
  std::unique_ptr<voxel> world;
  // The global name points at path only while the voxel constructor opens the file. The old
  // pointer goes back afterwards because path may be a temporary, whose characters are gone once
  // the caller's statement ends.
  explicit Opened(const std::string& path) {
    const char* saved = resourceFileName;
    resourceFileName = path.c_str();
    world.reset(new voxel(&record, &info));
    resourceFileName = saved;
  }
  ~Opened() { delete[] info; }
  int32 entry(int i) const { return ((const int32*)info)[i]; }
  // loadFront leaves info untouched at the end of the file, so the pointer is cleared as well as
  // freed. Without that the destructor would free the same array a second time.
  bool next() {
    delete[] info;
    info = nullptr;
    return world->loadFront(&record, &info);
  }
  void load() {
    world->load(record.lightY, record.lightX, record.lightZ, record.smoothRadius, record.smoothWeight,
                record.ambient, record.normalSpan);
  }
};

}  // namespace

TEST(WorldStore, HeaderPicturesAreTurnedOverWithTheirTopBytesSet) {
  FixtureRecipe recipe = validFixture(1);
  recipe.splash = FixturePicture::pattern(SCREEN_W, SCREEN_H, [](int c, int r) {
    return r == 0 && c == 0 ? 0xFFFF0000u : 0x80123456u;
  });
  recipe.splash.alpha = true;  // a fourth byte that must be cleared
  recipe.car = FixturePicture::pattern(SCREEN_W, SCREEN_H, [](int c, int) { return c == 1 ? 1u : 0u; });
  recipe.font = FixturePicture::pattern(FONT_W, FONT_H, [](int c, int r) {
    return r == 0 ? 0x00AA00C8u | (uint32_t)(c & 1) : 0x00FFFF00u;
  });
  Opened o(writeFixture("ws_header.dat", makeResourceFile(recipe)));
  voxel& w = *o.world;
  // Picture row 0 lands in the last buffer row, so its first pixel is at 479 * 640. The top byte
  // is dropped on the way: 0xFFFF0000 becomes 0x00FF0000 and 0x80123456 becomes 0x00123456.
  EXPECT_EQ(w.splashImage[479 * 640], 0x00FF0000u);
  EXPECT_EQ(w.splashImage[0], 0x00123456u);
  // In the car picture a pixel that is not zero gets a top byte of 1, while a zero pixel stays
  // zero.
  EXPECT_EQ(w.carImage[479 * 640 + 1], 0x01000001u);
  EXPECT_EQ(w.carImage[479 * 640 + 0], 0u);
  // The font keeps one byte per pixel, the lowest: 0x00AA00C8 gives 0xC8, the odd column beside it
  // 0xC9, and 0x00FFFF00 gives 0.
  EXPECT_EQ(w.fontBitmap[35 * FONT_W + 0], 0xC8);
  EXPECT_EQ(w.fontBitmap[35 * FONT_W + 1], 0xC9);
  EXPECT_EQ(w.fontBitmap[0], 0x00);
  EXPECT_EQ(w.setupImage[100], 0x203040u);
  EXPECT_EQ(w.frontImage[100], 0x100011u);
  EXPECT_EQ(w.loadProgress, 0);
}

TEST(WorldStore, TracksAlternateFrontAndTerrainUntilTheEndOfTheFile) {
  FixtureRecipe recipe = validFixture(2);
  recipe.tracks[0].info.resize(20, 77);  // longer than 44 bytes: read whole
  recipe.tracks[0].record.smoothRadius = 1;
  recipe.tracks[1].info[10] = 1234;
  // Surface code 3 with height 291 in every cell: blue + 256 × green.
  recipe.tracks[1].height = FixturePicture::solid(MAP_SIZE, MAP_SIZE, 0xC000 | 291);
  Opened o(writeFixture("ws_tracks.dat", makeResourceFile(recipe)));
  voxel& w = *o.world;
  EXPECT_EQ(o.record.smoothRadius, 1);
  EXPECT_EQ(o.entry(10), 601);
  EXPECT_EQ(o.entry(19), 77);
  o.load();
  EXPECT_EQ(w.redPlane[5], 0x40);
  EXPECT_EQ(w.bluePlane[5], 0x61);
  EXPECT_EQ(w.heightMap[7], 257);
  EXPECT_EQ(w.loadProgress, 99);

  ASSERT_TRUE(o.next());
  EXPECT_EQ(w.loadProgress, 0);
  EXPECT_EQ(o.entry(10), 1234);
  EXPECT_EQ(w.frontHelpImage[0], 0x200022u);
  o.load();
  // 0xC000 | 291 is 0xC123, stored as green 0xC1 and blue 0x23. The top two bits of the cell hold
  // the surface code, 3, and the low 14 bits the height, 291.
  EXPECT_EQ(w.heightMap[1234567] >> 14, 3);
  EXPECT_EQ(w.heightMap[1234567] & 0x3FFF, 291);
  EXPECT_EQ(w.skyImage[100 * 480 + 3], 0xFF3070A2u);  // the whole word, fourth byte included
  EXPECT_EQ(w.loadProgress, 30);                       // no lighting, no smoothing

  // At the end of the file loadFront must return false and change nothing but loadProgress. The
  // marker values 0xABCDEF and 42 show which of the two was written, and the repeated call shows
  // that the end is lasting.
  _trackData before = o.record;
  int32 sizes[5];
  memcpy(sizes, w.recordSize, sizeof sizes);
  w.frontImage[0] = 0xABCDEF;
  delete[] o.info;
  o.info = nullptr;
  w.loadProgress = 42;
  EXPECT_FALSE(w.loadFront(&o.record, &o.info));
  EXPECT_EQ(o.info, nullptr);
  EXPECT_EQ(memcmp(&before, &o.record, sizeof before), 0);
  EXPECT_EQ(memcmp(sizes, w.recordSize, sizeof sizes), 0);
  EXPECT_EQ(w.frontImage[0], 0xABCDEFu);
  EXPECT_EQ(w.loadProgress, 0);
  EXPECT_FALSE(w.loadFront(&o.record, &o.info));
}

TEST(WorldStore, ColourMapIsNotTurnedOverAndSkyIsColumnMajorFromTheBottom) {
  FixtureRecipe recipe = validFixture(1);
  recipe.tracks[0].colour = FixturePicture::pattern(MAP_SIZE, MAP_SIZE, [](int c, int r) {
    return (uint32_t)((r & 0xFF) << 16 | (c & 0xFF) << 8 | ((r + c) & 0xFF));
  });
  recipe.tracks[0].sky = FixturePicture::pattern(SKY_W, SKY_H, [](int u, int r) {
    // The row needs 9 bits, as 479 is below 512, so column and row can both be read back from one
    // pixel.
    return (uint32_t)(u << 9 | r);
  });
  Opened o(writeFixture("ws_orient.dat", makeResourceFile(recipe)));
  o.load();
  voxel& w = *o.world;
  // The red plane holds the row and the green plane the column, so 3 and 7 would change places if
  // the axes were swapped, and a flip would give other numbers. Blue is their sum, 10.
  int32 cell = 3 * MAP_SIZE + 7;  // (x, y) = (3, 7) is row 3, column 7
  EXPECT_EQ(w.redPlane[cell], 3);
  EXPECT_EQ(w.greenPlane[cell], 7);
  EXPECT_EQ(w.bluePlane[cell], 10);
  EXPECT_EQ(w.skyImage[5 * 480 + 479] & 0xFFFFFF, (uint32_t)(5 << 9 | 0));  // top row to v = 479
  EXPECT_EQ(w.skyImage[2559 * 480 + 0] & 0xFFFFFF, (uint32_t)(2559 << 9 | 479));
}

TEST(WorldStore, HeaderOnlyFileHasNoTrack) {
  Opened o(writeFixture("ws_empty.dat", makeResourceFile(validFixture(0))));
  EXPECT_EQ(o.info, nullptr);
  EXPECT_EQ(o.world->loadProgress, 0);
}

// The readers trust the file, but a damaged one must never make them read
// past a buffer or allocate from a size word the file cannot back.
TEST(WorldStore, DamagedFilesAreReadWithoutCrashing) {
  FixtureLayout lay;
  FixtureRecipe recipe = validFixture(1);
  // This shortening is in the good file itself, so it holds for every case below, and the first
  // case needs no further damage.
  recipe.tracks[0].info.resize(2);  // 8 bytes: the game still reads 11 entries
  std::vector<uint8_t> good = makeResourceFile(recipe, &lay);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"short info", [](std::vector<uint8_t>&) {}},
      {"huge info size", [&](std::vector<uint8_t>& b) { putInt32(b, lay.tracks[0].infoSize, 0x7FFFFFFF); }},
      {"negative info size", [&](std::vector<uint8_t>& b) { putInt32(b, lay.tracks[0].infoSize, -8); }},
      {"huge header size", [&](std::vector<uint8_t>& b) { putInt32(b, lay.headerSizes + 4, 0x7FFFFFFF); }},
      {"negative picture size", [&](std::vector<uint8_t>& b) { putInt32(b, lay.tracks[0].sizes + 8, -1); }},
      {"huge map size", [&](std::vector<uint8_t>& b) { putInt32(b, lay.tracks[0].sizes + 12, 0x7FFFFFFF); }},
      {"cut in the colour map", [&](std::vector<uint8_t>& b) { b.resize(lay.tracks[0].pictures[2] + 30); }},
      {"cut in the record", [&](std::vector<uint8_t>& b) { b.resize(lay.tracks[0].record + 20); }},
      {"cut in the header", [&](std::vector<uint8_t>& b) { b.resize(11); }},
      {"garbage front page", [&](std::vector<uint8_t>& b) {
         // Flipping bits in place keeps the file's length, so the parts after the front page stay
         // at their offsets.
         for (size_t i = lay.tracks[0].pictures[0]; i < lay.tracks[0].pictures[1]; i++) b[i] ^= 0x5A;
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    Opened o(writeFixture("ws_damaged.dat", bytes));
    // Walk on as the game would; what a damaged track holds does not
    // matter, only that every entry the game reads is there (ASan watches).
    volatile uint32_t sink = 0;
    // A file cut before its first info array leaves info null and skips the loop. The limit of
    // three ends the walk even if damaged sizes keep yielding tracks.
    for (int tracks = 0; o.info && tracks < 3; tracks++) {
      for (int i = 0; i <= 10; i++) sink = sink + (uint32_t)o.entry(i);
      o.load();
      if (!o.next()) break;
    }
  }
}

TEST(WorldStore, WrongSizedPictureLeavesItsTargetAlone) {
  FixtureRecipe recipe = validFixture(2);
  recipe.tracks[1].front = FixturePicture::solid(639, 480, 0xFFFFFF);
  // If this narrow picture were stored, the cells would hold 5 * 256 = 1280 instead of track 1's
  // 257. The colour map check and the final next() below show that reading still carries on at the
  // right place after a refused picture.
  recipe.tracks[1].height = FixturePicture::solid(1999, 2000, 0x000500);
  Opened o(writeFixture("ws_wrong_size.dat", makeResourceFile(recipe)));
  o.load();
  ASSERT_TRUE(o.next());
  EXPECT_EQ(o.world->frontImage[0], 0x100011u);  // track 1's page stays
  o.load();
  EXPECT_EQ(o.world->heightMap[0], 257);          // track 1's heights stay
  EXPECT_EQ(o.world->bluePlane[0], 0x62);         // the colour map is read
  EXPECT_FALSE(o.next());
}

TEST(ThreadsWorldStore, LoadOnItsOwnThreadWhileProgressIsWatched) {
  FixtureRecipe recipe = validFixture(1);
  // With both a normal span and a smoothing radius set, load() goes through lighting and smoothing
  // too, so progress has its full range to climb.
  recipe.tracks[0].record.normalSpan = 2;
  recipe.tracks[0].record.smoothRadius = 1;
  Opened o(writeFixture("ws_thread.dat", makeResourceFile(recipe)));
  std::atomic<bool> done{false};
  std::thread loader([&] {
    o.load();
    done.store(true, std::memory_order_release);
  });
  int32 last = 0;
  // A fall is only noted here and checked after the join. A fatal assertion inside the loop would
  // return while the thread is still joinable, and that ends the whole program.
  bool fell = false;
  while (!done.load(std::memory_order_acquire)) {
    int32 now = o.world->loadProgress.load(std::memory_order_acquire);
    if (now < last) fell = true;
    last = now;
  }
  loader.join();
  EXPECT_FALSE(fell);
  EXPECT_EQ(o.world->loadProgress, 99);
}
