// The column walk one column at a time: what the vector walk does eight
// columns to a register, and what every frame falls back on (a processor
// without AVX2, or band values past 32 bits). Each column walks the bands
// from the camera out; its ray stays in registers and the walk ends once
// nothing farther can rise above it.
#include <algorithm>

#include "terrain/render_internal.h"
#include "terrain/render_state.h"
#include "terrain/voxel.h"

namespace {

// The four weights of a filtered sample, from the ray's fractions; they add
// up to 65536.
struct Bilinear {
  uint32 w00, w10, w01, w11;
};

inline Bilinear bilinearWeights(uint32 fx, uint32 fy) {
  const uint32 vv = (fx * fy) >> 16;
  return {65536 - fx - fy + vv, fx - vv, fy - vv, vv};
}

// The weighted height of a cell and its neighbours at x + 1 and y + 1.
inline uint32 bilinearHeight(const uint16* hm, int32 cell, const Bilinear& k) {
  return (k.w00 * (hm[cell] & 0x3FFFu) + k.w10 * (hm[cell + MAP_SIZE] & 0x3FFFu) + k.w01 * (hm[cell + 1] & 0x3FFFu) +
          k.w11 * (hm[cell + MAP_SIZE + 1] & 0x3FFFu)) >> 16;
}

// The same weighting of each colour component.
inline uint32 bilinearColour(const voxel* v, int32 cell, const Bilinear& k) {
  auto blend = [&](const uint8* p) {
    return (k.w00 * p[cell] + k.w10 * p[cell + MAP_SIZE] + k.w01 * p[cell + 1] + k.w11 * p[cell + MAP_SIZE + 1]) >> 16;
  };
  return (blend(v->redPlane) << 16) | (blend(v->greenPlane) << 8) | blend(v->bluePlane);
}

inline uint32 cellColour(const voxel* v, int32 cell) {
  return ((uint32)v->redPlane[cell] << 16) | ((uint32)v->greenPlane[cell] << 8) | v->bluePlane[cell];
}

inline uint32 fogged(uint32 rgb, const RenderBand& bd) {
  const uint32 cb = ((rgb & 0xFF) * (uint32)bd.fogKeep + bd.fogAdd[0]) >> 8;
  const uint32 cg = (((rgb >> 8) & 0xFF) * (uint32)bd.fogKeep + bd.fogAdd[1]) >> 8;
  const uint32 cr = (((rgb >> 16) & 0xFF) * (uint32)bd.fogKeep + bd.fogAdd[2]) >> 8;
  return (cr << 16) | (cg << 8) | cb;
}

// The top row of a sample; without clamping when every row fits.
template <bool Fit>
inline int32 rowOf(int64 B, int64 heightAndLift, int64 HQ) {
  if (Fit) return (int32)(B + ((heightAndLift * HQ) >> 19));
  return clampRow(B + ((heightAndLift * HQ) >> 19));
}

// Rows t..stop-1 of one output column (stride BLOCK_COLUMNS) get the word:
// the sample's colour, and in the top byte the highest overlay depth byte
// that shows in front of it (the row copy composites the overlay).
inline void fillRows(uint32* o, int32 t, int32 stop, uint32 word) {
  // Four rows at a time: rows past stop are scratch that a farther sample
  // or the sky writes again (the buffer has FILL_SPARE rows beyond H).
  for (int32 j = t; j < stop; j += FILL_SPARE + 1) {
    uint32* q = o + j * BLOCK_COLUMNS;
    q[0] = word;
    q[BLOCK_COLUMNS] = word;
    q[2 * BLOCK_COLUMNS] = word;
    q[3 * BLOCK_COLUMNS] = word;
  }
}

// One column through the bands [bFirst, bEnd). Narrow: the ray values come
// from the packed 32-bit bands, which stay in the first-level cache, and
// runs of bands that runRow shows cannot reach above the column's top are
// passed over. The arithmetic is the same 64-bit arithmetic either way.
template <bool Fit, bool Rolled, bool Narrow>
int32 walkColumn(const voxel* v, const RenderCache* rc, int32 col, int32 bFirst, int32 bEnd, const int32* runRow,
                 uint32* o) {
  const int32 H = rc->H;
  const uint16* hm = v->heightMap;
  const uint16* grid = rc->grid;
  const int64 cc = col;
  const int64 rollBase = (int64)(col - (rc->W >> 1)) * rc->M;
  const int64 sinRoll = rc->sinRoll;
  const int32 filterEnd = rc->filterEnd;
  int32 t = 0;
  auto sample = [&](int32 b) __attribute__((always_inline)) {
    int64 X, Y, lift, B, HQ;
    if constexpr (Narrow) {
      const NarrowBand& bd = rc->narrowBands[b];
      X = bd.X0 + cc * bd.DX;
      Y = bd.Y0 + cc * bd.DY;
      lift = bd.P;
      if (Rolled) lift += (((rollBase * rc->bandM[b]) >> 16) * sinRoll) >> 13;
      B = bd.B;
      HQ = bd.HQ;
    } else {
      const RenderBand& bd = rc->bands[b];
      X = bd.X0 + cc * bd.DX;
      Y = bd.Y0 + cc * bd.DY;
      lift = bd.P;
      if (Rolled) lift += (((rollBase * bd.m) >> 16) * sinRoll) >> 13;
      B = bd.B;
      HQ = bd.HQ;
    }
    const int64 xi = X >> 16, yi = Y >> 16;
    if ((uint64)xi >= (uint64)MAP_SIZE || (uint64)yi >= (uint64)MAP_SIZE) return;
    if (rowOf<Fit>(B, grid[(xi >> GRID_SHIFT) * GRID_STRIDE + (yi >> GRID_SHIFT)] + lift, HQ) <= t) return;
    const int32 cell = (int32)xi * MAP_SIZE + (int32)yi;
    uint32 rgb;
    int32 E;
    if (b < filterEnd && xi <= MAP_SIZE - 2 && yi <= MAP_SIZE - 2) {
      const Bilinear k = bilinearWeights((uint32)X & 0xFFFF, (uint32)Y & 0xFFFF);
      E = rowOf<Fit>(B, (int64)bilinearHeight(hm, cell, k) + lift, HQ);
      if (E <= t) return;
      rgb = bilinearColour(v, cell, k);
    } else {
      E = rowOf<Fit>(B, (int64)(hm[cell] & 0x3FFF) + lift, HQ);
      if (E <= t) return;
      rgb = cellColour(v, cell);
    }
    const RenderBand& cold = rc->bands[b];
    if (cold.fog) rgb = fogged(rgb, cold);
    fillRows(o, t, std::min(E, H), rgb | cold.kmax << 24);
    t = E;
  };
  // Once the column's top is at the reach of a run's first band, nothing
  // farther shows (the samples within a run need no such test: a column's
  // top only matters up to H).
  for (int32 b = bFirst; b < bEnd;) {
    const int32 runEnd = std::min(bEnd, (b | (RUN_BANDS - 1)) + 1);
    if (t >= rc->bands[b].reach) break;
    if (!Narrow || runRow[b / RUN_BANDS] > t)
      for (int32 k = b; k < runEnd; k++) sample(k);
    b = runEnd;
  }
  return t;
}

template <bool Fit, bool Rolled>
void walkBlock(const voxel* v, const RenderCache* rc, int32 c, int32 n, int32* top, uint32* out, const int32* runRow) {
  for (int32 i = 0; i < n; i++) {
    const int32 col = c + i * rc->step;
    if (rc->narrow) {
      int32 first, end;
      bandsOnMap(rc, col, &first, &end);
      top[i] = walkColumn<true, Rolled, true>(v, rc, col, first, end, runRow, out + i);
    } else {
      top[i] = walkColumn<Fit, Rolled, false>(v, rc, col, 0, rc->count, runRow, out + i);
    }
  }
}

}  // namespace

void scalarBlock(const voxel* v, const RenderCache* rc, int32 c, int32 n, int32* top, uint32* out,
                 const int32* runRow) {
  if (rc->rowsFit) {
    if (rc->sinRoll) walkBlock<true, true>(v, rc, c, n, top, out, runRow);
    else walkBlock<true, false>(v, rc, c, n, top, out, runRow);
  } else {
    if (rc->sinRoll) walkBlock<false, true>(v, rc, c, n, top, out, runRow);
    else walkBlock<false, false>(v, rc, c, n, top, out, runRow);
  }
}
