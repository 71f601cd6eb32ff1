// The coarse height grid: the highest terrain of every 8 x 8 block of the
// map and coarser levels above it, built once per track, with which the
// column walks skip samples, and runs of bands, that cannot show; and the
// bounds of the bands whose rays can lie on the map at all.
#include <algorithm>
#include <new>

#include "terrain/render_internal.h"
#include "terrain/render_state.h"
#include "terrain/renderer.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

bool reserveGrid(RenderCache* rc) {
  // Without the copy the vector walk is not taken: the frame is still drawn.
  if (renderVectorWalk && !rc->colour) rc->colour = static_cast<uint32*>(allocateLarge(COLOUR_BLOCK_BYTES));
  if (!rc->grid) {
    // The grid's levels in the copy's huge pages when it is there: every
    // sample reads the grid, and after the frame's sleep its pages are out
    // of the TLB.
    rc->gridInColour = rc->colour != nullptr;
    rc->grid = rc->gridInColour ? reinterpret_cast<uint16*>(rc->colour + MAP_CELLS)
                                : new (std::nothrow) uint16[gridWords()]();
    if (!rc->grid) return false;
    size_t at = 0;
    for (int32 L = 0; L < GRID_LEVELS; L++) {
      rc->pyramid[L] = rc->grid + at;
      at += (size_t)(GRID_STRIDE >> L) * (GRID_STRIDE >> L);
    }
  }
  if (renderVectorWalk && !rc->skyRows)
    rc->skyRows = static_cast<uint32*>(allocateLarge(sizeof(uint32) * SKY_ROW_WORDS * SKY_H));
  return true;
}

void buildGrid(const voxel* v, RenderCache* rc) {
  if (!reserveGrid(rc)) return;
  // Each block reaches one cell into its neighbours (a filtered sample
  // reads x + 1 and y + 1).
  int32 mapMax = 0;
  for (int32 bx = 0; bx < GRID_SIZE; bx++) {
    uint16 best[GRID_SIZE] = {};
    int32 x0 = bx << GRID_SHIFT, x1 = std::min(x0 + (1 << GRID_SHIFT), MAP_SIZE - 1);
    for (int32 x = x0; x <= x1; x++) {
      const uint16* row = v->heightMap + x * MAP_SIZE;
      for (int32 by = 0; by < GRID_SIZE; by++) {
        int32 y0 = by << GRID_SHIFT, y1 = std::min(y0 + (1 << GRID_SHIFT), MAP_SIZE - 1);
        uint16 m = best[by];
        for (int32 y = y0; y <= y1; y++) m = std::max<uint16>(m, row[y] & 0x3FFF);
        best[by] = m;
      }
    }
    for (int32 by = 0; by < GRID_SIZE; by++) {
      rc->grid[bx * GRID_STRIDE + by] = best[by];
      mapMax = std::max<int32>(mapMax, best[by]);
    }
  }
  rc->mapMax = mapMax;
  for (int32 L = 1; L < GRID_LEVELS; L++) {
    const int32 S = GRID_STRIDE >> L, S0 = S * 2;
    const uint16* fine = rc->pyramid[L - 1];
    for (int32 x = 0; x < S; x++)
      for (int32 y = 0; y < S; y++)
        rc->pyramid[L][x * S + y] = std::max(std::max(fine[2 * x * S0 + 2 * y], fine[2 * x * S0 + 2 * y + 1]),
                                             std::max(fine[(2 * x + 1) * S0 + 2 * y], fine[(2 * x + 1) * S0 + 2 * y + 1]));
  }
  // The vector walk fetches a sample's colour in one word (blue lowest).
  if (rc->colour)
    for (int32 i = 0; i < MAP_CELLS; i++)
      rc->colour[i] = ((uint32)v->redPlane[i] << 16) | ((uint32)v->greenPlane[i] << 8) | v->bluePlane[i];
  // The sky a row at a time, for the vector sky (a track brings its own).
  if (rc->skyRows)
    for (int32 r = 0; r < SKY_H; r++)
      for (int32 u = 0; u < SKY_ROW_WORDS; u++)
        rc->skyRows[(size_t)r * SKY_ROW_WORDS + u] = v->skyImage[(size_t)(u % SKY_W) * SKY_H + r] & 0x00FFFFFFu;
  rc->gridValid = true;
}

void invalidateTerrainCache(GameWindow* w) {
  if (w->renderCache) w->renderCache->gridValid = false;
}

namespace {

// Highest terrain (filter neighbours included) in the cells [x0, x1] x [y0, y1].
inline int32 highestIn(const RenderCache* rc, int32 x0, int32 x1, int32 y0, int32 y1) {
  // The level whose blocks are large enough that two of them cover the box;
  // two of the coarsest cover the whole map.
  const uint32 span = (uint32)std::max(x1 - x0, y1 - y0) >> GRID_SHIFT;
  const int32 L = std::min(span ? 32 - __builtin_clz(span) : 0, GRID_LEVELS - 1);
  const int32 shift = GRID_SHIFT + L, S = GRID_STRIDE >> L;
  const uint16* level = rc->pyramid[L];
  const int32 bx0 = (x0 >> shift) * S, bx1 = (x1 >> shift) * S, by0 = y0 >> shift, by1 = y1 >> shift;
  return std::max(std::max(level[bx0 + by0], level[bx0 + by1]), std::max(level[bx1 + by0], level[bx1 + by1]));
}

}  // namespace

// A column whose top is at a run's row or above skips the whole run.
void runRows(const RenderCache* rc, int32 c0, int32 c1, int32* rows) {
  const NarrowBand* bands = rc->narrowBands;
  const int32 count = rc->count;
  // For a fixed band a ray position is linear in the column; for a fixed
  // column it lies between the run's two ends, give or take the rounding of
  // the steps (less than W + 1 units at each band).
  const int32 slack = 2 * rc->W + 4;
  const int64 sinRoll = rc->sinRoll;
  const int64 roll0 = (int64)(c0 - (rc->W >> 1)) * rc->M, roll1 = (int64)(c1 - (rc->W >> 1)) * rc->M;
  for (int32 r = 0, b = 0; b < count; r++, b += RUN_BANDS) {
    const int32 e = std::min(count, b + RUN_BANDS) - 1;
    const NarrowBand& s = bands[b];
    const NarrowBand& f = bands[e];
    const int32 xs = std::min(s.X0 + c0 * s.DX, s.X0 + c1 * s.DX), xS = std::max(s.X0 + c0 * s.DX, s.X0 + c1 * s.DX);
    const int32 xf = std::min(f.X0 + c0 * f.DX, f.X0 + c1 * f.DX), xF = std::max(f.X0 + c0 * f.DX, f.X0 + c1 * f.DX);
    const int32 ys = std::min(s.Y0 + c0 * s.DY, s.Y0 + c1 * s.DY), yS = std::max(s.Y0 + c0 * s.DY, s.Y0 + c1 * s.DY);
    const int32 yf = std::min(f.Y0 + c0 * f.DY, f.Y0 + c1 * f.DY), yF = std::max(f.Y0 + c0 * f.DY, f.Y0 + c1 * f.DY);
    const int32 x0 = std::max((std::min(xs, xf) - slack) >> 16, 0);
    const int32 x1 = std::min((std::max(xS, xF) + slack) >> 16, MAP_SIZE - 1);
    const int32 y0 = std::max((std::min(ys, yf) - slack) >> 16, 0);
    const int32 y1 = std::min((std::max(yS, yF) + slack) >> 16, MAP_SIZE - 1);
    if (x0 > x1 || y0 > y1) {  // wholly off the map
      rows[r] = INT32_MIN;
      continue;
    }
    const int64 top = highestIn(rc, x0, x1, y0, y1);
    int32 row = INT32_MIN;
    for (int32 k = b; k <= e; k++) {
      const NarrowBand& bd = bands[k];
      int64 lift = bd.P;
      if (sinRoll) {
        // The roll term grows or falls steadily across the columns: its
        // largest value is at one end.
        const int64 m = rc->bandM[k];
        lift += std::max((((roll0 * m) >> 16) * sinRoll) >> 13, (((roll1 * m) >> 16) * sinRoll) >> 13);
      }
      row = std::max(row, bd.B + (int32)(((top + lift) * bd.HQ) >> 19));
    }
    rows[r] = row;
  }
}

// Each ray position is within W + 1 units of base + m * slope, and m grows
// with the band, so the bands on the map are one run, found on m.
void bandsOnMap(const RenderCache* rc, int32 c, int32* first, int32* end) {
  const double margin = 65536.0 + rc->W;
  const double limit = (double)MAP_SIZE * 65536.0;
  double lo = -1, hi = 2147483647.0;  // m range
  auto clip = [&](double base, double slope) {
    if (slope == 0) {
      if (base < -margin || base >= limit + margin) hi = -2;
      return;
    }
    double a = (-margin - base) / slope, b = (limit + margin - base) / slope;
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
  };
  clip(rc->rayX, rc->slopeX0 + c * rc->slopeDX);
  clip(rc->rayY, rc->slopeY0 + c * rc->slopeDY);
  if (hi < lo) {
    *first = *end = 0;
    return;
  }
  const int32* m = rc->bandM;
  const int32 count = rc->count;
  // The first band with m >= lo - 1 and the first with m > hi + 1.
  const double mLo = lo - 1, mHi = hi + 1;
  int32 a = 0, b = count;
  while (a < b) {
    int32 k = (a + b) >> 1;
    if ((double)m[k] < mLo) a = k + 1; else b = k;
  }
  *first = a;
  b = count;
  while (a < b) {
    int32 k = (a + b) >> 1;
    if ((double)m[k] <= mHi) a = k + 1; else b = k;
  }
  *end = a;
}

void blockBandsOnMap(const RenderCache* rc, int32 c, int32 n, int32* first, int32* end) {
  int32 bFirst = rc->count, bEnd = 0;
  for (int32 i = 0; i < n; i++) {
    int32 a, b;
    bandsOnMap(rc, c + i * rc->step, &a, &b);
    if (a < b) {
      bFirst = std::min(bFirst, a);
      bEnd = std::max(bEnd, b);
    }
  }
  *first = bFirst;
  *end = bEnd;
}
