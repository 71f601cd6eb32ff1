// The ghost on a small fixture: flat ground, the camera an eye's height
// above it looking along +y, the ghost 20 cells ahead; a ridge 10 cells out
// hides half of it or, taller, all of it. No ghost: the frame is exactly the
// straightforward renderer's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "render_fixture.h"
#include "terrain/ghost.h"
#include "terrain/reference_renderer.h"

namespace {

class GhostTest : public ::testing::Test {
protected:
  RenderFixture fx;
  // Eye 1.5 cells (metres) above flat ground at height 0.
  const int32 eye = 384;

  void SetUp() override {
    fx.fillTerrain(0, 60, 90, 40);
    fx.world->camZ = eye;
    fx.window->worldWidth = 2000.0;
    fx.window->eyeHeight = 1.5;
    fx.window->carView = true;
    ghostSprite.width = 8;
    ghostSprite.height = 4;
    ghostSprite.pixels.assign(32, 0xFFFFFFFFu);  // opaque white
    ghostSprite.pixels[0] = 0x00FFFFFFu;         // one transparent corner
    ghostPose = GhostPose{true, 1000 * 256, 1020 * 256, eye, 0};
  }
  void TearDown() override {
    ghostPose = GhostPose{};
    ghostSprite = GhostSprite{};
  }

  std::vector<uint32> draw() {
    renderFrame(fx.window);
    return fx.frame;
  }
  std::vector<uint32> drawWithoutGhost() {
    GhostPose kept = ghostPose;
    ghostPose.shown = false;
    std::vector<uint32> frame = draw();
    ghostPose = kept;
    return frame;
  }
  // A ridge across the view, 10 cells out, of the given height in eighths.
  void ridge(int32 eighths) {
    for (int32 x = 900; x < 1100; x++) fx.world->heightMap[x * MAP_SIZE + 1010] = (uint16)eighths;
    invalidateTerrainCache(fx.window);
  }

  struct Changed {
    int32 count = 0, lowRow = 9999, highRow = -1, lowCol = 9999, highCol = -1;
  };
  Changed compare(const std::vector<uint32>& a, const std::vector<uint32>& b) {
    Changed c;
    for (int32 j = 0; j < fx.height; j++)
      for (int32 col = 0; col < fx.width; col++) {
        size_t at = (size_t)(fx.height - 1 - j) * fx.stride + col;
        if (a[at] == b[at]) continue;
        c.count++;
        c.lowRow = std::min(c.lowRow, j);
        c.highRow = std::max(c.highRow, j);
        c.lowCol = std::min(c.lowCol, col);
        c.highCol = std::max(c.highCol, col);
      }
    return c;
  }
};

TEST_F(GhostTest, InPlainViewItStandsOnTheGroundAheadScaledByDistance) {
  std::vector<uint32> plain = drawWithoutGhost(), with = draw();
  Changed c = compare(plain, with);
  // 1.9 cells wide at 20 cells: 640 / 40 columns a cell, about 30 columns,
  // centred; 1.1 cells high standing on the ground row 240 - 18.
  EXPECT_NEAR(c.highCol - c.lowCol + 1, 30, 2);
  EXPECT_NEAR((c.lowCol + c.highCol) / 2.0, 320, 1.5);
  EXPECT_NEAR(c.lowRow, 222, 1);
  EXPECT_NEAR(c.highRow - c.lowRow + 1, 13, 2);
  EXPECT_GT(c.count, 300);
  // Half transparent: white over the ground's colour gives about the middle.
  uint32 p = fx.rgb(320, 228), under = plain[(size_t)(fx.height - 1 - 228) * fx.stride + 320] & 0xFFFFFF;
  EXPECT_NEAR((int)(p >> 16), ((under >> 16) + 255) / 2, 2);
  EXPECT_NEAR((int)(p & 0xFF), ((under & 0xFF) + 255) / 2, 2);

  // Twice as far: half the width.
  ghostPose.y = 1040 * 256;
  Changed far = compare(plain, draw());
  EXPECT_NEAR(far.highCol - far.lowCol + 1, 15, 2);
  // Behind the camera or beyond the view: nothing.
  ghostPose.y = 990 * 256;
  EXPECT_EQ(compare(plain, draw()).count, 0);
}

TEST_F(GhostTest, ARidgeHidesTheRowsItReachesAndAHillAllOfIt) {
  std::vector<uint32> open = draw();
  Changed whole = compare(drawWithoutGhost(), open);
  // One cell high at half the distance: up to about the ghost's middle row.
  ridge(8);
  std::vector<uint32> plain = drawWithoutGhost();
  Changed half = compare(plain, draw());
  EXPECT_GT(half.count, 0);
  EXPECT_EQ(half.highRow, whole.highRow);
  EXPECT_GE(half.lowRow, 227);
  EXPECT_LT(half.count, whole.count * 3 / 4);
  EXPECT_GT(half.count, whole.count / 4);
  // Three cells high: the ghost is wholly behind it, not a pixel changes.
  ridge(24);
  EXPECT_EQ(compare(drawWithoutGhost(), draw()).count, 0);
}

TEST_F(GhostTest, TheOverlayStaysInFrontOfIt) {
  std::vector<uint32> plain = drawWithoutGhost();
  // A car-picture word (depth 1) in the middle of the ghost.
  fx.window->overlay[228 * SCREEN_W + 320] = 0x01123456;
  draw();
  EXPECT_EQ(fx.rgb(320, 228), 0x123456u);
  EXPECT_NE(fx.rgb(321, 228), plain[(size_t)(fx.height - 1 - 228) * fx.stride + 321] & 0xFFFFFF);
}

// No picture, or no pose: the frame is the one without a ghost, bit for bit,
// and that is the straightforward renderer's, interlaced and on a rough map too.
TEST_F(GhostTest, AbsentItChangesNothing) {
  std::mt19937 rng(7);
  fx.randomTerrain(rng);
  for (int32 phase = 0; phase < 2; phase++) {
    for (bool pictureMissing : {true, false}) {
      ghostSprite.pixels.clear();
      if (!pictureMissing) ghostSprite.pixels.assign(32, 0xFFFFFFFFu);
      ghostPose.shown = !pictureMissing ? false : true;
      fx.window->columnStep = 2;
      fx.window->interlacePhase = phase;
      std::fill(fx.frame.begin(), fx.frame.end(), 0xABABABABu);
      std::vector<uint32> ours = draw();
      fx.window->interlacePhase = phase;
      std::fill(fx.frame.begin(), fx.frame.end(), 0xABABABABu);
      renderFrameStraightforward(fx.window);
      EXPECT_EQ(compare(ours, fx.frame).count, 0) << "phase " << phase << (pictureMissing ? " no picture" : " no pose");
    }
  }
}

TEST(GhostSprite, AMissingOrBadPictureMeansNoGhost) {
  std::string error;
  EXPECT_FALSE(loadGhostSprite(std::string(RAVOLT_TEST_TMP) + "/no-such-ghost.png", &error));
  EXPECT_NE(error.find("no-such-ghost.png: not found"), std::string::npos) << error;
  EXPECT_TRUE(ghostSprite.pixels.empty());
}

// The generated picture is a sheet of sixteen headings that keeps its
// transparency, its rows stored bottom first: frame 0 (the top left, the
// rear view) in the upper band, the tyres at its bottom, the roof above.
TEST(GhostSprite, TheGeneratedSheetHasAlphaHeadingsAndRowsFromTheBottom) {
  std::string path = std::string(RAVOLT_BINARY_DIR) + "/ghost.png";
  if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no generated " << path;
  std::string error;
  ASSERT_TRUE(loadGhostSprite(path, &error)) << error;
  ASSERT_EQ(ghostSprite.frames, GHOST_HEADINGS);
  ASSERT_EQ(ghostSprite.width, 64 * GHOST_SHEET_COLUMNS);
  ASSERT_EQ(ghostSprite.height, 40 * GHOST_SHEET_ROWS);
  const int32 W = ghostSprite.width;
  EXPECT_EQ(ghostSprite.pixels[0] >> 24, 0u);  // a corner is transparent
  auto at = [&](int32 k, int32 u, int32 fromBottom) {
    int32 v0 = (GHOST_SHEET_ROWS - 1 - k / GHOST_SHEET_COLUMNS) * 40;
    return ghostSprite.pixels[(size_t)(v0 + fromBottom) * W + (k % GHOST_SHEET_COLUMNS) * 64 + u];
  };
  bool tyre = false, roof = false;
  for (int32 r = 0; r < 14; r++) tyre |= (at(0, 20, r) >> 24) == 255 && (at(0, 20, r) & 0xFF) < 0x60;
  for (int32 r = 14; r < 40; r++) roof |= (at(0, 32, r) >> 24) == 255 && (at(0, 32, r) & 0xFF) > 0xC0;
  EXPECT_TRUE(tyre);
  EXPECT_TRUE(roof);
  // Seen from the side the car is longer than from behind.
  auto wide = [&](int32 k) {
    int32 n = 0;
    for (int32 u = 0; u < 64; u++) {
      bool any = false;
      for (int32 r = 0; r < 40; r++) any |= (at(k, u, r) >> 24) != 0;
      n += any;
    }
    return n;
  };
  EXPECT_GT(wide(4), wide(0) * 3 / 2);
  EXPECT_GT(wide(12), wide(8) * 3 / 2);
  ghostSprite = GhostSprite{};
}

TEST(GhostSprite, TheFrameFollowsTheHeadingSeenFromTheEye) {
  struct Case {
    int32 angle, bearing, frame;
  } cases[] = {
      {0, 0, 0},     {89, 0, 0},      {90, 0, 1},      {180, 0, 1},    {2790, 0, 0},  {2789, 0, 15},
      {1440, 0, 8},  {0, 720, 12},    {720, 720, 0},   {2879, 1, 0},   {720, 0, 4},   {100, 2800, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ghostHeadingFrame(c.angle, c.bearing), c.frame) << c.angle << " seen along " << c.bearing;
}

// A sheet's frame is the one for the ghost's heading against the line of
// sight: each frame here is one colour, its number in the blue byte.
TEST_F(GhostTest, ASheetShowsTheFrameOfTheHeadingSeen) {
  ghostSprite = GhostSprite{};
  ghostSprite.width = 8 * 4;
  ghostSprite.height = 2 * 2;
  ghostSprite.frames = GHOST_HEADINGS;
  ghostSprite.pixels.assign(32 * 4, 0);
  for (int32 k = 0; k < GHOST_HEADINGS; k++)
    for (int32 v = 0; v < 2; v++)
      for (int32 u = 0; u < 4; u++) {
        int32 row = (1 - k / 8) * 2 + v;
        ghostSprite.pixels[(size_t)row * 32 + (k % 8) * 4 + u] = 0xFF000000u | (uint32)(16 * k);
      }
  std::vector<uint32> plain = drawWithoutGhost();
  const struct {
    int32 x, angle, frame;  // ghost 20 cells ahead, x cells to the side
  } cases[] = {{1000, 0, 0}, {1000, 720, 4}, {1000, 1440, 8}, {1000, 2160, 12}, {1020, 0, 2}, {980, 0, 14}};
  for (const auto& c : cases) {
    ghostPose = GhostPose{true, c.x * 256, 1020 * 256, eye, c.angle};
    std::vector<uint32> with = draw();
    Changed changed = compare(plain, with);
    ASSERT_GT(changed.count, 0) << c.x << " " << c.angle;
    int32 col = (changed.lowCol + changed.highCol) / 2, row = (changed.lowRow + changed.highRow) / 2;
    uint32 p = fx.rgb(col, row), under = plain[(size_t)(fx.height - 1 - row) * fx.stride + col] & 0xFF;
    // Half of the frame's blue over the ground's.
    EXPECT_NEAR((int)(p & 0xFF), (int)((under + 16 * c.frame) / 2), 2) << c.x << " " << c.angle;
  }
}

}  // namespace
