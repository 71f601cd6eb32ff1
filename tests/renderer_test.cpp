// The race view: terrain, fog, overlay depth, interlacing, sky, and the fast
// renderer against the straightforward one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "race/game_state.h"
#include "race/race_internal.h"
#include "render_fixture.h"
#include "shell/platform/headless.h"
#include "screens/screens.h"
#include "screens/text.h"
#include "terrain/ghost.h"
#include "terrain/overlay_marks.h"
#include "terrain/reference_renderer.h"
#include "terrain/render_internal.h"
#include "terrain/render_state.h"
#include "terrain/view_shape.h"
#include "tools/column_pool.h"

namespace {

// Row of height 0 at distance g for a level camera (also the top row of a
// flat terrain of height 0).
int32 flatRow(int64 g, int64 camZ, int64 H = 480) { return (int32)((((256 * g - camZ) * H) / (2 * g)) >> 8); }

void setBands(GameWindow* w, int32 a, int32 b, int32 c, int32 d) {
  w->lodBand[0] = a;
  w->lodBand[1] = b;
  w->lodBand[2] = c;
  w->lodBand[3] = d;
}

// A camera over the map's edge looking away from it: no sample lands on the map.
void lookOffMap(voxel* v) {
  v->camX = 128;
  v->camY = 1000 << 8;
  v->camAngle = 720;
}

// An eye so high that every sample projects below the window.
void hideTerrain(voxel* v) { v->camZ = 1 << 22; }

}  // namespace

TEST(Renderer, ColumnsOffTheMapGetOnlySky) {
  RenderFixture f;
  f.fillTerrain(100, 10, 20, 30);
  lookOffMap(f.world);
  f.window->plainSky = true;
  renderFrame(f.window);
  for (int32 c = 0; c < 640; c++) ASSERT_EQ(f.world->columnTop[c], 0) << c;
  for (int32 c = 0; c < 640; c += 7)
    for (int32 j = 0; j < 480; j += 5) ASSERT_EQ(f.pixel(c, j), 0xAB808080u) << c << "," << j;
}

TEST(Renderer, NearestVisibleSampleFillsFromRowZeroWithItsColour) {
  RenderFixture f;
  f.fillTerrain(0, 200, 100, 50);
  f.world->camZ = 256;  // one cell above the ground
  setBands(f.window, 1000, 1000, 1000, 1000);
  renderFrame(f.window);
  // Distance 1 lies on row 0 exactly (hidden); distance 2 covers rows 0..119.
  EXPECT_EQ(flatRow(2, 256), 120);
  for (int32 j = 0; j < 120; j++) ASSERT_EQ(f.pixel(320, j), 0xABC86432u) << j;
}

TEST(Renderer, FogIsAbsentAtItsStartAndCompleteAtTheViewDistance) {
  RenderFixture f;
  f.fillTerrain(0, 200, 100, 50);
  f.world->camZ = 256;
  setBands(f.window, 1000, 1000, 1000, 1000);
  f.window->viewDistance = 10;
  f.window->fogStart = 5;
  renderFrame(f.window);
  // Rows of distance g are flatRow(g - 1) .. flatRow(g) - 1.
  EXPECT_EQ(f.rgb(320, flatRow(5, 256) - 1), 0xC86432u);   // g = fogStart: no fog
  EXPECT_EQ(f.rgb(320, flatRow(6, 256) - 1), 0xB96941u);   // F = 51
  EXPECT_EQ(f.rgb(320, flatRow(10, 256) - 1), 0x808080u);  // g = viewDistance: fog colour
  EXPECT_EQ(f.world->columnTop[320], flatRow(10, 256));

  // The application's distance 1 (1000, fog from 2000): no fog anywhere.
  f.window->viewDistance = 1000;
  f.window->fogStart = 2000;
  renderFrame(f.window);
  for (int32 j = 0; j < f.world->columnTop[320]; j++) ASSERT_EQ(f.rgb(320, j), 0xC86432u) << j;
}

TEST(Renderer, DistanceSequencesFollowTheBands) {
  RenderFixture f;
  f.fillTerrain(0, 1, 2, 3);
  struct Case {
    int32 band, viewDistance;
    std::vector<int32> expected;
    int32 last, stop;
  };
  std::vector<int32> hundred;
  for (int32 g = 1; g <= 101; g++) hundred.push_back(g);
  for (int32 g = 106; g <= 116; g += 5) hundred.push_back(g);
  const Case cases[] = {{1, 30, {1, 2, 7, 12, 17, 22, 27}, 27, 32}, {100, 120, hundred, 116, 121}};
  for (const Case& k : cases) {
    setBands(f.window, k.band, k.band, k.band, k.band);
    f.window->viewDistance = k.viewDistance;
    RenderCache* rc = renderCacheOf(f.window);
    ASSERT_TRUE(renderFramePrepare(f.window));
    std::vector<int32> got;
    for (int32 b = 0; b < rc->count; b++) got.push_back(rc->bands[b].g);
    EXPECT_EQ(got, k.expected) << k.band;
    EXPECT_EQ(f.window->lastDistance, k.last);
    EXPECT_EQ(f.window->stopDistance, k.stop);
    drawTerrainStraightforward(f.window);
    EXPECT_EQ(f.window->lastDistance, k.last);
    EXPECT_EQ(f.window->stopDistance, k.stop);
  }
}

TEST(Renderer, LevelCameraHasNoPitchOrRollTerm) {
  RenderFixture f;
  ASSERT_TRUE(renderFramePrepare(f.window));
  RenderCache* rc = f.window->renderCache;
  for (int32 b = 0; b < rc->count; b += 37) {
    EXPECT_EQ(rc->bands[b].m, 2 * rc->bands[b].g);
    EXPECT_EQ(rc->bands[b].P, 0);
  }
  EXPECT_EQ(rc->sinRoll, 0);
}

TEST(Renderer, OverlayDepthDecidesWhichTerrainItShowsOver) {
  RenderFixture f;
  f.fillTerrain(0, 200, 100, 50);
  setBands(f.window, 1000, 1000, 1000, 1000);
  f.window->viewDistance = 100;
  f.window->plainSky = true;
  renderFrame(f.window);  // allocates the overlay
  // Depth 3 in column 320: shown over terrain at distance 17 or more only.
  for (int32 j = 0; j < 480; j++) f.window->overlay[j * 640 + 320] = 0x03FFFFFF;
  renderFrame(f.window);
  const int32 near = flatRow(16, 2048), far = flatRow(100, 2048);
  ASSERT_LT(near, flatRow(17, 2048));
  EXPECT_EQ(f.rgb(320, near - 1), 0xC86432u);
  EXPECT_EQ(f.rgb(320, near), 0xFFFFFFu);
  EXPECT_EQ(f.rgb(320, far - 1), 0xFFFFFFu);
  EXPECT_EQ(f.rgb(320, 479), 0xFFFFFFu);  // over the sky: no depth test
  EXPECT_EQ(f.rgb(321, near), 0xC86432u);

  // Depth 1 everywhere: white over every terrain sample and the sky.
  for (int32 i = 0; i < 640 * 480; i++) f.window->overlay[i] = 0x01FFFFFF;
  renderFrame(f.window);
  for (int32 c = 0; c < 640; c += 13)
    for (int32 j = 0; j < 480; j += 3) ASSERT_EQ(f.pixel(c, j), 0xABFFFFFFu) << c << "," << j;

  // Car view off: no overlay word shows, not even over the sky.
  f.window->carView = false;
  renderFrame(f.window);
  EXPECT_EQ(f.rgb(320, near), 0xC86432u);
  EXPECT_EQ(f.rgb(320, 479), 0x808080u);
}

TEST(Renderer, InterlacingDrawsEveryOtherColumnAndAdvancesThePhase) {
  RenderFixture f;
  f.fillTerrain(50, 9, 9, 9);
  f.window->columnStep = 2;
  f.window->interlacePhase = 1;
  renderFrame(f.window);
  EXPECT_EQ(f.window->interlacePhase, 0);
  for (int32 c = 0; c < 640; c++) {
    bool untouched = f.pixel(c, 0) == 0xABABABABu && f.pixel(c, 479) == 0xABABABABu;
    ASSERT_EQ(untouched, c % 2 == 0) << c;
  }
  renderFrame(f.window);
  EXPECT_EQ(f.window->interlacePhase, 1);
  EXPECT_NE(f.pixel(0, 0), 0xABABABABu);
  f.window->menuMode = true;
  renderFrame(f.window);
  EXPECT_EQ(f.window->interlacePhase, 1);  // the screens leave it alone
}

TEST(Renderer, TerrainAboveTheWindowFillsTheWholeColumn) {
  RenderFixture f;
  f.fillTerrain(16383, 1, 2, 3);
  renderFrame(f.window);
  for (int32 c = 0; c < 640; c += 11) {
    EXPECT_GE(f.world->columnTop[c], 480);
    EXPECT_EQ(f.rgb(c, 479), 0x010203u);
  }
}

TEST(Sky, PanoramaColumnFollowsTheHeading) {
  RenderFixture f;
  for (int32 u = 0; u < SKY_W; u++)
    for (int32 v = 0; v < SKY_H; v++) f.world->skyImage[u * SKY_H + v] = 0xEE000000u | (u << 9) | v;
  hideTerrain(f.world);
  const struct { int32 angle, shift; } cases[] = {{0, 0}, {720, 1920}, {1440, 1280}};
  for (auto k : cases) {
    f.world->camAngle = k.angle;
    renderFrame(f.window);
    for (int32 c : {0, 1, 639}) {
      uint32 u = (uint32)((k.shift + c) % SKY_W);
      // Level: the panorama's bottom row sits on row 240 and repeats below it.
      EXPECT_EQ(f.rgb(c, 479), (u << 9) | 239) << k.angle << " " << c;
      EXPECT_EQ(f.rgb(c, 240), u << 9);
      EXPECT_EQ(f.rgb(c, 100), u << 9);
      EXPECT_EQ(f.pixel(c, 100) >> 24, 0xABu);  // the fourth byte is not written
    }
  }
}

TEST(Sky, HorizonFollowsThePitchAndStaysInsideThePanorama) {
  RenderFixture f;
  for (int32 u = 0; u < SKY_W; u++)
    for (int32 v = 0; v < SKY_H; v++) f.world->skyImage[u * SKY_H + v] = (u << 9) | v;
  lookOffMap(f.world);
  f.world->camPitch = 1600;  // tilted down: the horizon rises
  renderFrame(f.window);
  int64 S = (((int64)f.window->stopDistance * f.window->tanTable[1600]) >> 16) * 480 /
            (2 * f.window->lastDistance);
  int32 h = (int32)S + 240;
  ASSERT_GT(h, 240);
  ASSERT_LT(h, 480);
  EXPECT_EQ(f.rgb(0, h), 1920u << 9);
  EXPECT_EQ(f.rgb(0, 479), (1920u << 9) | (uint32)(479 - h));
  // Far below the game's clamp the horizon leaves the window: rows are kept
  // inside the panorama column.
  for (int32 pitch : {1000, 750, 720}) {
    f.world->camPitch = pitch;
    renderFrame(f.window);
    EXPECT_EQ(f.rgb(0, 479) & 511, 479u) << pitch;
  }
}

TEST(Sky, PlainSkyAndOddWindowSizesUseTheFogColour) {
  RenderFixture f(320, 200, 10, 5, 400);
  for (int32 i = 0; i < SKY_W * SKY_H; i++) f.world->skyImage[i] = 0x123456;
  lookOffMap(f.world);
  renderFrame(f.window);
  EXPECT_EQ(f.rgb(0, 199), 0x808080u);
  EXPECT_EQ(f.rgb(319, 0), 0x808080u);
  EXPECT_EQ(f.frame[0], 0xABABABABu);  // outside the window
  EXPECT_EQ(f.frame[4 * 400 + 10], 0xABABABABu);
  EXPECT_EQ(f.frame[5 * 400 + 9], 0xABABABABu);
  // Every overlay writer addresses 640 x 480 words.
  drawString(f.world, "ABC", f.window->overlay, 600, 444, 0xFFFFFF, 0, 1);
}

TEST(Compositor, MenuModePresentsTheOverlayWhole) {
  RenderFixture f;
  f.window->menuMode = true;
  renderFrame(f.window);  // a fresh overlay is all zero: black
  EXPECT_EQ(f.pixel(0, 0), 0u);
  EXPECT_EQ(f.pixel(639, 479), 0u);
  memset(f.window->overlay, 0x40, 640 * 480 * 4);
  f.window->overlay[479 * 640] = 0x00FF0000;
  renderFrame(f.window);
  EXPECT_EQ(f.pixel(5, 5), 0x40404040u);
  EXPECT_EQ(f.frame[0], 0x00FF0000u);  // overlay row 479 is the top row
  // A new window size starts again from zeros.
  f.window->fbRight = 638;
  renderFrame(f.window);
  EXPECT_EQ(f.window->overlay[0], 0u);
  EXPECT_EQ(f.window->columnScale, 65536 / 639);
}

// The overlay is laid out 640 words a row by every writer whatever the
// window's size: a window wider or taller than that shows each word at its
// own pixel, and nothing of the overlay beyond it.
TEST(Compositor, OverlayKeepsItsOwnWidthInAnyWindow) {
  const struct { int32 width, height; } sizes[] = {{800, 480}, {640, 600}, {320, 240}};
  for (auto size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    RenderFixture f(size.width, size.height);
    f.fillTerrain(0, 200, 100, 50);
    f.window->plainSky = true;
    renderFrame(f.window);  // allocates the overlay
    const int32 W = f.window->overlayWidth, H = f.window->overlayHeight;
    ASSERT_EQ(W, size.width);
    // A white block as the text writer would put it: rows 100..109, columns 10..19.
    for (int32 j = 100; j < 110; j++)
      for (int32 c = 10; c < 20; c++) f.window->overlay[j * SCREEN_W + c] = 0x01FFFFFF;
    // Words in the rest of a larger allocation were written by nobody.
    for (int64 i = SCREEN_WORDS; i < (int64)W * H; i++) f.window->overlay[i] = 0x01FF00FF;
    renderFrame(f.window);
    for (int32 c = 0; c < std::min(W, 40); c++)
      for (int32 j = 90; j < 120; j++) {
        const bool inBlock = c >= 10 && c < 20 && j >= 100 && j < 110;
        ASSERT_EQ(f.rgb(c, j) == 0xFFFFFFu, inBlock) << c << "," << j;
      }
    for (int32 c = 0; c < W; c += 7)
      for (int32 j = 0; j < H; j += 5) ASSERT_NE(f.rgb(c, j), 0xFF00FFu) << c << "," << j;
  }
}

// The fast renderer against the straightforward one.
class Equivalence : public ::testing::Test {
protected:
  static void compare(RenderFixture& f, std::mt19937& rng, bool split) {
    GameWindow* w = f.window;
    std::vector<uint32> start(f.frame.size());
    for (auto& p : start) p = rng();
    int32 phase = w->interlacePhase;
    f.frame = start;
    renderFrameStraightforward(w);
    std::vector<uint32> expected = f.frame;
    int32 last = w->lastDistance, stop = w->stopDistance, nextPhase = w->interlacePhase;
    std::vector<int32> tops(w->world->columnTop, w->world->columnTop + MAX_VIEW_W);
    // The window's own picture: laid out as the frame buffer, rows 64-byte aligned.
    const int32 copyWords = (f.stride + 15) / 16 * 16;
    std::vector<uint32> copy((size_t)copyWords * (f.top + f.height) + 16);
    uint32* copyAt = copy.data() + (16 - ((uintptr_t)copy.data() & 63) / 4) % 16;

    // The one-column walk, then the vector walk eight and sixteen columns to
    // a register, each where the processor has it.
    const bool vectorWalk = renderVectorWalk, walk512 = renderWalk512;
    for (int32 variant : {0, 1, 2}) {
      if ((variant == 1 && !vectorWalk) || (variant == 2 && !walk512)) break;
      SCOPED_TRACE(variant == 0 ? "one-column walk" : variant == 1 ? "vector walk" : "16-lane walk");
      renderVectorWalk = variant >= 1;
      renderWalk512 = variant == 2;
      invalidateTerrainCache(w);
      f.frame = start;
      w->interlacePhase = phase;
      if (split) {
        ASSERT_TRUE(renderFramePrepare(w));
        int32 W = f.width, cut1 = W / 3 + 1, cut2 = W - 7;
        renderColumns(w, cut2, W);
        renderColumns(w, 0, cut1);
        renderColumns(w, cut1, cut2);
        renderFrameFinish(w);
      } else {
        // As in the game: the frame goes into the window's own picture too,
        // where the row copy can write it.
        w->frameCopy = copyAt;
        w->frameCopyWords = copyWords;
        std::fill(copy.begin(), copy.end(), 0x5A5A5A5Au);
        renderFrame(w);
        w->frameCopy = nullptr;
      }
      renderVectorWalk = vectorWalk;
      renderWalk512 = walk512;
      ASSERT_EQ(w->lastDistance, last);
      ASSERT_EQ(w->stopDistance, stop);
      ASSERT_EQ(w->interlacePhase, nextPhase);
      const bool copyExpected = !split && variant >= 1 && w->columnStep == 1 && f.width % 16 == 0 &&
                                (f.width <= 640 || viewShapeOf(w).scaled) && f.left % 16 == 0;
      ASSERT_EQ(w->frameCopied, copyExpected);
      w->frameBehind = false;
      if (copyExpected) {
        // The frame went into the copy alone, the fourth byte 0; the frame
        // buffer is left as it was.
        size_t wrong = 0;
        for (int32 r = f.top; r < f.top + f.height; r++)
          for (int32 c = f.left; c < f.left + f.width; c++)
            wrong += copyAt[(size_t)r * copyWords + c] != (expected[(size_t)r * f.stride + c] & 0x00FFFFFFu);
        ASSERT_EQ(wrong, 0u);
        ASSERT_TRUE(f.frame == start);
      } else {
        size_t mismatch = 0;
        for (size_t i = 0; i < expected.size(); i++) mismatch += expected[i] != f.frame[i];
        ASSERT_EQ(mismatch, 0u);
      }
      for (int32 c = phase; c < f.width; c += w->columnStep)
        ASSERT_EQ(std::min(tops[c], f.height), std::min(w->world->columnTop[c], f.height)) << c;
    }
  }

  static void randomise(RenderFixture& f, std::mt19937& rng) {
    GameWindow* w = f.window;
    voxel* v = f.world;
    auto pick = [&](int n) { return (int)(rng() % n); };
    int q = pick(4), d = pick(4);
    applyQuality(w, q);
    applyDistance(w, d);
    w->bilinear = pick(4) != 0;
    w->plainSky = pick(4) == 0;
    w->carView = pick(4) != 0;
    w->columnStep = pick(3) == 0 ? 2 : 1;
    w->interlacePhase = w->columnStep == 2 ? pick(2) : 0;
    w->fogColour = rng() & 0xFFFFFF;
    v->camX = pick(2000 * 256);
    v->camY = pick(2000 * 256);
    v->camAngle = pick(2880);
    v->camPitch = 1090 + pick(711);
    v->camRoll = pick(3) == 0 ? 1440 : 721 + pick(1439);
    int32 ground = v->heightMap[(v->camX >> 8) * 2000 + (v->camY >> 8)] & 0x3FFF;
    v->camZ = 32 * ground + pick(4000);
    for (int32 i = 0; i < SCREEN_WORDS; i++) {
      uint32 r = rng();
      uint32 depth = (r >> 24) % 8 == 0 ? (r >> 27) : 0;  // mostly transparent, some depths 1..31
      w->overlay[i] = (depth << 24) | (r & 0xFFFFFF);
    }
  }
};

TEST_F(Equivalence, FastRendererMatchesTheStraightforwardOne) {
  RenderFixture f;
  std::mt19937 rng(1234);
  renderFrame(f.window);  // allocates the overlay
  for (int terrain = 0; terrain < 2; terrain++) {
    f.randomTerrain(rng);
    for (int camera = 0; camera < 8; camera++) {
      randomise(f, rng);
      SCOPED_TRACE(testing::Message() << "terrain " << terrain << " camera " << camera);
      compare(f, rng, camera % 3 == 2);
      if (HasFatalFailure()) return;
    }
  }
}

// The game's race frames go into the window's own picture alone; a frame
// that cannot (interlaced, or no picture to take) first needs the frame
// buffer to hold the last of them: taken back from the picture, or, without
// one, every column drawn this once.
TEST_F(Equivalence, FramesDrawnOnlyIntoTheWindowsPictureAreCaughtUp) {
  if (!renderVectorWalk) GTEST_SKIP() << "the picture is written by the vector row copy";
  RenderFixture f;
  GameWindow* w = f.window;
  std::mt19937 rng(77);
  renderFrame(w);  // allocates the overlay
  f.randomTerrain(rng);
  randomise(f, rng);
  w->columnStep = 1;
  w->interlacePhase = 0;
  std::vector<uint32> start(f.frame.size());
  for (auto& p : start) p = rng();
  std::vector<uint32> picture(640 * 480 + 16);
  uint32* at = picture.data() + (16 - ((uintptr_t)picture.data() & 63) / 4) % 16;
  auto moveOn = [&] { f.world->camX += 3 << 8, f.world->camAngle = (f.world->camAngle + 17) % 2880; };

  for (bool pictureAtB : {true, false}) {
    SCOPED_TRACE(pictureAtB ? "picture there" : "no picture");
    // What the straightforward renderer makes of frame A, then of an interlaced B over it.
    const int32 camX = f.world->camX, camAngle = f.world->camAngle;
    f.frame = start;
    w->columnStep = 1;
    w->interlacePhase = 0;
    renderFrameStraightforward(w);
    moveOn();
    w->columnStep = 2;
    renderFrameStraightforward(w);
    const std::vector<uint32> interlaced = f.frame;
    f.frame = start;
    w->columnStep = 1;
    w->interlacePhase = 0;
    renderFrameStraightforward(w);  // B whole
    const std::vector<uint32> whole = f.frame;

    f.world->camX = camX;
    f.world->camAngle = camAngle;
    f.frame = start;
    w->columnStep = 1;
    w->interlacePhase = 0;
    w->frameCopy = at;
    w->frameCopyWords = 640;
    renderFrame(w);
    ASSERT_TRUE(w->frameCopied);
    ASSERT_TRUE(w->frameBehind);
    ASSERT_TRUE(f.frame == start);

    moveOn();
    w->columnStep = 2;
    w->interlacePhase = 0;
    if (!pictureAtB) w->frameCopy = nullptr;
    renderFrame(w);
    EXPECT_FALSE(w->frameCopied);
    EXPECT_FALSE(w->frameBehind);
    EXPECT_EQ(w->interlacePhase, 1);
    // With the picture: exactly the interlaced frame over A; without it:
    // B whole (the fourth bytes kept either way).
    ASSERT_TRUE(f.frame == (pictureAtB ? interlaced : whole));

    // A frame that cannot be drawn leaves the newest picture where it is.
    w->columnStep = 1;
    w->frameCopy = at;
    renderFrame(w);
    ASSERT_TRUE(w->frameBehind);
    const int32 distance = w->viewDistance;
    w->viewDistance = 0;
    renderFrame(w);
    EXPECT_TRUE(w->frameCopied);
    w->viewDistance = distance;
    w->frameCopy = nullptr;
    w->frameBehind = false;
    f.world->camX = camX;
    f.world->camAngle = camAngle;
  }
}

// Windows smaller than the overlay's 640 x 480 words, and larger, with
// some blocks straddling the overlay's right edge and words past its end
// that no writer put there.
TEST_F(Equivalence, OddWindowsAndCamerasOutsideTheGamesRange) {
  const struct { int32 width, height, left, top, stride; } windows[] = {{333, 251, 3, 2, 340}, {803, 600, 2, 1, 812}};
  std::mt19937 rng(99);
  for (auto k : windows) {
    RenderFixture f(k.width, k.height, k.left, k.top, k.stride);
    renderFrame(f.window);
    f.randomTerrain(rng);
    for (int camera = 0; camera < 6; camera++) {
      randomise(f, rng);
      f.world->camPitch = (int32)(rng() % 2880);  // the tangent poles included
      if (camera == 0) f.world->camPitch = 720;
      for (int64 i = SCREEN_WORDS; i < (int64)k.width * k.height; i++) f.window->overlay[i] = 0x01FF00FF;
      SCOPED_TRACE(testing::Message() << k.width << " x " << k.height << " camera " << camera);
      compare(f, rng, camera % 2 == 1);
      if (HasFatalFailure()) return;
    }
  }
}

// Frames at the window's own pixels: doubled, wide (the picture centred,
// more columns each side), odd widths and heights, taller than 4:3, and the
// largest; the overlay and panorama scaled into the picture.
TEST_F(Equivalence, FramesAtTheWindowsPixels) {
  const struct { int32 width, height, left, top, stride, cameras; } windows[] = {
      {1280, 960, 0, 0, 1280, 6}, {1920, 1080, 0, 0, 1920, 4}, {1277, 719, 3, 1, 1290, 4},
      {1001, 563, 0, 0, 1001, 3}, {496, 800, 16, 0, 512, 3}, {3840, 2160, 0, 0, 3840, 1}};
  std::mt19937 rng(31);
  for (auto k : windows) {
    RenderFixture f(k.width, k.height, k.left, k.top, k.stride);
    f.window->atWindowPixels = true;
    renderFrame(f.window);
    f.randomTerrain(rng);
    for (int camera = 0; camera < k.cameras; camera++) {
      randomise(f, rng);
      if (camera == 0) f.window->plainSky = false;
      // Every other frame reads only the overlay's marked parts, found again from it.
      f.window->overlayMarked = camera % 2 == 1;
      forgetOverlayMarks();
      SCOPED_TRACE(testing::Message() << k.width << " x " << k.height << " camera " << camera);
      compare(f, rng, camera % 3 == 2);
      if (HasFatalFailure()) return;
    }
  }
}

// The fast paths' own edges: cameras beside and beyond the map's edges (rays
// that enter and leave it), an overlay shown only in the lower rows of each
// column like the car picture, with depths that hide it behind near terrain,
// and the widest roll with a long view (values past 32 bits).
TEST_F(Equivalence, CamerasOffTheMapCarLikeOverlayAndSteepRoll) {
  RenderFixture f;
  std::mt19937 rng(2024);
  renderFrame(f.window);
  f.randomTerrain(rng);
  const int32 spots[][2] = {{-300, 1000}, {2300, 1000}, {1000, -50}, {1000, 2050}, {-400, -400}, {3, 1997}};
  for (int camera = 0; camera < 10; camera++) {
    randomise(f, rng);
    voxel* v = f.world;
    if (camera < 6) {
      v->camX = spots[camera][0] << 8;
      v->camY = spots[camera][1] << 8;
      v->camZ = 32 * 3000 + (int32)(rng() % 8000);
    }
    if (camera >= 8) {
      v->camRoll = camera == 8 ? 721 : 2159;
      f.window->viewDistance = 1000;
      f.window->fogStart = 2000;
    }
    // Visible words only up to a height that varies across the columns.
    for (int32 c = 0; c < 640; c++) {
      int32 high = (int32)(rng() % 260);
      for (int32 j = 0; j < 480; j++) {
        uint32 r = rng();
        uint32 depth = j < high && r % 3 ? 1 + (r >> 28) % 4 : 0;
        f.window->overlay[j * 640 + c] = (depth << 24) | (r & 0xFFFFFF);
      }
    }
    SCOPED_TRACE(testing::Message() << "camera " << camera);
    compare(f, rng, camera % 2 == 1);
    if (HasFatalFailure()) return;
  }
}

// The AVX-512 bounds of the runs of bands, sixteen runs at a time, are the
// one-run bounds exactly, over random cameras (rolled, tilted, off the map)
// and the blocks of every frame, the first and last one ragged.
TEST_F(Equivalence, SixteenRunBoundsAreTheOneRunBounds) {
  if (!renderWalk512) GTEST_SKIP() << "no AVX-512";
  RenderFixture f;
  std::mt19937 rng(34);
  renderFrame(f.window);
  f.randomTerrain(rng);
  int32 checked = 0;
  for (int camera = 0; camera < 40; camera++) {
    randomise(f, rng);
    if (camera % 5 == 0) f.world->camX = (camera % 2 ? -300 : 2300) << 8;
    ASSERT_TRUE(renderFramePrepare(f.window));
    const RenderCache* rc = f.window->renderCache;
    if (!rc->narrow || !rc->colour) continue;
    std::vector<int32> one(rc->count / RUN_BANDS + 1), sixteen(one.size());
    for (int32 c = rc->phase; c < rc->W; c += BLOCK_COLUMNS * rc->step) {
      const int32 n = std::min(BLOCK_COLUMNS, (rc->W - c + rc->step - 1) / rc->step);
      const int32 c1 = c + (n - 1) * rc->step;
      runRows(rc, c, c1, one.data());
      runRows512(rc, c, c1, sixteen.data());
      ASSERT_EQ(one, sixteen) << "camera " << camera << ", block at column " << c;
      checked++;
    }
    renderFrameFinish(f.window);
  }
  EXPECT_GT(checked, 0);
}

// The game's overlay writers mark what they make visible, and the race then
// reads only the marked parts of the overlay: every writer's words must
// still be drawn as the straightforward renderer draws them. Each case
// writes over what the cases before it left.
TEST_F(Equivalence, MarkedOverlayWritersAreAllDrawn) {
  RenderFixture f;
  std::mt19937 rng(77);
  GameWindow* w = f.window;
  w->overlayMarked = true;
  renderFrame(w);  // allocates the overlay
  f.randomTerrain(rng);
  memset(f.world->fontBitmap, 200, sizeof f.world->fontBitmap);  // every glyph solid ink
  for (int32 j = 0; j < 120; j++)
    for (int32 c = 0; c < 640; c++)
      f.world->carImage[j * 640 + c] = c >= 160 && j < 40 + (c * 7) % 80 ? 0x01000000u | (rng() & 0xFFFFFF) : 0;
  const struct {
    const char* name;
    void (*write)(GameWindow*);
  } writers[] = {
      {"car picture", [](GameWindow* w) {
         drawCar = true;
         oldvvv = -1.0;
         vvv = 12.0;
         drawCarView(w);
       }},
      {"needle moved", [](GameWindow* w) {
         vvv = 48.0;
         drawCarView(w);
       }},
      {"lap text", [](GameWindow* w) { drawString(w->world, "Lap 3 1:23.45", w->overlay, 180, 440, 0xff0000, 0, 1); }},
      {"large text cut at the top right",
       [](GameWindow* w) { drawString(w->world, "99 fps", w->overlay, 590, 462, 0xffffff, 0, 2); }},
      {"text cut at the bottom left",
       [](GameWindow* w) { drawString(w->world, "AB", w->overlay, -30, -20, 0x00ff00, 0, 1); }},
      {"pause box", [](GameWindow* w) { showPaused(w, true); }},
      {"pause box gone", [](GameWindow* w) { showPaused(w, false); }},
      {"screens, then the race", [](GameWindow* w) {
         w->menuMode = true;
         renderFrame(w);
         for (int32 i = 0; i < SCREEN_WORDS; i += 37) w->overlay[i] = 0x02123456u;  // unmarked, as screens write
         w->menuMode = false;
       }},
  };
  int32 step = 0;
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.name);
    voxel* v = f.world;
    v->camX = (int32)(rng() % (2000 * 256));
    v->camY = (int32)(rng() % (2000 * 256));
    v->camAngle = (int32)(rng() % 2880);
    v->camPitch = 1300 + (int32)(rng() % 300);
    v->camZ = 32 * (v->heightMap[(v->camX >> 8) * 2000 + (v->camY >> 8)] & 0x3FFF) + 600;
    writer.write(w);
    compare(f, rng, ++step % 3 == 0);  // a split frame has blocks off the marks' segments
    if (HasFatalFailure()) return;
    EXPECT_EQ(overlayMarksOf(w), overlayMarks.row) << "the marks were not in use";
  }
}

// A track loaded while the screens show, with no frame drawn meanwhile
// (the window had no direct access): the next race frame sees the new terrain.
TEST(Renderer, NewTerrainAfterTheScreensIsDrawn) {
  RenderFixture f;
  std::mt19937 rng(5);
  f.randomTerrain(rng);
  f.world->camZ = 32 * 16383 + 1000;  // above every height
  f.world->camPitch = 1700;
  renderFrame(f.window);
  // The next track arrives while the screens show, the window without
  // direct access: one pass of the frame loop in menu mode draws nothing.
  for (int32 i = 0; i < MAP_CELLS; i++) f.world->heightMap[i] = (uint16)((f.world->heightMap[i] & 0xC000) | std::min(16383, (f.world->heightMap[i] & 0x3FFF) + 4000));
  f.window->menuMode = true;
  f.window->connected = false;
  f.window->frameCallback = [](GameWindow* w, const StepInput&) { w->quitting = true; };
  headless::useVirtualClock(1000000);
  DrawingThread(f.window);
  headless::useRealClock();
  f.window->quitting = false;
  f.window->menuMode = false;
  f.window->connected = true;
  renderFrame(f.window);
  std::vector<uint32> fast = f.frame;
  renderFrameStraightforward(f.window);
  EXPECT_TRUE(fast == f.frame);
}

// The benchmark's pool of threads draws the same frames as one thread, also
// when its first chunk is cut short to reach a cache line of the frame buffer.
class ThreadsColumnPool : public Equivalence {};

TEST_F(ThreadsColumnPool, FramesMatchTheRendererOnOneThread) {
  std::mt19937 rng(99);
  for (int32 left : {0, 5}) {
    RenderFixture f(640, 480, left, 0, 656);
    renderFrame(f.window);  // allocates the overlay
    f.randomTerrain(rng);
    ColumnPool pool(4);
    for (int camera = 0; camera < 4; camera++) {
      randomise(f, rng);
      SCOPED_TRACE(testing::Message() << "left " << left << " camera " << camera);
      const int32 phase = f.window->interlacePhase;
      std::fill(f.frame.begin(), f.frame.end(), 0x12345678u);
      renderFrame(f.window);
      const std::vector<uint32> expected = f.frame;
      for (int frame = 0; frame < 3; frame++) {
        f.window->interlacePhase = phase;
        std::fill(f.frame.begin(), f.frame.end(), 0x12345678u);
        pool.render(f.window);
        ASSERT_EQ(f.frame, expected);
      }
    }
  }
}

namespace {

// Tangent of the angle between column c's ray at band b and the view's
// axis, from the band values (the camera looks along +y at angle 0).
double columnTangent(const RenderCache* rc, const voxel* v, int32 b, int32 c) {
  const RenderBand& bd = rc->bands[b];
  const double lateral = (double)(bd.X0 + c * bd.DX) - 256.0 * v->camX;
  const double forward = (double)(bd.Y0 + c * bd.DY) - 256.0 * v->camY;
  return lateral / forward;
}

}  // namespace

// A frame wider than 4:3 at the window's pixels: the picture's width spans
// the same 90 degrees as a 640 x 480 frame, the columns beyond it see
// further round at the same spacing, and the rows are those of a 4:3 frame
// of the same height.
TEST(WideView, ColumnAnglesAndRows) {
  const struct { int32 width, height; bool atWindowPixels; double edge; } cases[] = {
      {640, 480, false, 1.0},  {640, 480, true, 1.0},         {1280, 960, true, 1.0},
      {1440, 1080, true, 1.0}, {1920, 1080, true, 960.0 / 720}, {2560, 1080, true, 1280.0 / 720},
      {1920, 1080, false, 1.0}};  // not at the window's pixels: squeezed into 90 degrees as before
  std::vector<RenderBand> narrow;  // the 1440 x 1080 frame's bands
  for (auto k : cases) {
    SCOPED_TRACE(testing::Message() << k.width << " x " << k.height << (k.atWindowPixels ? " at its pixels" : ""));
    RenderFixture f(k.width, k.height);
    f.window->atWindowPixels = k.atWindowPixels;
    f.fillTerrain(10, 1, 2, 3);
    ASSERT_TRUE(renderFramePrepare(f.window));
    const RenderCache* rc = f.window->renderCache;
    const int32 b = rc->count - 1;  // the farthest band: the steps' rounding is smallest there
    const double half = k.width / 2.0;
    EXPECT_NEAR(columnTangent(rc, f.world, b, 0), -k.edge, 1e-3);
    EXPECT_NEAR(columnTangent(rc, f.world, b, k.width / 2), 0.0, 1e-3);
    EXPECT_NEAR(columnTangent(rc, f.world, b, k.width - 1), k.edge * (k.width - 1 - half) / half, 1e-3);
    // Equal steps between neighbouring columns everywhere.
    const double step = columnTangent(rc, f.world, b, 1) - columnTangent(rc, f.world, b, 0);
    EXPECT_NEAR(step, 2 * k.edge / k.width, 1e-5);
    if (k.height == 1080 && k.atWindowPixels) {
      if (k.width == 1440) narrow.assign(rc->bands, rc->bands + rc->count);
      ASSERT_EQ((size_t)rc->count, narrow.size());
      for (int32 i = 0; i < rc->count; i++) {
        ASSERT_EQ(rc->bands[i].B, narrow[i].B) << i;
        ASSERT_EQ(rc->bands[i].HQ, narrow[i].HQ) << i;
        ASSERT_EQ(rc->bands[i].filter, narrow[i].filter) << i;
      }
    }
    renderFrameFinish(f.window);
  }
}

// The overlay scaled into the picture: its corner words, a text and the
// car picture land where the scale puts them, crisp (every frame pixel is
// one overlay word, none blended), and the screens between runs show their
// picture the same way with black beside it.
TEST(WideView, OverlayPlacement) {
  const struct {
    int32 width, height;
    int32 firstCols[2], lastCols[2], firstRows[2], lastRows[2];  // frame spans of overlay column/row 0 and 639/479
  } cases[] = {
      {1280, 960, {0, 2}, {1278, 1280}, {0, 2}, {958, 960}},
      {1920, 1080, {240, 243}, {1678, 1680}, {0, 3}, {1078, 1080}},
      {1001, 900, {0, 2}, {1000, 1001}, {0, 2}, {899, 900}},  // taller than 4:3: stretched
  };
  for (auto k : cases) {
    SCOPED_TRACE(testing::Message() << k.width << " x " << k.height);
    RenderFixture f(k.width, k.height);
    GameWindow* w = f.window;
    w->atWindowPixels = true;
    w->carView = true;
    w->plainSky = true;
    w->fogColour = 0x000000;
    hideTerrain(f.world);
    renderFrame(w);  // allocates the overlay
    std::fill(w->overlay, w->overlay + SCREEN_WORDS, 0u);
    w->overlay[0] = 0x01FF0000u;
    w->overlay[SCREEN_WORDS - 1] = 0x0100FF00u;
    memset(f.world->fontBitmap, 200, sizeof f.world->fontBitmap);
    drawString(f.world, "A", w->overlay, 100, 200, 0x0000FF, 0, 1);  // a solid 23 x 36 cell
    renderFrame(w);
    auto inside = [](int32 v, const int32 span[2]) { return v >= span[0] && v < span[1]; };
    for (int32 c = 0; c < k.width; c++)
      for (int32 j : {0, 1, 2, 3, k.height - 3, k.height - 2, k.height - 1}) {
        uint32 want = 0;
        if (inside(c, k.firstCols) && inside(j, k.firstRows)) want = 0xFF0000;
        if (inside(c, k.lastCols) && inside(j, k.lastRows)) want = 0x00FF00;
        ASSERT_EQ(f.rgb(c, j), want) << c << "," << j;
      }
    // The text's cell: overlay columns 100..122, rows 200..235, scaled.
    const ViewShape s = viewShapeOf(w);
    auto firstAt = [](int64 at, int64 to, int64 from) { return (int32)((at * to + from - 1) / from); };
    const int32 c0 = s.left + firstAt(100, s.pictureW, 640), c1 = s.left + firstAt(123, s.pictureW, 640);
    const int32 r0 = firstAt(200, k.height, 480), r1 = firstAt(236, k.height, 480);
    for (int32 c = c0 - 2; c < c1 + 2; c++)
      for (int32 j = r0 - 2; j < r1 + 2; j++)
        ASSERT_EQ(f.rgb(c, j), c >= c0 && c < c1 && j >= r0 && j < r1 ? 0x0000FFu : 0u) << c << "," << j;

    // The screens: the same picture, the words whole.
    for (int32 i = 0; i < SCREEN_WORDS; i++) w->overlay[i] = 0x00010101u * (uint32)(i % 200) + 0x3F000000u;
    w->menuMode = true;
    renderFrame(w);
    for (int32 c = 0; c < k.width; c += 3)
      for (int32 j = 0; j < k.height; j += 7) {
        const int32 oc = s.pictureW == k.width ? (int32)((int64)c * 640 / k.width)
                                               : c < s.left || c >= s.left + s.pictureW ? -1
                                               : (int32)((int64)(c - s.left) * 640 / s.pictureW);
        const uint32 want = oc < 0 ? 0 : w->overlay[(int64)j * 480 / k.height * 640 + oc];
        ASSERT_EQ(f.pixel(c, j), want) << c << "," << j;
      }
    EXPECT_EQ(f.pixel(s.left - 1 < 0 ? 0 : s.left - 1, 0), s.left ? 0u : w->overlay[0]);
  }
}

// The ghost at the window's pixels lands where the 640 x 480 frame has it,
// scaled into the picture: doubled at 1280 x 960, 2.25 times and 240
// columns in on a wide 1920 x 1080 frame, off centre too.
TEST(WideView, TheGhostScalesWithThePicture) {
  struct Box { int32 c0 = 1 << 30, c1 = -1, r0 = 1 << 30, r1 = -1; };
  auto ghostBox = [](int32 W, int32 H, int32 ghostX) {
    RenderFixture f(W, H);
    f.window->atWindowPixels = true;
    f.window->plainSky = true;
    f.fillTerrain(0, 60, 90, 40);
    f.world->camZ = 384;
    f.window->worldWidth = 2000.0;
    f.window->eyeHeight = 1.5;
    ghostSprite = GhostSprite{};
    ghostSprite.width = 8;
    ghostSprite.height = 4;
    ghostSprite.pixels.assign(32, 0xFFFFFFFFu);
    ghostPose = GhostPose{false, ghostX, 1020 * 256, 384, 0};
    renderFrame(f.window);
    const std::vector<uint32> plain = f.frame;
    ghostPose.shown = true;
    renderFrame(f.window);
    Box b;
    for (int32 j = 0; j < H; j++)
      for (int32 c = 0; c < W; c++)
        if (f.rgb(c, j) != (plain[(size_t)(H - 1 - j) * W + c] & 0xFFFFFF)) {
          b.c0 = std::min(b.c0, c), b.c1 = std::max(b.c1, c + 1);
          b.r0 = std::min(b.r0, j), b.r1 = std::max(b.r1, j + 1);
        }
    ghostPose = GhostPose{};
    ghostSprite = GhostSprite{};
    return b;
  };
  for (int32 ghostX : {1000 * 256, 1003 * 256}) {
    SCOPED_TRACE(testing::Message() << "ghost at x " << ghostX / 256);
    const Box small = ghostBox(640, 480, ghostX);
    ASSERT_GT(small.c1, small.c0);
    const struct { int32 W, H, left; double scale; } sizes[] = {{1280, 960, 0, 2.0}, {1920, 1080, 240, 2.25}};
    for (auto k : sizes) {
      SCOPED_TRACE(testing::Message() << k.W << " x " << k.H);
      const Box big = ghostBox(k.W, k.H, ghostX);
      EXPECT_NEAR(big.c0, k.left + small.c0 * k.scale, k.scale + 1);
      EXPECT_NEAR(big.c1, k.left + small.c1 * k.scale, k.scale + 1);
      EXPECT_NEAR(big.r0, small.r0 * k.scale, k.scale + 1);
      EXPECT_NEAR(big.r1, small.r1 * k.scale, k.scale + 1);
    }
  }
}
