// Builds one track's landscape: height map with surface codes, colour map,
// start position and lap box, from its design and centreline.
#include <stdexcept>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "terrain/track_info.h"
#include "tools/generate/closeup.h"
#include "tools/generate/noise.h"
#include "tools/generate/medals.h"
#include "tools/generate/qualifying.h"
#include "tools/generate/track_shapes.h"

using noise::clamp01;
using noise::lerp;
using noise::smoothstep;

uint32_t trackMix(uint32_t a, uint32_t b, double t) {
  t = clamp01(t);
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    double ca = (a >> sh) & 255, cb = (b >> sh) & 255;
    out |= (uint32_t)(int)(ca + (cb - ca) * t + 0.5) << sh;
  }
  return out;
}

uint32_t trackShade(uint32_t c, double f) {
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    double v = ((c >> sh) & 255) * f + 0.5;
    out |= (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : (int)v) << sh;
  }
  return out;
}

namespace {

const int N = 2000;
const double HEIGHT_UNITS = 8.0;  // height units per metre (one cell is one metre)
const double REACH = 80.0;        // metres around the centreline that the circuit shapes

Palette palette(int kind) {
  switch (kind) {
    case 1:  // red sandstone hills, dry summer grass
      return {0x7c9a3e, 0xb0a55a, 0x56762c, 0x6f9438, 0x8a5a3a, 0xb05a38, 0x7a3a26, 0xd8c090,
              0x2f6c8c, 0x1d4a6a, 0xf0f0f0, 0x4f7028, 0x2f4a18, 0x75953a, 0x5a5858, 0xc8b490,
              0xc81e1e, 0xf0f0f0, 0x2060c0, 0xf0f0f0, false, false};
    case 2:  // alpine: granite, pines, snow
      return {0x5f8a3c, 0x8a9a58, 0x3f6a2a, 0x5a8a3a, 0x6a5a48, 0xa4a2a0, 0x70706e, 0xb8b0a0,
              0x2a5a7a, 0x183c58, 0xf4f6fa, 0x2c5430, 0x17341c, 0x3d6a3a, 0x545458, 0xc8a068,
              0xd02020, 0xf4f4f4, 0xe0c020, 0x303030, true, true};
    case 3:  // cliff-top turf, chalk, the sea
      return {0x6e9a48, 0xa8a860, 0x4a7232, 0x7cae52, 0x7a6448, 0xdcd6c8, 0x9a948a, 0xe4d6b0,
              0x3a7c9c, 0x1e5478, 0xf0f0f0, 0x4a7434, 0x2a4a20, 0x6a9448, 0x58585e, 0xd8c49c,
              0xd02020, 0xf4f4f4, 0x2050c0, 0xf2f2f2, false, false};
    case 4:  // desert: sand, ochre rock, scrub
      return {0xc8a468, 0xd8b880, 0xa88650, 0xb08a5a, 0x9a6a40, 0xc47a44, 0x8a4a2a, 0xe0c898,
              0x3a7a8a, 0x1e5060, 0xf0f0f0, 0x6a7a3a, 0x3e4a22, 0x8a9a50, 0x4c4c50, 0xe8dcc0,
              0xd02020, 0xf4f4f4, 0xd02020, 0xf4f4f4, false, false};
    case 5:  // winter: snow, dark spruce, ice
      return {0xe6ecf2, 0xd6dfea, 0xbccada, 0xdfe7f0, 0x8a8078, 0x9a9ca6, 0x62646e, 0xc8c4bc,
              0x9cbcd2, 0x7aa0bc, 0xf6f8fc, 0x2a4a34, 0x142a1e, 0x3e6248, 0x505258, 0x9a8a78,
              0xd02020, 0xf4f4f4, 0xd02020, 0xf4f4f4, true, false};
    default:  // green meadows
      return {0x5fa040, 0x9ab050, 0x3f7a2a, 0x66a844, 0x7a6040, 0x8c8478, 0x5e5850, 0xe0d0a0,
              0x2c6aa0, 0x1a4878, 0xf0f0f0, 0x3f7a2e, 0x24501a, 0x5e9a3e, 0x5c5c60, 0xcdbb96,
              0xd02020, 0xf2f2f2, 0xd02020, 0xf2f2f2, false, false};
  }
}

// Per-cell knowledge of the nearest piece of the circuit.
struct Near {
  std::vector<float> dist;   // metres to the centreline (REACH and more: far away)
  std::vector<float> along;  // centreline position (point index + fraction) of the nearest point
  std::vector<int8_t> side;  // +1 left of the driving direction, -1 right
  std::vector<float> road;   // road height there, metres
};

// Gives a big buffer's memory back.
template <class T>
void release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

// A colour as seen in light of the given colour (each channel scaled).
uint32_t tinted(uint32_t c, uint32_t light) {
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) out |= (((c >> sh) & 255) * ((light >> sh) & 255) / 255) << sh;
  return out;
}

// Level shelves of the given height with steep faces between them.
double terraced(double h, double step) {
  double f = h / step, fl = std::floor(f);
  return (fl + smoothstep(0.7, 0.95, f - fl)) * step;
}

double wrapDiff(double a, double b, double n) {
  double d = a - b;
  while (d > n / 2) d -= n;
  while (d < -n / 2) d += n;
  return d;
}

// Canyon walls: the land rises in terraces from a little beyond the
// barriers, so that the circuit runs in a gorge of its own.
void raiseCanyon(const TrackDesign& design, const Near& near, const std::vector<double>& barrierL,
                 const std::vector<double>& barrierR, std::vector<float>& base) {
  const int n = (int)barrierL.size();
  // A row at a time, each noise many samples at once (the same values): the
  // wall's wobble near the circuit, then its height where it stands.
  std::vector<double> xs(N), ys(N), found(N), weight(N);
  std::vector<int> at(N);
  for (int x = 0; x < N; x++) {
    int nearby = 0;
    for (int y = 0; y < N; y++) {
      weight[y] = 1;
      if (near.dist[(size_t)x * N + y] < REACH) at[nearby] = y, xs[nearby] = x, ys[nearby] = y, nearby++;
    }
    noise::valueMany(xs.data(), ys.data(), nearby, 40, design.seed + 25, found.data());
    for (int j = 0; j < nearby; j++) {
      size_t c = (size_t)x * N + at[j];
      int i = (int)near.along[c] % n;
      double bar = near.side[c] > 0 ? barrierL[i] : barrierR[i];
      weight[at[j]] = smoothstep(bar + 10, REACH - 4, near.dist[c] + 10 * found[j]);
    }
    int walled = 0;
    for (int y = 0; y < N; y++)
      if (weight[y] > 0) at[walled] = y, xs[walled] = x, ys[walled] = y, walled++;
    noise::fbmMany(xs.data(), ys.data(), walled, 220, 3, 0.5, design.seed + 26, found.data());
    for (int j = 0; j < walled; j++) {
      size_t c = (size_t)x * N + at[j];
      double wall = design.canyonDepth * (0.8 + 0.35 * found[j]);
      double h = base[c] + wall * weight[at[j]];
      base[c] = (float)lerp(h, terraced(h, 9), 0.85);
    }
  }
}

// The gates a lap must take, four entries each (x high, x low, y low, y
// high, exclusive): one every 120 metres or so, 8 to 12, each at the sharpest
// bend of its stretch, where a cut would gain most. A gate reaches from
// barrier to barrier across the road, seven cells deep along it (a car at
// 30 m/s and 10 frames per second moves three cells a step), and covers no
// other part of the circuit, so it can be taken only there.
std::vector<int32_t> makeGates(const std::vector<TrackPoint>& line, int lineIndex, const std::vector<double>& curv,
                               const std::vector<double>& barrierL, const std::vector<double>& barrierR,
                               const Near& near, const Image& heights, int wanted) {
  const int n = (int)line.size();
  const int count = wanted > 0 ? wanted : std::clamp((int)std::lround(n / 120.0), 8, 12);
  const double depth = 3;  // cells each side of the gate's centre along the road
  // How nearly the road at point i runs along an axis: 1 along it, 0.71 at 45 degrees.
  auto alignment = [&](int i) {
    TrackPoint a = line[(i + n - 2) % n], b = line[(i + 2) % n];
    double tx = std::fabs(b.x - a.x), ty = std::fabs(b.y - a.y);
    return std::max(tx, ty) / std::sqrt(tx * tx + ty * ty);
  };
  // A wall between two neighbouring cells, as the car meets one.
  auto wall = [&](int x0, int y0, int x1, int y1) {
    if (x1 < 0 || y1 < 0 || x1 >= N || y1 >= N) return true;
    int h0 = heights.pixels[(size_t)x0 * N + y0] & 0x3FFF, h1 = heights.pixels[(size_t)x1 * N + y1] & 0x3FFF;
    return std::abs(h1 - h0) >= HEIGHT_UNITS;
  };
  // Inside the barriers (or in them) of the nearest piece of road.
  auto enclosed = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= N || y >= N) return false;
    size_t cell = (size_t)x * N + y;
    int j = (int)near.along[cell] % n;
    return near.dist[cell] < (near.side[cell] > 0 ? barrierL[j] : barrierR[j]) + 2;
  };
  // The box round centreline point i, or false when it covers another part
  // of the road. Each of its rows across the road runs out to the barriers.
  auto boxAt = [&](int i, int32_t box[4]) {
    TrackPoint p = line[i], a = line[(i + n - 2) % n], b = line[(i + 2) % n];
    bool alongY = std::fabs(b.y - a.y) >= std::fabs(b.x - a.x);
    int centre = (int)std::floor(alongY ? p.x : p.y), mid = (int)std::floor(alongY ? p.y : p.x);
    int low = centre, high = centre;
    // No further than the barriers can be on a road this slanted: a row that
    // runs on has met the road beyond a bend.
    double across = std::max(barrierL[i], barrierR[i]) + 2;
    int limit = (int)(across / alignment(i) + depth + 3);
    for (int row = mid - (int)depth; row <= mid + (int)depth; row++)
      for (int side : {1, -1}) {
        // Out to the first wall (a rise of a metre from one cell to the next), and one more cell.
        int k = 1;
        while (k <= limit && !wall(alongY ? centre + side * (k - 1) : row, alongY ? row : centre + side * (k - 1),
                                   alongY ? centre + side * k : row, alongY ? row : centre + side * k))
          k++;
        if (k > limit) return false;
        k++;
        (side > 0 ? high : low) = side > 0 ? std::max(high, centre + k) : std::min(low, centre - k);
      }
    int xLo, xHi, yLo, yHi;
    if (alongY) {
      yLo = mid - (int)depth, yHi = mid + (int)depth, xLo = low, xHi = high;
    } else {
      xLo = mid - (int)depth, xHi = mid + (int)depth, yLo = low, yHi = high;
    }
    xLo = std::max(xLo, 0), yLo = std::max(yLo, 0), xHi = std::min(xHi, N - 1), yHi = std::min(yHi, N - 1);
    double reach = 2 * limit + depth;
    for (int x = xLo; x <= xHi; x++)
      for (int y = yLo; y <= yHi; y++)
        if (enclosed(x, y) && std::fabs(wrapDiff(near.along[(size_t)x * N + y], i, n)) > reach + 4) return false;
    box[0] = xHi + 1, box[1] = xLo - 1, box[2] = yLo - 1, box[3] = yHi + 1;
    return true;
  };
  std::vector<int32_t> out;
  const double stretch = (double)n / (count + 1);
  for (int g = 0; g < count; g++) {
    int middle = lineIndex + (int)std::lround((g + 1) * stretch);
    // The sharpest bend within a third of a stretch where the road runs
    // nearly along an axis (a box across a slanting road is mostly verge);
    // nearer the middle when they tie.
    int best = middle;
    double bestScore = -1e9;
    int window = (int)(stretch / 3);
    for (int k = -window; k <= window; k++) {
      int at = (middle + k + n) % n;
      double score = std::fabs(curv[at]) - 1e-6 * std::abs(k) - (alignment(at) < 0.95 ? 1.0 : 0.0);
      if (score > bestScore) bestScore = score, best = middle + k;
    }
    int32_t box[4];
    bool placed = false;
    // Where the sharpest point's box would reach another leg, a point nearby.
    for (int shift = 0; shift <= window && !placed; shift += 2)
      for (int sign : {1, -1})
        if (!placed && boxAt(((best + sign * shift) % n + n) % n, box)) placed = true;
    if (!placed) throw TrackBuildError("no room for gate " + std::to_string(g + 1), ((best % n) + n) % n);
    out.insert(out.end(), box, box + 4);
  }
  return out;
}

}  // namespace

TrackContent makeTrack(int index) {
  const TrackDesign& design = trackDesign(index);
  if (index >= QUALIFYING_COUNT) throw std::runtime_error(std::string(design.name) + " has no qualifying time");
  TrackBuild build;
  build.number = index + 1;
  build.qualifyingTenths = TRACK_TIMES[index].qualifying;
  build.autopilotBest = TRACK_TIMES[index].autopilotBest;
  return buildTrack(design, buildShape(design), build);
}

TrackContent buildTrack(const TrackDesign& design, const TrackShape& shape, const TrackBuild& build) {
  const std::vector<TrackPoint>& line = shape.centreline;
  const int n = (int)line.size();
  const Palette pal = palette(design.palette);
  const uint32_t seed = design.seed;
  const double hw = design.halfWidth;
  // Half the road's width at centreline point i: the design's, or the shape's own.
  auto hwAt = [&](int i) { return shape.halfWidths.empty() ? hw : shape.halfWidths[(size_t)i]; };

  // Landscape before the circuit: plain, hills, rocky ridges, mountains at the
  // map's edge and lake basins; or the one given.
  std::vector<float> base((size_t)N * N);
  // The land along one row of the map (fixed x), every step-th cell, in
  // passes of one noise each, taken many samples at a time (noise.h's
  // valueMany, fbmMany, ridgedMany: the same values). Where only some cells
  // need a noise, those are gathered first. Each cell's arithmetic is the
  // same as sample by sample.
  std::vector<double> hRow(N), ringRow(N), seaRow(N), maskRow(N), noiseRow(N);
  std::vector<double> rowX(N), rowY(N), someX(N), someY(N), someNoise(N);
  std::vector<int> someAt(N);
  auto landRow = [&](int x, int step) {
    const int count = (N + step - 1) / step;
    for (int k = 0; k < count; k++) rowX[k] = x, rowY[k] = k * step;
    const double* xs = rowX.data();
    const double* ys = rowY.data();
    double* v = noiseRow.data();
    noise::fbmMany(xs, ys, count, design.hillPeriod, 6, 0.5, seed, v);
    for (int k = 0; k < count; k++) {
      double h = design.baseLevel + design.hillHeight * v[k];
      h += design.tiltX * (1000 - x);
      hRow[k] = h;
    }
    noise::valueMany(xs, ys, count, 400, seed + 7, v);
    for (int k = 0; k < count; k++) {
      int y = k * step;
      double fromCentre = std::sqrt((x - 1000.0) * (x - 1000.0) + (y - 1000.0) * (y - 1000.0));
      ringRow[k] = smoothstep(420, 980, fromCentre + 120 * v[k]);
    }
    // Beyond the coast line no mountains: open sea to the horizon.
    for (int k = 0; k < count; k++) seaRow[k] = -1e9;
    if (design.seaNx != 0 || design.seaNy != 0) {
      noise::fbmMany(xs, ys, count, 160, 3, 0.5, seed + 27, v);
      for (int k = 0; k < count; k++) {
        int y = k * step;
        double seaward = x * design.seaNx + y * design.seaNy - design.seaOffset + 12 * v[k];
        ringRow[k] *= 1 - smoothstep(-320, -120, seaward);
        seaRow[k] = seaward;
      }
    }
    if (design.ridgeHeight > 0) {
      noise::valueMany(xs, ys, count, 600, seed + 13, v);
      for (int k = 0; k < count; k++) maskRow[k] = smoothstep(0.0, 0.5, v[k]);
    } else {
      for (int k = 0; k < count; k++) maskRow[k] = 0;
    }
    // The ridges where mountains or ridges rise.
    int some = 0;
    for (int k = 0; k < count; k++)
      if (ringRow[k] > 0 || maskRow[k] > 0) someAt[some] = k, someX[some] = x, someY[some] = k * step, some++;
    noise::ridgedMany(someX.data(), someY.data(), some, 380, 6, seed + 11, someNoise.data());
    for (int j = 0; j < some; j++) {
      int k = someAt[j];
      double ring = ringRow[k], rmask = maskRow[k], rr = someNoise[j];
      double h = hRow[k];
      h += design.mountainHeight * ring * ring * (0.45 + 0.75 * rr);
      h += design.ridgeHeight * rmask * rr * rr;
      hRow[k] = h;
    }
    // Sandstone country breaks into terraces with steep red faces.
    if (design.palette == 1) {
      noise::valueMany(xs, ys, count, 500, seed + 23, v);
      for (int k = 0; k < count; k++) {
        double mask = smoothstep(0.0, 0.4, v[k]);
        if (mask > 0) hRow[k] = lerp(hRow[k], terraced(hRow[k], 14), mask);
      }
    }
    // The shore's wobble where a lake basin reaches.
    some = 0;
    for (int k = 0; k < count; k++) {
      int y = k * step;
      for (const Basin& b : design.lakes) {
        double q = 1 - ((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y)) / (b.radius * b.radius);
        if (q > -0.35) {
          someAt[some] = k, someX[some] = x, someY[some] = y, some++;
          break;
        }
      }
    }
    noise::fbmMany(someX.data(), someY.data(), some, 120, 3, 0.5, seed + 17, someNoise.data());
    noise::valueMany(xs, ys, count, 150, seed + 19, v);
    for (int k = 0, j = 0; k < count; k++) {
      int y = k * step;
      double h = hRow[k], seaward = seaRow[k];
      // Water only in the lake basins: elsewhere the land stays above it.
      double lake = 0, bed = design.waterLevel, shore = 2;
      for (const Basin& b : design.lakes) {
        double q = 1 - ((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y)) / (b.radius * b.radius);
        if (q <= -0.35) continue;  // beyond the reach of the shore's wobble
        if (shore > 1) shore = 0.35 * someNoise[j++];
        double t = smoothstep(0, 0.7, q + shore);
        if (t > lake) lake = t, bed = design.waterLevel - b.depth;
      }
      h = lerp(std::max(h, design.waterLevel + 1.5 + 2 * v[k]), std::min(h, bed), lake);
      // A cliff: the land ends in a drop of a few metres' width to the sea bed.
      if (seaward > -40) h = lerp(h, design.waterLevel - 10, smoothstep(-6, 10, seaward));
      base[(size_t)x * N + y] = (float)h;
    }
  };
  if (build.landscape) {
    base = *build.landscape;
  } else if (build.coarseLand) {
    // Every second cell along each axis, those between halfway: the land's
    // finest features are several cells wide, and a track of its own is
    // built in a few seconds. The campaign's tracks take every cell.
    for (int x = 0; x < N; x += 2) landRow(x, 2);
    for (int x = 0; x < N; x += 2)
      for (int y = 1; y < N; y += 2)
        base[(size_t)x * N + y] = y + 1 < N ? 0.5f * (base[(size_t)x * N + y - 1] + base[(size_t)x * N + y + 1])
                                            : base[(size_t)x * N + y - 1];
    for (int x = 1; x < N; x += 2)
      for (int y = 0; y < N; y++)
        base[(size_t)x * N + y] = x + 1 < N ? 0.5f * (base[(size_t)(x - 1) * N + y] + base[(size_t)(x + 1) * N + y])
                                            : base[(size_t)(x - 1) * N + y];
  } else {
    for (int x = 0; x < N; x++) landRow(x, 1);
  }

  // Road heights along the loop: the ground smoothed heavily, grades limited.
  std::vector<double> z(n);
  for (int i = 0; i < n; i++) {
    int x = std::clamp((int)line[i].x, 0, N - 1), y = std::clamp((int)line[i].y, 0, N - 1);
    z[i] = base[(size_t)x * N + y];
  }
  for (int pass = 0; pass < 4; pass++) {
    std::vector<double> s(n);
    const int w = 40;
    for (int i = 0; i < n; i++) {
      double sum = 0;
      for (int j = -w; j <= w; j++) sum += z[(i + j + n) % n];
      s[i] = sum / (2 * w + 1);
    }
    z.swap(s);
  }
  for (double& v : z) v = std::max(v, design.waterLevel + 2.5);
  for (int pass = 0; pass < 6; pass++) {
    for (int i = 0; i < 2 * n; i++) {
      int a = i % n, b = (i + 1) % n;
      z[b] = std::clamp(z[b], z[a] - design.maxGrade, z[a] + design.maxGrade);
    }
    std::vector<double> s(n);
    for (int i = 0; i < n; i++) s[i] = (z[(i + n - 2) % n] + z[(i + n - 1) % n] + z[i] + z[(i + 1) % n] + z[(i + 2) % n]) / 5;
    z.swap(s);
  }
  // The start straight is level, so the car stands still at the start.
  const int lineIndex = (int)std::lround(shape.lineOffset);
  {
    double level = z[lineIndex];
    for (int j = -30; j <= 30; j++) {
      int i = (lineIndex + j + n) % n;
      double t = smoothstep(30, 20, std::abs(j));
      z[i] = lerp(z[i], level, t);
    }
  }

  std::vector<double> curv = curvatures(line, 4);
  // Corner strength for kerbs and gravel: |curvature| spread over the corner
  // and a little past its exit, where cars run wide.
  std::vector<double> corner(n), trap(n);
  for (int i = 0; i < n; i++) {
    double m = 0, mt = 0;
    for (int j = -10; j <= 10; j++) m = std::max(m, std::fabs(curv[(i + j + n) % n]));
    for (int j = -6; j <= 30; j++) {
      double k = curv[(i - j + n) % n];
      mt = std::max(mt, std::fabs(k) * (j > 15 ? (30 - j) / 15.0 : 1.0));
    }
    corner[i] = m;
    trap[i] = mt;
  }
  // Turning direction (sign) of the trap's corner.
  std::vector<double> turn(n);
  for (int i = 0; i < n; i++) {
    double sum = 0;
    for (int j = -6; j <= 30; j++) sum += curv[(i - j + n) % n];
    turn[i] = sum;
  }

  // Nearest centreline piece per cell.
  Near near;
  near.dist.assign((size_t)N * N, 1e9f);
  near.along.assign((size_t)N * N, 0);
  near.side.assign((size_t)N * N, 1);
  near.road.assign((size_t)N * N, 0);
  const int R = (int)REACH + 2;
  for (int i = 0; i < n; i++) {
    TrackPoint a = line[i], b = line[(i + 1) % n];
    double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double invLen2 = 1 / len2;
    int x0 = std::max(0, (int)std::min(a.x, b.x) - R), x1 = std::min(N - 1, (int)std::max(a.x, b.x) + R);
    int y0 = std::max(0, (int)std::min(a.y, b.y) - R), y1 = std::min(N - 1, (int)std::max(a.y, b.y) + R);
    for (int x = x0; x <= x1; x++)
      for (int y = y0; y <= y1; y++) {
        double px = x + 0.5 - a.x, py = y + 0.5 - a.y;
        // A cheap estimate of the squared distance first: a cell plainly no
        // nearer than its best so far skips the division and the root (the
        // margin is far above the estimate's rounding, so no outcome moves).
        {
          double t = px * dx + py * dy, cr = px * -dy + py * dx;
          double beyond = t < 0 ? -t : t > len2 ? t - len2 : 0;
          double best = near.dist[(size_t)x * N + y];
          if ((cr * cr + beyond * beyond) * invLen2 > best * best * (1 + 1e-6) + 1e-6) continue;
        }
        double u = std::clamp((px * dx + py * dy) / len2, 0.0, 1.0);
        double ex = px - u * dx, ey = py - u * dy;
        double d = std::sqrt(ex * ex + ey * ey);
        size_t c = (size_t)x * N + y;
        if (d < near.dist[c]) {
          near.dist[c] = (float)d;
          near.along[c] = (float)(i + u);
          // Left of (dx, dy) is (-dy, dx).
          near.side[c] = (int8_t)((px * -dy + py * dx) >= 0 ? 1 : -1);
        }
      }
  }
  // Road height per cell: a soft nearest, so that heights stay continuous
  // where two pieces of the circuit are equally near.
  {
    std::vector<float> wsum((size_t)N * N, 0), zsum((size_t)N * N, 0);
    const double soft = 30.0;
    for (int i = 0; i < n; i++) {
      int cx = (int)line[i].x, cy = (int)line[i].y;
      for (int x = std::max(0, cx - R); x <= std::min(N - 1, cx + R); x++)
        for (int y = std::max(0, cy - R); y <= std::min(N - 1, cy + R); y++) {
          size_t c = (size_t)x * N + y;
          if (near.dist[c] > REACH) continue;
          double px = x + 0.5 - line[i].x, py = y + 0.5 - line[i].y;
          // Plainly a soft reach or more beyond the nearest piece: no weight
          // (decided without the root; the margin keeps every outcome).
          double far = near.dist[c] + soft;
          if (px * px + py * py > far * far * (1 + 1e-6) + 1e-6) continue;
          double d = std::sqrt(px * px + py * py);
          double q = (d - near.dist[c]) / soft;
          if (q >= 1) continue;
          double w = (1 - q * q) * (1 - q * q);
          wsum[c] += (float)w;
          zsum[c] += (float)(w * z[i]);
        }
    }
    for (size_t c = 0; c < (size_t)N * N; c++)
      if (wsum[c] > 0) near.road[c] = zsum[c] / wsum[c];
  }

  // Where the barrier stands (metres from the centreline) at a point and side.
  auto gravelEnd = [&](int i, int side) {
    if (trap[i] < 1.0 / 65 || side * turn[i] > 0) return 0.0;
    return hwAt(i) + 3.0 + std::min(16.0, 700.0 * (trap[i] - 1.0 / 65) + 6.0);
  };
  auto barrierAt = [&](int i, int side) {
    double g = gravelEnd(i, side);
    return std::max(hwAt(i) + design.verge, g > 0 ? g + 3.0 : 0.0);
  };
  // Barrier distance, smoothed along the loop so that it bends gently.
  std::vector<double> barrierL(n), barrierR(n);
  for (int i = 0; i < n; i++) {
    double l = 0, r = 0;
    for (int j = -8; j <= 8; j++) {
      l = std::max(l, barrierAt((i + j + n) % n, 1));
      r = std::max(r, barrierAt((i + j + n) % n, -1));
    }
    barrierL[i] = l;
    barrierR[i] = r;
  }
  if (design.canyonDepth > 0) raiseCanyon(design, near, barrierL, barrierR, base);

  TrackContent out;
  out.heightMap = Image(N, N);
  out.colourMap = Image(N, N);
  std::vector<float> height((size_t)N * N);
  std::vector<uint8_t> surface((size_t)N * N, SURFACE_GRASS);
  // Kinds of cell for the colouring pass.
  enum Kind : uint8_t { LAND, ROAD, KERB, VERGE, GRAVEL, BARRIER, WATER, TREE, STAND };
  std::vector<uint8_t> kind((size_t)N * N, LAND);
  const double blend = 36.0;
  // The grandstand faces the line from the outside of the loop.
  int standSide;
  {
    double mx = 0, my = 0;
    for (const TrackPoint& p : line) mx += p.x, my += p.y;
    mx /= n, my /= n;
    TrackPoint p = line[lineIndex], q = line[(lineIndex + 2) % n];
    standSide = (-(q.y - p.y) * (p.x - mx) + (q.x - p.x) * (p.y - my)) > 0 ? 1 : -1;
    if (design.standInside) standSide = -standSide;
  }

  for (int x = 0; x < N; x++)
    for (int y = 0; y < N; y++) {
      size_t c = (size_t)x * N + y;
      double h = base[c];
      double d = near.dist[c];
      if (d < REACH) {
        int i = (int)near.along[c] % n;
        int side = near.side[c];
        double zr = near.road[c];
        double bar = side > 0 ? barrierL[i] : barrierR[i];
        if (d < bar) {
          h = zr;
          const double hwi = hwAt(i);
          if (d <= hwi) {
            kind[c] = ROAD, surface[c] = SURFACE_ROAD;
          } else if (d <= hwi + 1.3 && corner[i] > 1.0 / 70) {
            kind[c] = KERB, surface[c] = SURFACE_KERB;
          } else {
            double g = gravelEnd(i, side);
            if (g > 0 && d >= hwi + 2.5 && d < g)
              kind[c] = GRAVEL, surface[c] = SURFACE_GRAVEL;
            else
              kind[c] = VERGE, surface[c] = SURFACE_GRASS;
          }
        } else if (d < bar + 2) {
          kind[c] = BARRIER;
          h = zr + barrierPiece(pal, x, y, seed, near.along[c], d - bar).height;
        } else {
          h = lerp(zr, base[c], smoothstep(bar + 2, bar + 2 + blend, d));
          double rel = wrapDiff(near.along[c], shape.lineOffset, n);
          double row = d - (bar + 3);
          if (side == standSide && std::fabs(rel) < 40 && row >= 0 && row < STAND_DEPTH) {
            // Tiers rising away from the track under a roof.
            kind[c] = STAND;
            h = zr + standPiece(pal, x, y, seed, near.along[c], row).height;
          }
          // Outside, the ground never comes up to the barrier's top only to
          // leave a ledge a car could climb onto: keep it clearly below or above.
        }
      }
      height[c] = (float)h;
    }
  // The land before the circuit and the road heights are in the heights now;
  // two tracks are built at a time, so what is done with goes at once.
  release(base);
  release(near.road);

  // Sun direction on the ground, for a light touch of baked shading on trees.
  const double az = design.sunAzimuth * M_PI / 180, el = design.sunElevation * M_PI / 180;
  // Rounded, so that the last bits of the library's sine never reach the file.
  auto fixed = [](double v) { return std::round(v * 1e6) / 1e6; };
  double ly = fixed(std::cos(el) * std::cos(az)), lx = fixed(-std::cos(el) * std::sin(az)), lz = fixed(std::sin(el));
  const double lightLen = std::sqrt(lx * lx + ly * ly + lz * lz);
  const double sunY = ly / lightLen, sunX = lx / lightLen, sunZ = lz / lightLen;
  const double sun[3] = {sunX, sunY, sunZ};

  // Water, trees and the final colours.
  std::vector<float> treeTop((size_t)N * N, 0), treeLight((size_t)N * N, 0);
  const int grid = 7;
  for (int gx = 0; gx < N / grid; gx++)
    for (int gy = 0; gy < N / grid; gy++) {
      double forest = noise::fbm(gx * grid, gy * grid, 260, 3, 0.5, seed + 31) * 0.5 + 0.5;
      double p = design.treeDensity * smoothstep(0.35, 0.75, forest) + 0.04;
      if (noise::unit(gx, gy, seed + 33) > p) continue;
      double cx = gx * grid + 1 + noise::unit(gx, gy, seed + 35) * (grid - 2);
      double cy = gy * grid + 1 + noise::unit(gx, gy, seed + 37) * (grid - 2);
      double radius = 2.2 + 1.6 * noise::unit(gx, gy, seed + 39);
      double tall = (pal.conifers ? 9 : 7) + 7 * noise::unit(gx, gy, seed + 41);
      if (design.palette == 4) radius *= 0.55, tall *= 0.3;  // desert scrub
      size_t cc = (size_t)(int)cx * N + (int)cy;
      if (kind[cc] != LAND || near.dist[cc] < (near.side[cc] > 0 ? barrierL[(int)near.along[cc] % n] : barrierR[(int)near.along[cc] % n]) + 5)
        continue;
      if (height[cc] < design.waterLevel + 1.5) continue;
      if (height[cc] > design.treeLine + 20 * noise::value(cx, cy, 80, seed + 45)) continue;
      Tree tree{radius, tall, noise::hash(gx, gy, seed + 43)};
      const double reach = radius * 1.25;
      for (int x = (int)(cx - reach); x <= (int)(cx + reach) + 1; x++)
        for (int y = (int)(cy - reach); y <= (int)(cy + reach) + 1; y++) {
          if (x < 0 || y < 0 || x >= N || y >= N) continue;
          size_t c = (size_t)x * N + y;
          if (kind[c] != LAND && kind[c] != TREE) continue;
          Crown crown = crownAt(tree, pal.conifers, x + 0.5 - cx, y + 0.5 - cy, sun);
          if (crown.top > treeTop[c]) {
            treeTop[c] = (float)crown.top;
            treeLight[c] = (float)crown.light;
            kind[c] = TREE;
          }
        }
    }

  // The open land's noises, a row at a time: first the cells that need each
  // one are gathered, then they are taken many at a time (the same values).
  const double snowLine = design.palette == 1 || design.palette == 3 || design.palette == 4 ? 1e9  // warm, dry country
                          : design.palette == 2 ? design.baseLevel + 0.55 * design.mountainHeight
                                                : design.baseLevel + design.hillHeight + 0.55 * design.mountainHeight;
  auto hAt = [&](int xx, int yy) {
    xx = std::clamp(xx, 0, N - 1), yy = std::clamp(yy, 0, N - 1);
    return (double)height[(size_t)xx * N + yy];
  };
  // Per cell of the row (open land only): the noises, and the rock's share
  // (its noise first).
  std::vector<double> waterRipple(N), patchAt(N), moistAt(N), rockShare(N), rockGrain(N), snowAt(N);
  // Gathered samples: their cells, coordinates and values.
  std::vector<int> cellsY(N);
  std::vector<double> cellsX(N), cellsYD(N), found(N);
  const double* xs = cellsX.data();
  const double* ys = cellsYD.data();
  auto scatter = [&](int count, std::vector<double>& into) {
    for (int j = 0; j < count; j++) into[cellsY[j]] = found[j];
  };
  for (int x = 0; x < N; x++) {
    int water = 0, land = 0;
    for (int y = 0; y < N; y++) cellsX[y] = x;
    for (int y = 0; y < N; y++) {
      size_t c = (size_t)x * N + y;
      if (kind[c] == LAND && height[c] <= design.waterLevel) cellsY[water] = y, cellsYD[water] = y, water++;
    }
    noise::valueMany(xs, ys, water, 6, seed + 69, found.data());
    scatter(water, waterRipple);
    for (int y = 0; y < N; y++) {
      size_t c = (size_t)x * N + y;
      if (kind[c] == LAND && height[c] > design.waterLevel) cellsY[land] = y, cellsYD[land] = y, land++;
    }
    noise::fbmMany(xs, ys, land, 48, 3, 0.5, seed + 53, found.data());
    scatter(land, patchAt);
    noise::fbmMany(xs, ys, land, 300, 4, 0.5, seed + 61, found.data());
    scatter(land, moistAt);
    noise::valueMany(xs, ys, land, 20, seed + 63, found.data());
    scatter(land, rockShare);
    if (snowLine < 1e9 && design.palette != 5) {
      noise::valueMany(xs, ys, land, 60, seed + 67, found.data());
      scatter(land, snowAt);
    }
    if (design.palette == 5) {
      noise::valueMany(xs, ys, land, 16, seed + 68, found.data());
      scatter(land, snowAt);
    }
    // The rock's share from the slope; its own noise only where it shows.
    int rocky = 0;
    for (int j = 0; j < land; j++) {
      int y = cellsY[j];
      double sx = (hAt(x + 2, y) - hAt(x - 2, y)) / 4, sy = (hAt(x, y + 2) - hAt(x, y - 2)) / 4;
      double slope = std::sqrt(sx * sx + sy * sy);
      double rockT = smoothstep(0.45, 0.8, slope + 0.15 * rockShare[y]);
      rockShare[y] = rockT;
      if (rockT > 0) cellsY[rocky] = y, cellsYD[rocky] = y, rocky++;
    }
    noise::fbmMany(xs, ys, rocky, 24, 3, 0.6, seed + 65, found.data());
    scatter(rocky, rockGrain);

    for (int y = 0; y < N; y++) {
      size_t c = (size_t)x * N + y;
      double h = height[c];
      uint32_t col;
      int i = (int)near.along[c] % n;
      double d = near.dist[c];
      double along = near.along[c];
      switch (kind[c]) {
        case ROAD: {
          col = roadSurface(pal, x, y, seed, d, hwAt(i));
          // Start and finish: chequered band, and the grid box behind it.
          double rel = wrapDiff(along, shape.lineOffset, n);
          if (rel >= 0 && rel < 3.0 && d < hwAt(i) - 0.2) {
            int u = (int)std::floor(rel), v = (int)std::floor(d * near.side[c] + 100);
            col = ((u + v) & 1) ? 0x101010 : 0xf4f4f4;
          }
          if (rel > -14 && rel < -2 && std::fabs(std::fmod(-rel, 6.0) - 0.5) < 0.5 && d > 1.0 && d < 4.0)
            col = 0xe8e8e8;
          break;
        }
        case KERB:
          col = kerbColour(pal, x, y, seed, along);
          break;
        case GRAVEL:
          col = gravelColour(pal, x, y, seed);
          break;
        case VERGE:
          col = vergeColour(pal, x, y, seed, along, d, hwAt(i), (near.side[c] > 0 ? barrierL[i] : barrierR[i]) - d);
          break;
        case STAND:
          col = standPiece(pal, x, y, seed, along, d - ((near.side[c] > 0 ? barrierL[i] : barrierR[i]) + 3)).colour;
          break;
        case BARRIER:
          col = barrierPiece(pal, x, y, seed, along, d - (near.side[c] > 0 ? barrierL[i] : barrierR[i])).colour;
          break;
        case TREE:
          col = crownColour(pal, x, y, seed, {treeTop[c], treeLight[c]}, design.palette == 5);
          h += treeTop[c];
          break;
        default: {
          // Open land: grass by height and moisture, rock on steep ground,
          // sand at the shore, snow up high. Under the water line none of it
          // shows: the water's colour is all.
          double grain = noise::unit(x, y, seed + 51) - 0.5;
          if (h <= design.waterLevel) {
            double depth = design.waterLevel - h;
            col = trackMix(pal.water, pal.waterDeep, smoothstep(0, 8, depth));
            col = trackShade(col, 1.0 + 0.05 * waterRipple[y] + 0.03 * grain);
            h = design.waterLevel;
            kind[c] = WATER;
            break;
          }
          double sx = (hAt(x + 2, y) - hAt(x - 2, y)) / 4, sy = (hAt(x, y + 2) - hAt(x, y - 2)) / 4;
          double slope = std::sqrt(sx * sx + sy * sy);
          double patch = patchAt[y];
          double moist = moistAt[y];
          col = trackMix(pal.grass, pal.grassDry, 0.5 + 0.8 * moist);
          col = trackMix(col, pal.grassDark, clamp01(0.6 * patch));
          col = trackShade(col, 1.0 + 0.10 * grain);
          double rockT = rockShare[y];
          // A mix by 0 leaves col (24 bits) as it is: the rock's noise only
          // where rock shows, the snow line's only where snow can lie.
          if (rockT > 0) {
            uint32_t rock = trackMix(pal.rockDark, pal.rock, 0.5 + 0.5 * rockGrain[y] + 0.2 * grain);
            col = trackMix(col, rock, rockT);
          }
          double snowT = 0;
          if (snowLine < 1e9 && design.palette != 5)
            snowT = smoothstep(snowLine, snowLine + 40, h + 25 * snowAt[y]) * (1 - smoothstep(0.9, 1.3, slope));
          // In winter snow lies on all but the steepest faces.
          if (design.palette == 5) snowT = 1 - smoothstep(1.6, 2.8, slope + 0.6 * snowAt[y]);
          col = trackMix(col, trackShade(pal.snow, 1.0 + 0.04 * grain), snowT);
          if (h < design.waterLevel + 1.2) col = trackMix(col, pal.sand, smoothstep(design.waterLevel + 1.2, design.waterLevel + 0.3, h));
          // Gentle baked shading from the fine slopes, which the game's
          // lighting of whole-cell steps does not see.
          double nx = -sx, ny = -sy, nz = 1, nl = std::sqrt(nx * nx + ny * ny + nz * nz);
          double lam = (nx * sunX + ny * sunY + nz * sunZ) / nl / sunZ;
          if (kind[c] != WATER) col = trackShade(col, 1.0 + 0.35 * (std::clamp(lam, 0.3, 1.4) - 1.0));
          break;
        }
      }
      (void)i;
      if (design.tint != 0xffffff) col = tinted(col, design.tint);
      int units = std::clamp((int)std::lround(h * HEIGHT_UNITS), 0, 16383);
      out.heightMap.pixels[c] = (uint32_t)units | (uint32_t)surface[c] << 14;
      out.colourMap.pixels[c] = col;
    }
  }
  release(height);
  release(treeTop);
  release(treeLight);
  release(kind);
  release(surface);

  // Track record: one cell per metre, a driver's eye, sunlight from the design.
  out.record.worldWidth = 2000.0;
  out.record.eyeHeight = 1.3;
  out.record.lightY = sunY;
  out.record.lightX = sunX;
  out.record.lightZ = sunZ;
  out.record.smoothRadius = 1;
  out.record.smoothWeight = 6;
  out.record.ambient = (int32_t)(design.ambient * 65536);
  out.record.normalSpan = 3;

  // Start: on the centreline before the line, heading along the road.
  TrackPoint s0 = line[0], s1 = line[2];
  double dirX = s1.x - s0.x, dirY = s1.y - s0.y;
  // Heading a moves the car along (-sin a, cos a).
  double a = std::atan2(-dirX, dirY);
  int angle = (int)std::lround(a * 1440 / M_PI);
  angle = ((angle % 2880) + 2880) % 2880;
  int sx = (int)std::lround(s0.x * 256), sy = (int)std::lround(s0.y * 256);
  int ground = out.heightMap.pixels[(size_t)(sx >> 8) * N + (sy >> 8)] & 0x3FFF;
  int eye = (int)(512000.0 / out.record.worldWidth * out.record.eyeHeight);
  // Lap box: from the line on, seven cells deep along the road (more than the
  // three a car at 60 m/s covers per frame at 20 frames per second) and as wide
  // as the space between the barriers.
  TrackPoint lp = line[lineIndex], lq = line[(lineIndex + 2) % n];
  double tx = lq.x - lp.x, ty = lq.y - lp.y;
  double across = std::max(barrierL[lineIndex], barrierR[lineIndex]) + 1;
  int xLo, xHi, yLo, yHi;  // inclusive cells
  if (std::fabs(ty) >= std::fabs(tx)) {
    int yl = (int)std::floor(lp.y);
    yLo = ty > 0 ? yl : yl - 6;
    yHi = yLo + 6;
    xLo = (int)std::floor(lp.x - across);
    xHi = (int)std::floor(lp.x + across);
  } else {
    int xl = (int)std::floor(lp.x);
    xLo = tx > 0 ? xl : xl - 6;
    xHi = xLo + 6;
    yLo = (int)std::floor(lp.y - across);
    yHi = (int)std::floor(lp.y + across);
  }
  out.info = {sx, sy, ground * 32 + eye, angle, 1440, 1440, xHi + 1, xLo - 1, yLo - 1, yHi + 1,
              build.qualifyingTenths};
  std::vector<int32_t> gates = makeGates(line, lineIndex, curv, barrierL, barrierR, near, out.heightMap, build.gates);
  std::vector<int32_t> gateSection = {(int32_t)(gates.size() / 4)};
  gateSection.insert(gateSection.end(), gates.begin(), gates.end());
  addInfoSection(&out.info, SECTION_GATE, gateSection);
  if (build.autopilotBest > 0)
    addInfoSection(&out.info, SECTION_MEDALS, medalEntries(build.autopilotBest, build.qualifyingTenths));
  addInfoSection(&out.info, SECTION_NAME, nameEntries(design.name));
  release(near.dist);
  release(near.along);
  release(near.side);

  out.sky = makeSky(design, seed + 99);

  out.art.number = build.number;
  out.art.name = design.name;
  out.art.description = design.description;
  out.art.qualifyingTenths = build.qualifyingTenths;
  // Circuit map: the landscape around the loop seen from above, the road drawn
  // over it and the line marked.
  {
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const TrackPoint& p : line) {
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    const int size = 240;
    double span = std::max(maxX - minX, maxY - minY) + 120;
    double cx = (minX + maxX) / 2, cy = (minY + maxY) / 2, scale = span / size;
    Image map(size, size);
    for (int r = 0; r < size; r++)
      for (int q = 0; q < size; q++) {
        double wx = cx + (r + 0.5 - size / 2.0) * scale, wy = cy + (q + 0.5 - size / 2.0) * scale;
        int ix = std::clamp((int)wx, 0, N - 1), iy = std::clamp((int)wy, 0, N - 1);
        int rsum = 0, gsum = 0, bsum = 0, cnt = 0;
        for (int u = 0; u < 3; u++)
          for (int v = 0; v < 3; v++) {
            int px = std::clamp(ix + u - 1, 0, N - 1), py = std::clamp(iy + v - 1, 0, N - 1);
            uint32_t cc = out.colourMap.pixels[(size_t)px * N + py];
            rsum += cc >> 16 & 255, gsum += cc >> 8 & 255, bsum += cc & 255, cnt++;
          }
        uint32_t col = (uint32_t)(rsum / cnt) << 16 | (uint32_t)(gsum / cnt) << 8 | (uint32_t)(bsum / cnt);
        map.at(q, r) = trackShade(col, 0.8);
      }
    auto disc = [&](double wx, double wy, double rad, uint32_t col) {
      double r0 = (wx - cx) / scale + size / 2.0, q0 = (wy - cy) / scale + size / 2.0;
      for (int r = (int)(r0 - rad - 1); r <= (int)(r0 + rad + 1); r++)
        for (int q = (int)(q0 - rad - 1); q <= (int)(q0 + rad + 1); q++) {
          if (r < 0 || q < 0 || r >= size || q >= size) continue;
          double dd = std::sqrt((r + 0.5 - r0) * (r + 0.5 - r0) + (q + 0.5 - q0) * (q + 0.5 - q0));
          double cover = clamp01(rad + 0.5 - dd);
          if (cover > 0) map.at(q, r) = trackMix(map.at(q, r), col, cover);
        }
    };
    double widest = hw;
    for (double w : shape.halfWidths) widest = std::max(widest, w);
    double roadR = std::max(2.2, widest / scale);
    for (const TrackPoint& p : line) disc(p.x, p.y, roadR + 1.2, 0xf0f0f0);
    for (const TrackPoint& p : line) disc(p.x, p.y, roadR, 0x303038);
    for (int j = -3; j <= 3; j++) {
      TrackPoint p = line[lineIndex];
      double nx = -ty, ny = tx, nl = std::sqrt(nx * nx + ny * ny);
      disc(p.x + nx / nl * j * hwAt(lineIndex) / 3, p.y + ny / nl * j * hwAt(lineIndex) / 3, 1.3, (j & 1) ? 0x101010 : 0xffffff);
    }
    // Arrow dot showing the driving direction just after the line.
    TrackPoint ahead = line[(lineIndex + 25) % n];
    disc(ahead.x, ahead.y, 2.0, 0xffd020);
    out.art.circuitMap = std::move(map);
  }
  return out;
}
