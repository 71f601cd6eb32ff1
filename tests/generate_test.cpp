// Checks the generated default game2.dat: every track can be driven from its
// start round the whole road and back through the lap box without meeting a
// wall, and the sky and record are usable.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "terrain/track_info.h"
#include "terrain/voxel.h"
#include "tools/generate/track_shapes.h"

namespace {

std::vector<uint8_t> readAll(const char* path) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen(path, "rb");
  if (!f) return bytes;
  uint8_t buf[65536];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
  fclose(f);
  return bytes;
}

// Decodes a picture the way the game does (32-bit words 0xXXRRGGBB, rows top down).
std::vector<uint32_t> decode(const uint8_t* data, size_t size, int w, int h) {
  SDL_Surface* s = IMG_Load_RW(SDL_RWFromConstMem(data, (int)size), 1);
  if (!s) return {};
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  std::vector<uint32_t> out;
  if (c && c->w == w && c->h == h) {
    out.resize((size_t)w * h);
    for (int r = 0; r < h; r++) memcpy(&out[(size_t)r * w], (uint8_t*)c->pixels + (size_t)r * c->pitch, (size_t)w * 4);
  }
  SDL_FreeSurface(c);
  return out;
}

struct Track {
  _trackData record;
  std::vector<int32_t> info;
  std::vector<uint16_t> cells;  // height map words
  std::vector<uint32_t> sky;
};

class GeneratedData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bytes = readAll(RAVOLT_BINARY_DIR "/game2.dat");
    if (bytes.size() < 20) return;
    size_t pos = 0;
    auto int32 = [&]() {
      int32_t v = 0;
      if (pos + 4 <= bytes.size()) memcpy(&v, &bytes[pos], 4);
      pos += 4;
      return v;
    };
    int64_t header = 0;
    for (int i = 0; i < 5; i++) header += int32();
    pos += header;
    while (pos + 56 <= bytes.size()) {
      Track t;
      memcpy(&t.record, &bytes[pos], 56);
      pos += 56;
      int32_t n = int32();
      for (int i = 0; i < n / 4; i++) t.info.push_back(int32());
      int32_t sizes[5];
      for (int& s : sizes) s = int32();
      pos += (size_t)sizes[0] + sizes[1] + sizes[2];
      if (pos + sizes[3] + sizes[4] > bytes.size()) break;
      std::vector<uint32_t> heights = decode(&bytes[pos], sizes[3], MAP_SIZE, MAP_SIZE);
      pos += sizes[3];
      t.sky = decode(&bytes[pos], sizes[4], SKY_W, SKY_H);
      pos += sizes[4];
      for (uint32_t w : heights) t.cells.push_back((uint16_t)w);
      tracks.push_back(std::move(t));
    }
  }
  void SetUp() override {
    if (bytes.size() < 20) GTEST_SKIP() << "no generated game2.dat in the build folder";
  }
  static std::vector<uint8_t> bytes;
  static std::vector<Track> tracks;
};
std::vector<uint8_t> GeneratedData::bytes;
std::vector<Track> GeneratedData::tracks;

uint16_t cellAt(const Track& t, double x, double y) {
  int ix = std::clamp((int)std::floor(x), 0, MAP_SIZE - 1), iy = std::clamp((int)std::floor(y), 0, MAP_SIZE - 1);
  return t.cells[(size_t)ix * MAP_SIZE + iy];
}

bool inLapBox(const Track& t, int cx, int cy) {
  return TrackInfo{t.info.data()}.insideLapBox(cx, cy);
}

TEST_F(GeneratedData, EveryTrackIsPresentWithItsSky) {
  ASSERT_EQ((int)tracks.size(), trackCount());
  for (const Track& t : tracks) {
    ASSERT_EQ(t.cells.size(), (size_t)MAP_CELLS);
    ASSERT_EQ(t.sky.size(), (size_t)SKY_W * SKY_H);
    ASSERT_GE(t.info.size(), (size_t)INFO_BASE_ENTRIES);
    EXPECT_GT(t.info[INFO_QUALIFYING], 0);
    // The bottom row is the fog colour the terrain fades into.
    for (int u = 0; u < SKY_W; u++) ASSERT_EQ(t.sky[(size_t)(SKY_H - 1) * SKY_W + u] & 0xFFFFFF, 0x808080u) << u;
    // One full turn: the last column runs on into the first without a seam.
    for (int r = 0; r < SKY_H; r += 7) {
      uint32_t a = t.sky[(size_t)r * SKY_W], b = t.sky[(size_t)r * SKY_W + SKY_W - 1];
      for (int sh = 0; sh <= 16; sh += 8) EXPECT_LE(std::abs((int)(a >> sh & 255) - (int)(b >> sh & 255)), 12) << r;
    }
    // A light no longer than one keeps lit colours inside their byte.
    double len = std::sqrt(t.record.lightX * t.record.lightX + t.record.lightY * t.record.lightY +
                           t.record.lightZ * t.record.lightZ);
    EXPECT_LE(len, 1.0 + 1e-9);
    EXPECT_GT(t.record.lightZ, 0.3);
    EXPECT_GT(t.record.ambient, 0);
    EXPECT_LT(t.record.ambient, 65536);
  }
}

TEST_F(GeneratedData, StartIsOnTheRoadBeforeTheLapBoxFacingAlongIt) {
  for (int i = 0; i < (int)tracks.size(); i++) {
    const Track& t = tracks[i];
    TrackShape shape = trackShape(i);
    int cx = t.info[INFO_START_X] >> 8, cy = t.info[INFO_START_Y] >> 8;
    EXPECT_EQ(cellAt(t, cx, cy) >> 14, SURFACE_ROAD) << shape.name;
    EXPECT_FALSE(inLapBox(t, cx, cy)) << shape.name;
    EXPECT_EQ(t.info[INFO_START_PITCH], 1440);
    EXPECT_EQ(t.info[INFO_START_ROLL], 1440);
    // Eye height above the ground under the car.
    int eye = (int)(512000.0 / t.record.worldWidth * t.record.eyeHeight);
    EXPECT_EQ(t.info[INFO_START_HEIGHT], (cellAt(t, cx, cy) & 0x3FFF) * 32 + eye);
    // Heading a moves along (-sin a, cos a): along the centreline's first stretch.
    double a = t.info[INFO_START_HEADING] * M_PI / 1440;
    TrackPoint p0 = shape.centreline[0], p1 = shape.centreline[3];
    double dx = p1.x - p0.x, dy = p1.y - p0.y, l = std::sqrt(dx * dx + dy * dy);
    EXPECT_GT((-std::sin(a) * dx + std::cos(a) * dy) / l, 0.99) << shape.name;
  }
}

TEST_F(GeneratedData, LapBoxSpansTheRoadAndCannotBeSkipped) {
  for (int i = 0; i < (int)tracks.size(); i++) {
    const Track& t = tracks[i];
    TrackShape shape = trackShape(i);
    int li = (int)std::lround(shape.lineOffset);
    TrackPoint p = shape.centreline[li], q = shape.centreline[li + 2];
    double tx = q.x - p.x, ty = q.y - p.y, l = std::sqrt(tx * tx + ty * ty);
    tx /= l, ty /= l;
    // Every road cell across the line, edge to edge, is inside the box.
    for (double o = -shape.halfWidth; o <= shape.halfWidth; o += 0.25) {
      double x = p.x + 0.5 * tx - ty * o, y = p.y + 0.5 * ty + tx * o;
      EXPECT_TRUE(inLapBox(t, (int)x, (int)y)) << shape.name << " offset " << o;
    }
    // Along the road the box holds more cells than 60 m/s covers in a frame at 20 fps.
    double metresPerCell = t.record.worldWidth / MAP_SIZE;
    int depth = std::fabs(ty) > std::fabs(tx) ? t.info[INFO_LAP_Y_HIGH] - t.info[INFO_LAP_Y_LOW] - 1
                                                 : t.info[INFO_LAP_X_HIGH] - t.info[INFO_LAP_X_LOW] - 1;
    EXPECT_GT(depth * metresPerCell, 60.0 / 20) << shape.name;
  }
}

// Drives the centreline (and two lines near the road's edges) once round from
// the start: the road stays road, no probe pair a metre apart meets a wall, and
// the lap box is entered at the line and once more a lap later.
TEST_F(GeneratedData, RoadLoopHasNoWallAndComesBackThroughTheLapBox) {
  for (int i = 0; i < (int)tracks.size(); i++) {
    const Track& t = tracks[i];
    TrackShape shape = trackShape(i);
    const std::vector<TrackPoint>& line = shape.centreline;
    int n = (int)line.size();
    double cellsPerMetre = MAP_SIZE / t.record.worldWidth;
    for (double offset : {0.0, shape.halfWidth - 1.0, -(shape.halfWidth - 1.0)}) {
      int entries = 0, walls = 0, offRoad = 0;
      bool inside = false;
      for (int k = 0; k <= 4 * (n + (int)shape.lineOffset + 4); k++) {
        double s = k / 4.0;
        int a = (int)s % n, b = (a + 1) % n, c = (a + 2) % n;
        double f = s - std::floor(s);
        TrackPoint pa = line[a], pb = line[b];
        double x = pa.x + (pb.x - pa.x) * f, y = pa.y + (pb.y - pa.y) * f;
        double tx = line[c].x - pa.x, ty = line[c].y - pa.y, l = std::sqrt(tx * tx + ty * ty);
        tx /= l, ty /= l;
        x += -ty * offset, y += tx * offset;
        if ((cellAt(t, x, y) >> 14) != SURFACE_ROAD) offRoad++;
        double h = 0.5 * cellsPerMetre;
        int ahead = cellAt(t, x + tx * h, y + ty * h) & 0x3FFF, behind = cellAt(t, x - tx * h, y - ty * h) & 0x3FFF;
        double rise = (ahead - behind) / (double)MAP_SIZE * t.record.worldWidth * 0.125;
        if (std::fabs(rise) >= 1) walls++;
        bool now = inLapBox(t, (int)x, (int)y);
        if (now && !inside) entries++;
        inside = now;
      }
      EXPECT_EQ(walls, 0) << shape.name << " offset " << offset;
      EXPECT_EQ(offRoad, 0) << shape.name << " offset " << offset;
      EXPECT_EQ(entries, 2) << shape.name << " offset " << offset;
    }
  }
}

// Every track has 8 to 12 gates that the check accepts. Driven round from the
// start they are taken in order before the line; each is deeper along the road
// than a car at 30 m/s moves in a step at 10 fps, and reaches across from wall
// to wall, so no lap counts without going past each of them.
TEST_F(GeneratedData, GatesSpanTheRoadFromWallToWallInLapOrder) {
  for (int i = 0; i < (int)tracks.size(); i++) {
    const Track& t = tracks[i];
    TrackShape shape = trackShape(i);
    const TrackInfo info{t.info.data(), (int32)(t.info.size() * 4)};
    int gates = info.gateCount();
    EXPECT_GE(gates, 8) << shape.name;
    EXPECT_LE(gates, 12) << shape.name;
    char name[MAX_NAME_BYTES + 1];
    info.name(name, sizeof name);
    EXPECT_EQ(std::string(name), shape.name);
    std::vector<uint8_t> bytes(t.info.size() * 4);
    memcpy(bytes.data(), t.info.data(), bytes.size());
    EXPECT_EQ(checkExtensions(bytes.data(), (int32)bytes.size()), "") << shape.name;

    const std::vector<TrackPoint>& line = shape.centreline;
    int n = (int)line.size(), next = 0, entries = 0;
    bool inside = false;
    std::vector<int> run(gates, 0), deepest(gates, 0);
    // Per gate, the centreline point nearest the middle of its depth.
    std::vector<TrackPoint> middle(gates);
    std::vector<double> offMiddle(gates, 1e9);
    auto alongY = [&](int g) {  // the gate is shallow in y: the road runs along y there
      const int32* b = info.gateBox(g);
      return b[3] - b[2] < b[0] - b[1];
    };
    for (int k = 0; k <= 4 * (n + (int)shape.lineOffset + 4) && entries < 2; k++) {
      double s = k / 4.0;
      int a = (int)s % n, b = (a + 1) % n;
      double f = s - std::floor(s);
      double x = line[a].x + (line[b].x - line[a].x) * f, y = line[a].y + (line[b].y - line[a].y) * f;
      for (int g = 0; g < gates; g++) {
        bool in = info.insideGate(g, (int)x, (int)y);
        run[g] = in ? run[g] + 1 : 0;
        deepest[g] = std::max(deepest[g], run[g]);
        const int32* box = info.gateBox(g);
        double off = alongY(g) ? std::fabs(y - (box[2] + box[3] + 1) / 2.0) : std::fabs(x - (box[0] + box[1] + 1) / 2.0);
        if (in && off < offMiddle[g]) offMiddle[g] = off, middle[g] = {x, y};
      }
      while (next < gates && info.insideGate(next, (int)x, (int)y)) next++;
      bool now = inLapBox(t, (int)x, (int)y);
      if (now && !inside && ++entries == 2) {
        EXPECT_EQ(next, gates) << shape.name;
      }
      inside = now;
    }
    EXPECT_EQ(entries, 2) << shape.name;
    for (int g = 0; g < gates; g++) {
      // Quarter cells along the centreline inside the gate: at least twice a step.
      EXPECT_GE(deepest[g] / 4.0, 3.0 * 2) << shape.name << " gate " << g + 1;
      // Across the gate's long side, from the road's middle out to the walls.
      for (int side : {1, -1}) {
        TrackPoint p = middle[g];
        double ux = alongY(g) ? side : 0, uy = alongY(g) ? 0 : side;
        for (double o = 0.25; o < 80; o += 0.25) {
          double x = p.x + ux * o, y = p.y + uy * o;
          int h = cellAt(t, x, y) & 0x3FFF;
          int back = cellAt(t, x - ux, y - uy) & 0x3FFF;
          if (std::abs(h - back) * t.record.worldWidth / MAP_SIZE * 0.125 >= 1) break;  // the wall
          ASSERT_TRUE(info.insideGate(g, (int)x, (int)y))
              << shape.name << " gate " << g + 1 << " does not reach the wall, " << o << " cells out";
        }
      }
    }
  }
}

// Leaving the road sideways anywhere ends at a wall before the landscape:
// nobody drives off into the hills.
TEST_F(GeneratedData, BarriersCloseTheCircuitIn) {
  for (int i = 0; i < (int)tracks.size(); i++) {
    const Track& t = tracks[i];
    TrackShape shape = trackShape(i);
    const std::vector<TrackPoint>& line = shape.centreline;
    int n = (int)line.size(), open = 0;
    for (int a = 0; a < n; a += 3) {
      TrackPoint p = line[a], q = line[(a + 2) % n];
      double tx = q.x - p.x, ty = q.y - p.y, l = std::sqrt(tx * tx + ty * ty);
      tx /= l, ty /= l;
      for (int side : {1, -1}) {
        bool wall = false;
        for (double o = 0.25; o < 60 && !wall; o += 0.25) {
          int h = cellAt(t, p.x - ty * o * side, p.y + tx * o * side) & 0x3FFF;
          // Heights one metre apart, as the car's probes see them.
          int back = cellAt(t, p.x - ty * (o - 1) * side, p.y + tx * (o - 1) * side) & 0x3FFF;
          if (std::abs(h - back) * t.record.worldWidth / MAP_SIZE * 0.125 >= 1) wall = true;
        }
        if (!wall) open++;
      }
    }
    EXPECT_EQ(open, 0) << shape.name;
  }
}

}  // namespace
