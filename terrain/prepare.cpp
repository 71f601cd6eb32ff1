// Terrain preparation: the current track's colour map, height map and sky,
// then lighting from the slopes and a weighted box filter over the colours.
// The fast versions give exactly the plain versions' bytes: the light factor
// depends only on whole-cell height differences, so it is tabulated, and the
// box sums slide.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>
#include "shell/platform/be_storage.h"
#include "terrain/prepare.h"

// Out-of-range products (a light vector far longer than 1) saturate instead
// of wrapping through undefined conversions; NaN counts as no light.
static int64_t truncSaturated(double v) {
  if (!(v == v)) return 0;
  const double limit = 9007199254740992.0;  // 2^53
  if (v > limit) v = limit;
  if (v < -limit) v = -limit;
  return (int64_t)v;
}

int64_t lightFactorFromSlope(double S, double R, double lightY, double lightX, double lightZ,
                             int ambient) {
  double Z = 1 - S * S - R * R;
  if (Z < 0) return ambient;
  double U = std::sqrt(Z);
  double L = S * lightY + R * lightX + U * lightZ;
  int64_t V = ambient + truncSaturated(L * (65536.0 - (double)ambient));
  if (V < ambient) V = ambient;
  return V;
}

// (c × V) >> 16, low 8 bits, with a wrap-around product that is defined for
// every V.
static inline uint8 shade(uint8 c, int64_t V) {
  return (uint8)(((uint64_t)c * (uint64_t)V) >> 16);
}

static inline int32 heightAt(const voxel* w, int32 x, int32 y) {
  return w->heightMap[x * MAP_SIZE + y] & 0x3FFF;
}

void lightTerrainStraightforward(voxel* w, double lightY, double lightX, double lightZ,
                                 int ambient, int normalSpan) {
  int s = normalSpan;
  if (s <= 0) return;
  for (int32 x = s; x <= MAP_SIZE - 1 - s; x++) {
    for (int32 y = s; y <= MAP_SIZE - 1 - s; y++) {
      int32 dy = heightAt(w, x, y - s) - heightAt(w, x, y + s);
      int32 dx = heightAt(w, x - s, y) - heightAt(w, x + s, y);
      int32 p = dy / 8, q = dx / 8;
      double S = std::sin(std::atan((double)p / (2.0 * s)));
      double R = std::sin(std::atan((double)q / (2.0 * s)));
      int64_t V = lightFactorFromSlope(S, R, lightY, lightX, lightZ, ambient);
      int32 i = x * MAP_SIZE + y;
      w->redPlane[i] = shade(w->redPlane[i], V);
      w->greenPlane[i] = shade(w->greenPlane[i], V);
      w->bluePlane[i] = shade(w->bluePlane[i], V);
    }
    setLoadProgress(w, 30 + x / 58);
  }
}

void lightTerrain(voxel* w, double lightY, double lightX, double lightZ, int ambient,
                  int normalSpan) {
  int s = normalSpan;
  if (s <= 0 || s > (MAP_SIZE - 1) / 2) return;  // no cell lies s away from every edge
  // Whole-cell differences run over -2047..2047; sin(atan(k / 2s)) for each.
  const int32 P = 2047;
  std::vector<double> slope(2 * P + 1);
  for (int32 k = -P; k <= P; k++) slope[k + P] = std::sin(std::atan((double)k / (2.0 * s)));
  // Factors of the common small slopes in a table, the rare steep ones computed.
  const int32 K = 63, side = 2 * K + 1;
  std::vector<int64_t> table(side * side);
  for (int32 p = -K; p <= K; p++)
    for (int32 q = -K; q <= K; q++)
      table[(p + K) * side + q + K] =
          lightFactorFromSlope(slope[p + P], slope[q + P], lightY, lightX, lightZ, ambient);
  std::vector<uint32> factor(MAP_SIZE);
  for (int32 x = s; x <= MAP_SIZE - 1 - s; x++) {
    const uint16* row = w->heightMap + x * MAP_SIZE;
    const uint16* before = row - s * MAP_SIZE;
    const uint16* after = row + s * MAP_SIZE;
    uint8* red = w->redPlane + x * MAP_SIZE;
    uint8* green = w->greenPlane + x * MAP_SIZE;
    uint8* blue = w->bluePlane + x * MAP_SIZE;
    // The factors of the row first, then the three planes in simple loops.
    // Only the low 32 bits of V reach bits 16..23 of the product, so a
    // 32-bit multiply gives the same byte as the wide one.
    for (int32 y = s; y <= MAP_SIZE - 1 - s; y++) {
      int32 p = ((row[y - s] & 0x3FFF) - (row[y + s] & 0x3FFF)) / 8;
      int32 q = ((before[y] & 0x3FFF) - (after[y] & 0x3FFF)) / 8;
      int64_t V;
      if ((uint32)(p + K) < (uint32)side && (uint32)(q + K) < (uint32)side)
        V = table[(p + K) * side + q + K];
      else
        V = lightFactorFromSlope(slope[p + P], slope[q + P], lightY, lightX, lightZ, ambient);
      factor[y] = (uint32)V;
    }
    for (int32 y = s; y <= MAP_SIZE - 1 - s; y++) red[y] = (uint8)((red[y] * factor[y]) >> 16);
    for (int32 y = s; y <= MAP_SIZE - 1 - s; y++) green[y] = (uint8)((green[y] * factor[y]) >> 16);
    for (int32 y = s; y <= MAP_SIZE - 1 - s; y++) blue[y] = (uint8)((blue[y] * factor[y]) >> 16);
    setLoadProgress(w, 30 + x / 58);
  }
}

void smoothTerrainStraightforward(voxel* w, int smoothRadius, int smoothWeight) {
  int32 d = std::min(smoothRadius, MAP_SIZE);  // a wider box sees nothing more
  if (d <= 0) return;
  uint64_t e = smoothWeight > 0 ? (uint64_t)smoothWeight : 0;
  uint8* planes[3] = {w->redPlane, w->greenPlane, w->bluePlane};
  std::vector<int32> buffer(3 * 2 * MAP_SIZE);  // per component, two rows of results
  auto half = [&](int comp, int32 x) { return &buffer[(comp * 2 + (x & 1)) * MAP_SIZE]; };
  auto copyBack = [&](int32 x) {
    for (int comp = 0; comp < 3; comp++)
      for (int32 y = 0; y < MAP_SIZE; y++) planes[comp][x * MAP_SIZE + y] = (uint8)half(comp, x)[y];
  };
  for (int32 x = 0; x < MAP_SIZE; x++) {
    for (int32 y = 0; y < MAP_SIZE; y++) {
      for (int comp = 0; comp < 3; comp++) {
        const uint8* plane = planes[comp];
        uint64_t sum = e * plane[x * MAP_SIZE + y], count = 0;
        for (int32 cx = std::max(0, x - d); cx <= std::min(MAP_SIZE - 1, x + d); cx++)
          for (int32 cy = std::max(0, y - d); cy <= std::min(MAP_SIZE - 1, y + d); cy++) {
            sum += plane[cx * MAP_SIZE + cy];
            count++;
          }
        half(comp, x)[y] = (int32)(sum / (e + count));
      }
    }
    if (x > 0) copyBack(x - 1);
    setLoadProgress(w, 65 + x / 58);
  }
  copyBack(MAP_SIZE - 1);
}

// One colour plane, in place. col[y] holds the sum of the plane's current
// bytes over the rows of the box around row x, kept right as rows are
// written back one behind.
static void smoothPlane(uint8* plane, int32 d, uint64_t e, voxel* progress) {
  std::vector<uint32> col(MAP_SIZE, 0), prefix(MAP_SIZE + 1, 0);
  std::vector<double> divisor(MAP_SIZE);
  std::vector<uint8> out[2] = {std::vector<uint8>(MAP_SIZE), std::vector<uint8>(MAP_SIZE)};
  std::vector<int32> first(MAP_SIZE), last(MAP_SIZE);  // box columns of each y
  for (int32 y = 0; y < MAP_SIZE; y++) {
    first[y] = std::max(0, y - d);
    last[y] = std::min(MAP_SIZE - 1, y + d);
  }
  for (int32 r = 0; r <= std::min(MAP_SIZE - 1, d); r++)
    for (int32 y = 0; y < MAP_SIZE; y++) col[y] += plane[r * MAP_SIZE + y];
  int32 rowsBefore = -1;
  // The largest numerator is 255 × (e + count); below 2^31 a double division
  // is exact after truncation, beyond it integers divide.
  uint64_t largest = e + (uint64_t)(2 * d + 1) * (2 * d + 1);
  bool small = largest <= (1u << 23);
  for (int32 x = 0; x < MAP_SIZE; x++) {
    int32 rows = std::min(MAP_SIZE - 1, x + d) - std::max(0, x - d) + 1;
    if (rows != rowsBefore) {
      for (int32 y = 0; y < MAP_SIZE; y++)
        divisor[y] = (double)(e + (uint64_t)rows * (last[y] - first[y] + 1));
      rowsBefore = rows;
    }
    for (int32 y = 0; y < MAP_SIZE; y++) prefix[y + 1] = prefix[y] + col[y];
    const uint8* own = plane + x * MAP_SIZE;
    uint8* result = out[x & 1].data();
    if (small) {
      int32 ew = (int32)e;
      for (int32 y = 0; y < MAP_SIZE; y++) {
        int32 n = ew * own[y] + (int32)(prefix[last[y] + 1] - prefix[first[y]]);
        result[y] = (uint8)(int32)((double)n / divisor[y]);
      }
    } else {
      for (int32 y = 0; y < MAP_SIZE; y++) {
        uint64_t n = e * own[y] + (prefix[last[y] + 1] - prefix[first[y]]);
        result[y] = (uint8)(n / (uint64_t)divisor[y]);
      }
    }
    if (x > 0) {
      uint8* back = plane + (x - 1) * MAP_SIZE;
      const uint8* smoothed = out[(x - 1) & 1].data();
      for (int32 y = 0; y < MAP_SIZE; y++) {
        col[y] += (uint32)smoothed[y] - (uint32)back[y];
        back[y] = smoothed[y];
      }
    }
    if (progress) setLoadProgress(progress, 65 + x / 58);
    if (x - d >= 0)
      for (int32 y = 0; y < MAP_SIZE; y++) col[y] -= plane[(x - d) * MAP_SIZE + y];
    if (x + d + 1 < MAP_SIZE)
      for (int32 y = 0; y < MAP_SIZE; y++) col[y] += plane[(x + d + 1) * MAP_SIZE + y];
  }
  memcpy(plane + (MAP_SIZE - 1) * MAP_SIZE, out[(MAP_SIZE - 1) & 1].data(), MAP_SIZE);
}

void smoothTerrain(voxel* w, int smoothRadius, int smoothWeight) {
  int32 d = std::min(smoothRadius, MAP_SIZE);
  if (d <= 0) return;
  uint64_t e = smoothWeight > 0 ? (uint64_t)smoothWeight : 0;
  // The three components never meet: one thread each, red reports progress.
  // A thread that cannot start (std::thread throws) leaves its plane to this one.
  auto start = [&](uint8* plane) {
    try {
      return std::thread([=] { smoothPlane(plane, d, e, nullptr); });
    } catch (const std::system_error&) {
      smoothPlane(plane, d, e, nullptr);
      return std::thread();
    }
  };
  std::thread green = start(w->greenPlane);
  std::thread blue = start(w->bluePlane);
  smoothPlane(w->redPlane, d, e, w);
  if (green.joinable()) green.join();
  if (blue.joinable()) blue.join();
}

void voxel::load(double lightY, double lightX, double lightZ, int smoothRadius, int smoothWeight,
                 int ambient, int normalSpan) {
  // One record at a time on this thread: read, decode, store, release, so
  // that at most one decoded map is held at once.
  BBitmap* pictures[3] = {};
  pictures[0] = readPictureRecord(resourceFile, recordSize[2], MAP_SIZE, MAP_SIZE);

  // A picture that did not decode leaves its target as it was.
  if (const uint32* bits = pictures[0] ? (const uint32*)pictures[0]->Bits() : nullptr) {
    for (int32 r = 0; r < MAP_SIZE; r++) {
      const uint32* from = bits + r * MAP_SIZE;
      uint8* red = redPlane + r * MAP_SIZE;
      uint8* green = greenPlane + r * MAP_SIZE;
      uint8* blue = bluePlane + r * MAP_SIZE;
      for (int32 c = 0; c < MAP_SIZE; c++) {
        uint32 px = from[c];
        blue[c] = (uint8)px;
        green[c] = (uint8)(px >> 8);
        red[c] = (uint8)(px >> 16);
      }
      setLoadProgress(this, r / 200);
    }
  } else {
    setLoadProgress(this, (MAP_SIZE - 1) / 200);
  }

  delete pictures[0];
  pictures[0] = nullptr;
  pictures[1] = readPictureRecord(resourceFile, recordSize[3], MAP_SIZE, MAP_SIZE);
  if (const uint32* bits = pictures[1] ? (const uint32*)pictures[1]->Bits() : nullptr) {
    for (int32 r = 0; r < MAP_SIZE; r++) {
      const uint32* from = bits + r * MAP_SIZE;
      uint16* to = heightMap + r * MAP_SIZE;
      for (int32 c = 0; c < MAP_SIZE; c++) to[c] = (uint16)from[c];
      setLoadProgress(this, 10 + r / 200);
    }
  } else {
    setLoadProgress(this, 10 + (MAP_SIZE - 1) / 200);
  }

  delete pictures[1];
  pictures[1] = nullptr;
  pictures[2] = readPictureRecord(resourceFile, recordSize[4], SKY_W, SKY_H);
  if (const uint32* bits = pictures[2] ? (const uint32*)pictures[2]->Bits() : nullptr) {
    for (int32 r = 0; r < SKY_H; r++) {
      const uint32* from = bits + r * SKY_W;
      uint32* to = skyImage + (SKY_H - 1 - r);
      for (int32 u = 0; u < SKY_W; u++) to[u * SKY_H] = from[u];
      setLoadProgress(this, 20 + (r + 1) / 48);
    }
  } else {
    setLoadProgress(this, 20 + SKY_H / 48);
  }
  for (BBitmap* b : pictures) delete b;

  lightTerrain(this, lightY, lightX, lightZ, ambient, normalSpan);
  smoothTerrain(this, smoothRadius, smoothWeight);
}
