#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <random>
#include <vector>
#include "terrain/prepare.h"

namespace {

std::unique_ptr<voxel> randomWorld(uint32_t seed, int steepness) {
  std::unique_ptr<voxel> w(new voxel());
  std::mt19937 rng(seed);
  // A rolling surface with noise: small slopes everywhere, steep walls where
  // the noise is large, surface codes in the top bits.
  for (int32 x = 0; x < MAP_SIZE; x++)
    for (int32 y = 0; y < MAP_SIZE; y++) {
      int32 h = 8000 + (int32)(3000 * std::sin(x * 0.01) * std::cos(y * 0.013));
      h += (int32)(rng() % (uint32_t)(2 * steepness + 1)) - steepness;
      h = std::clamp(h, 0, 16383);
      w->heightMap[x * MAP_SIZE + y] = (uint16)(h | (rng() & 0xC000));
    }
  for (int32 i = 0; i < MAP_CELLS; i++) {
    uint32_t r = rng();
    w->redPlane[i] = (uint8)r;
    w->greenPlane[i] = (uint8)(r >> 8);
    w->bluePlane[i] = (uint8)(r >> 16);
  }
  return w;
}

std::unique_ptr<voxel> copyOf(const voxel& w) {
  std::unique_ptr<voxel> c(new voxel());
  memcpy(c->heightMap, w.heightMap, sizeof w.heightMap);
  memcpy(c->redPlane, w.redPlane, sizeof w.redPlane);
  memcpy(c->greenPlane, w.greenPlane, sizeof w.greenPlane);
  memcpy(c->bluePlane, w.bluePlane, sizeof w.bluePlane);
  return c;
}

bool samePlanes(const voxel& a, const voxel& b) {
  return !memcmp(a.redPlane, b.redPlane, MAP_CELLS) && !memcmp(a.greenPlane, b.greenPlane, MAP_CELLS) &&
         !memcmp(a.bluePlane, b.bluePlane, MAP_CELLS);
}

void fill(voxel* w, uint16 height, uint8 colour) {
  for (int32 i = 0; i < MAP_CELLS; i++) w->heightMap[i] = height;
  memset(w->redPlane, colour, MAP_CELLS);
  memset(w->greenPlane, colour, MAP_CELLS);
  memset(w->bluePlane, colour, MAP_CELLS);
}

}  // namespace

struct LightCase {
  double ly, lx, lz;
  int ambient, span, steep;
};

TEST(Prepare, FastLightingEqualsStraightforwardOnRandomMaps) {
  const LightCase cases[] = {
      {0.5, -0.5, 0.7071, 20000, 2, 40},  // the usual light, gentle slopes and noise
      {-0.3, 0.2, 1.8, -3000, 1, 4000},   // a long vector (V above 65536), negative ambient, cliffs
  };
  for (const LightCase& c : cases) {
    auto fast = randomWorld(c.span * 7 + c.steep, c.steep);
    auto plain = copyOf(*fast);
    lightTerrain(fast.get(), c.ly, c.lx, c.lz, c.ambient, c.span);
    lightTerrainStraightforward(plain.get(), c.ly, c.lx, c.lz, c.ambient, c.span);
    EXPECT_TRUE(samePlanes(*fast, *plain)) << "span " << c.span << " steep " << c.steep;
  }
}

TEST(Prepare, FastSmoothingEqualsStraightforwardOnRandomMaps) {
  const int cases[][2] = {{2, 1}};
  for (auto [radius, weight] : cases) {
    auto fast = randomWorld(radius * 31 + weight, 10);
    auto plain = copyOf(*fast);
    smoothTerrain(fast.get(), radius, weight);
    smoothTerrainStraightforward(plain.get(), radius, weight);
    EXPECT_TRUE(samePlanes(*fast, *plain)) << "radius " << radius << " weight " << weight;
  }
}

TEST(Prepare, FlatMapGetsTheVerticalLightOnly) {
  std::unique_ptr<voxel> w(new voxel());
  // lightZ 1: V = 65536, nothing changes.
  fill(w.get(), 0xC000 | 500, 200);
  lightTerrain(w.get(), 0.6, 0.6, 1.0, 10000, 2);
  EXPECT_EQ(w->redPlane[1000 * MAP_SIZE + 1000], 200);
  // lightZ 0.5, ambient 0: V = 32768, colours halve.
  lightTerrain(w.get(), 0.6, 0.6, 0.5, 0, 2);
  EXPECT_EQ(w->greenPlane[1000 * MAP_SIZE + 1000], 100);
  // lightZ 2: V = 131072; 100 × 2 = 200 fits, but a second pass wraps 400 to 144.
  lightTerrain(w.get(), 0, 0, 2.0, 0, 2);
  EXPECT_EQ(w->bluePlane[1000 * MAP_SIZE + 1000], 200);
  lightTerrain(w.get(), 0, 0, 2.0, 0, 2);
  EXPECT_EQ(w->bluePlane[1000 * MAP_SIZE + 1000], 400 & 0xFF);
}

TEST(Prepare, SteepCellGetsAmbientAndTheBorderStaysUnlit) {
  std::unique_ptr<voxel> w(new voxel());
  fill(w.get(), 0, 128);
  // Cell (500, 500) with s = 1: heights put p = q = 4, so p / 2s = q / 2s = 2.
  w->heightMap[500 * MAP_SIZE + 499] = 32;
  w->heightMap[499 * MAP_SIZE + 500] = 32;
  lightTerrain(w.get(), 0, 0, 1.0, 16384, 1);  // V = ambient = a quarter
  EXPECT_EQ(w->redPlane[500 * MAP_SIZE + 500], 32);
  EXPECT_EQ(w->redPlane[600 * MAP_SIZE + 600], 128);  // flat elsewhere, lightZ 1

  fill(w.get(), 0, 128);
  lightTerrain(w.get(), 0, 0, 0.5, 0, 4);  // every lit cell halves
  for (int32 k : {0, 3, 1996, 1999}) {
    EXPECT_EQ(w->redPlane[k * MAP_SIZE + 1000], 128) << k;
    EXPECT_EQ(w->redPlane[1000 * MAP_SIZE + k], 128) << k;
  }
  for (int32 k : {4, 1995}) {
    EXPECT_EQ(w->redPlane[k * MAP_SIZE + 1000], 64) << k;
    EXPECT_EQ(w->redPlane[1000 * MAP_SIZE + k], 64) << k;
  }
}

TEST(Prepare, SmoothingAveragesInsideTheMapAndWritesOneRowBehind) {
  std::unique_ptr<voxel> w(new voxel());
  fill(w.get(), 0, 0);
  // A 2 × 2 pattern: the 3 × 3 average of an interior cell and the 4-cell corner.
  for (int32 x = 0; x < MAP_SIZE; x++)
    for (int32 y = 0; y < MAP_SIZE; y++) w->redPlane[x * MAP_SIZE + y] = (uint8)((x + y) % 2 ? 100 : 10);
  smoothTerrain(w.get(), 1, 0);
  // Interior cell with value 10: four 10s and... (5 × 10 + 4 × 100) / 9 = 50.
  EXPECT_EQ(w->redPlane[1000 * MAP_SIZE + 1000], (5 * 10 + 4 * 100) / 9);
  EXPECT_EQ(w->redPlane[0], (2 * 10 + 2 * 100) / 4);
  // Row 1999 is smoothed too (the corner at (1999, 1999) has value 10).
  EXPECT_EQ(w->redPlane[1999 * MAP_SIZE + 1999], (2 * 10 + 2 * 100) / 4);

  // With radius 2 the rows two above are already smoothed when a row is
  // computed: a single bright cell in row 0 spreads by its smoothed value.
  fill(w.get(), 0, 0);
  w->redPlane[1000] = 250;  // cell (0, 1000)
  smoothTerrain(w.get(), 2, 0);
  uint8 row0 = 250 / 15;           // (0, 1000): 3 rows × 5 columns inside the map
  uint8 row1 = 250 / 20;           // (1, 1000): 4 rows, all still unsmoothed
  EXPECT_EQ(w->redPlane[1000], row0);
  EXPECT_EQ(w->redPlane[MAP_SIZE + 1000], row1);
  // (2, 1000): rows 0..4 by columns 998..1002, where row 0 already holds its
  // five smoothed 16s and row 1 still its original zeros: 80 / 25, not the
  // one-pass 250 / 25.
  EXPECT_EQ(w->redPlane[2 * MAP_SIZE + 1000], 80 / 25);
}

TEST(Prepare, WeightCountsTheCentreExtraAndNoPassWithoutRadiusOrSpan) {
  std::unique_ptr<voxel> w(new voxel());
  fill(w.get(), 0, 0);
  w->greenPlane[1000 * MAP_SIZE + 1000] = 200;
  smoothTerrain(w.get(), 1, 3);
  EXPECT_EQ(w->greenPlane[1000 * MAP_SIZE + 1000], 4 * 200 / 12);
  // A weight far beyond the box's count still divides exactly.
  const uint64_t e = 100000000;
  fill(w.get(), 0, 0);
  w->greenPlane[1000 * MAP_SIZE + 1000] = 200;
  smoothTerrain(w.get(), 1, (int)e);
  EXPECT_EQ(w->greenPlane[1000 * MAP_SIZE + 1000], (e + 1) * 200 / (e + 9));
  EXPECT_EQ(w->greenPlane[1000 * MAP_SIZE + 1001], 200 / (e + 9));
  // Zero or negative radius and span change nothing.
  w->greenPlane[5] = 9;
  auto before = copyOf(*w);
  smoothTerrain(w.get(), 0, 5);
  smoothTerrain(w.get(), -3, 5);
  lightTerrain(w.get(), 1, 1, 1, 0, 0);
  lightTerrain(w.get(), 1, 1, 1, 0, -2);
  lightTerrain(w.get(), 1, 1, 1, 0, 1000);  // no cell lies 1000 away from every edge
  EXPECT_TRUE(samePlanes(*w, *before));
}

static std::vector<int32>* progressSeen;
static void recordProgress(int32 v) { progressSeen->push_back(v); }

TEST(Prepare, ProgressRisesThroughLightingAndSmoothingTo99) {
  std::unique_ptr<voxel> w(new voxel());
  fill(w.get(), 100, 50);
  std::vector<int32> seen;
  progressSeen = &seen;
  loadProgressObserver = recordProgress;
  w->loadProgress = 0;
  lightTerrain(w.get(), 0, 0, 1, 0, 2);
  int32 afterLight = w->loadProgress;
  smoothTerrain(w.get(), 2, 1);
  loadProgressObserver = nullptr;
  EXPECT_EQ(afterLight, 30 + 1997 / 58);
  EXPECT_EQ(w->loadProgress, 99);
  ASSERT_FALSE(seen.empty());
  for (size_t i = 1; i < seen.size(); i++) EXPECT_LT(seen[i - 1], seen[i]);
  EXPECT_EQ(seen.front(), 30);  // 30 + 2 / 58 after the first lit row
  EXPECT_EQ(seen.back(), 99);
}
