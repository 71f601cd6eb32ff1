// The voxel terrain renderer. Per frame, every distance band's values are
// computed once. Columns are independent, so the picture is the same when
// each column walks all the bands on its own: its ray stays in registers and
// its pixels go to a local buffer (a block of 16 columns at a time, row by
// row; eight blocks side by side are copied to the frame buffer together, a
// row at a time). Work that cannot change the picture is skipped: a column
// walks only the bands whose rays can lie on the map and ends once it is
// full or nothing farther can rise above it;
// a run of eight bands is passed over when the highest terrain around its
// stretch of the map cannot reach above the column's top; a sample is
// dropped when its 8 x 8 map block cannot. The overlay is composited when
// a block's rows go to the frame buffer: each output word carries, in its
// top byte, the highest overlay depth byte that shows in front of it, so the
// overlay is read once, a row at a time. Where the processor has AVX2, the
// blocks are walked band by band, eight columns to a register
// (vectorBlock), with the same arithmetic in the same widths.
#include "terrain/renderer.h"

#include <algorithm>
#include <cstring>
#include <new>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define RAVOLT_VECTOR_WALK 1
#endif

#include "terrain/render_state.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

#ifdef RAVOLT_VECTOR_WALK
// Asked during static initialisation: the processor table is filled first.
bool renderVectorWalk = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#else
bool renderVectorWalk = false;
#endif

namespace {

const int32 BLOCK_COLUMNS = 16;  // one cache line of frame buffer per row
static_assert(BLOCK_COLUMNS == 16, "the row copy works on 16 words");
const int32 FILL_SPARE = 3;      // rows a fill may write beyond its end
const int32 ROWS_AHEAD = 16;     // rows of frame buffer and overlay fetched ahead by the row copy
// Whole blocks drawn before their rows go to the frame buffer together: the
// terrain walk pushes the frame buffer's and overlay's page translations
// out, and each row's translation then serves this many blocks.
const int32 GROUP_BLOCKS = 8;
const int64 E_LIMIT = 1 << 30;   // rows beyond this mean the same as infinitely far

// a / b truncated toward zero; a 64-bit division is several times slower
// than a 32-bit one, and the band values mostly fit in 32 bits.
inline int64 quot(int64 a, int64 b) {
  if (a > INT32_MIN && a <= INT32_MAX && b >= INT32_MIN && b <= INT32_MAX) return (int32)a / (int32)b;
  return a / b;
}

inline int32 clampRow(int64 e) {
  return (int32)std::clamp<int64>(e, -E_LIMIT, E_LIMIT);
}


void buildGrid(voxel* v, RenderCache* rc) {
  if (!rc->grid) {
    rc->grid = new (std::nothrow) uint16[GRID_STRIDE * GRID_STRIDE]();
    if (!rc->grid) return;
  }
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
  rc->pyramid[0] = rc->grid;
  for (int32 L = 1; L < GRID_LEVELS; L++) {
    const int32 S = GRID_STRIDE >> L, S0 = S * 2;
    if (!rc->pyramid[L]) {
      rc->pyramid[L] = new (std::nothrow) uint16[S * S];
      if (!rc->pyramid[L]) return;
    }
    const uint16* fine = rc->pyramid[L - 1];
    for (int32 x = 0; x < S; x++)
      for (int32 y = 0; y < S; y++)
        rc->pyramid[L][x * S + y] = std::max(std::max(fine[2 * x * S0 + 2 * y], fine[2 * x * S0 + 2 * y + 1]),
                                             std::max(fine[(2 * x + 1) * S0 + 2 * y], fine[(2 * x + 1) * S0 + 2 * y + 1]));
  }
  if (renderVectorWalk) {
    if (!rc->colour) rc->colour = new (std::nothrow) uint32[MAP_CELLS];
    if (rc->colour)
      for (int32 i = 0; i < MAP_CELLS; i++)
        rc->colour[i] = ((uint32)v->redPlane[i] << 16) | ((uint32)v->greenPlane[i] << 8) | v->bluePlane[i];
  } else {
    delete[] rc->colour;  // never left stale
    rc->colour = nullptr;
  }
  rc->gridValid = true;
}

}  // namespace

RenderCache* renderCacheOf(GameWindow* w) {
  if (!w->renderCache) w->renderCache = new (std::nothrow) RenderCache;
  return w->renderCache;
}

void releaseRenderCache(GameWindow* w) {
  if (!w->renderCache) return;
  delete[] w->renderCache->bands;
  delete[] w->renderCache->grid;
  delete[] w->renderCache->colour;
  for (int32 L = 1; L < GRID_LEVELS; L++) delete[] w->renderCache->pyramid[L];
  delete[] w->renderCache->narrowBands;
  delete[] w->renderCache->bandM;
  delete w->renderCache;
  w->renderCache = nullptr;
}

void invalidateTerrainCache(GameWindow* w) {
  if (w->renderCache) w->renderCache->gridValid = false;
}

void normaliseCamera(int32* angle, int32* pitch, int32* roll) {
  *angle = ((*angle % ANGLE_STEPS) + ANGLE_STEPS) % ANGLE_STEPS;
  *pitch = std::clamp(*pitch, 0, ANGLE_STEPS - 1);
  *roll = std::clamp(*roll, 721, 2159);
}

bool prepareRaceFrame(GameWindow* w, RenderCache* rc) {
  voxel* v = w->world;
  const int32 W = w->fbRight - w->fbLeft + 1, H = w->fbBottom - w->fbTop + 1;
  const int32 viewDistance = w->viewDistance;
  if (W < 1 || W > 2048 || H < 1 || viewDistance < 1 || !w->overlay) return false;

  // Number of bands: walk the distance sequence once.
  const int32 fogStart = w->fogStart;
  int32 lod[4] = {w->lodBand[0], w->lodBand[1], w->lodBand[2], w->lodBand[3]};
  int32 count = 0;
  for (int32 g = 1; g <= viewDistance;) {
    count++;
    int32 step = 1;
    for (int32 k = 0; k < 4; k++) step += g > lod[k];
    g += step;
  }
  if (count > rc->capacity) {
    RenderBand* grown = new (std::nothrow) RenderBand[count];
    if (!grown) return false;
    delete[] rc->bands;
    rc->bands = grown;
    rc->capacity = count;
  }
  if (!rc->gridValid) {
    buildGrid(v, rc);
    if (!rc->gridValid) return false;
  }

  int32 angle = v->camAngle, pitch = v->camPitch, roll = v->camRoll;
  normaliseCamera(&angle, &pitch, &roll);
  rc->camAngle = angle;
  rc->camPitch = pitch;
  rc->camRoll = roll;
  rc->W = W;
  rc->H = H;
  rc->M = w->columnScale;
  rc->step = w->columnStep >= 1 ? w->columnStep : 1;
  rc->phase = ((w->interlacePhase % rc->step) + rc->step) % rc->step;
  rc->sinRoll = w->sinTable[roll];
  rc->carView = w->carView;
  rc->fogColour = w->fogColour;
  rc->base = w->fbBits + (intptr_t)w->fbBytesPerRow * w->fbBottom + 4 * (intptr_t)w->fbLeft;
  rc->bytesPerRow = w->fbBytesPerRow;

  const int64 sinRollMinus = w->sinTable[roll - 720];
  const int64 tanPitch = w->tanTable[pitch];
  const int64 cornerX = w->cornerTable[(angle + 1800) % ANGLE_STEPS];
  const int64 cornerY = w->cornerTable[(angle + 1080) % ANGLE_STEPS];
  const int64 sinX = w->sinTable[(angle + 720) % ANGLE_STEPS];
  const int64 sinY = w->sinTable[angle];
  const int64 camX = v->camX, camY = v->camY, camZ = v->camZ;
  const uint32 fogC[3] = {w->fogColour & 0xFF, (w->fogColour >> 8) & 0xFF, (w->fogColour >> 16) & 0xFF};

  int32 g = 1, last = 0;
  bool fit = true;
  for (int32 b = 0; b < count; b++) {
    RenderBand& bd = rc->bands[b];
    const int64 gg = g;
    int32 F = 0;
    bd.fog = g > fogStart;
    if (bd.fog) F = (int32)quot((gg - fogStart) * 256, (int64)viewDistance - fogStart);
    const int64 Q = quot(65536, 2 * gg);
    bd.B = clampRow(quot((256 * gg - camZ) * H, 2 * gg) >> 8);
    bd.m = quot(131072 * gg, sinRollMinus);
    bd.P = (bd.m * tanPitch) >> 14;
    bd.X0 = 256 * camX + ((bd.m * cornerX) >> 1);
    bd.Y0 = 256 * camY + ((bd.m * cornerY) >> 1);
    bd.DX = quot(bd.m * sinX, W);
    bd.DY = quot(bd.m * sinY, W);
    bd.HQ = (int64)H * Q;
    bd.g = g;
    bd.fogKeep = bd.fog ? 256 - F : 256;
    for (int32 k = 0; k < 3; k++) bd.fogAdd[k] = bd.fog ? fogC[k] * (uint32)F : 0;
    bd.kmax = rc->carView ? (uint32)std::min(255, (g + 7) / 8) : 0;
    bd.filter = w->bilinear && g < (W >> 1);
    {
      // The largest lift any sample of this band can get, roll included.
      int64 roll = ((((int64)(W / 2 + 1) * (bd.m < 0 ? -bd.m : bd.m) * rc->M) >> 16) *
                    (rc->sinRoll < 0 ? -rc->sinRoll : rc->sinRoll)) >> 13;
      int64 reach = ((16383 + (bd.P < 0 ? -bd.P : bd.P) + roll + 2) * bd.HQ) >> 19;
      int64 B = bd.B < 0 ? -(int64)bd.B : bd.B;
      if (B + reach >= ((int64)1 << 29)) fit = false;
    }
    last = g;
    int32 step = 1;
    for (int32 k = 0; k < 4; k++) step += g > lod[k];
    g += step;
  }
  // From the farthest band back: the highest row the map's highest point
  // can reach at this band or beyond (the roll term at its largest).
  {
    int32 beyond = INT32_MIN;
    for (int32 b = count - 1; b >= 0; b--) {
      RenderBand& bd = rc->bands[b];
      int64 roll = ((((int64)(W / 2 + 1) * (bd.m < 0 ? -bd.m : bd.m) * rc->M) >> 16) *
                    (rc->sinRoll < 0 ? -rc->sinRoll : rc->sinRoll)) >> 13;
      int32 here = clampRow(bd.B + (((rc->mapMax + bd.P + roll + 1) * bd.HQ) >> 19));
      beyond = std::max(beyond, here);
      bd.reach = std::min(beyond, H);
    }
  }
  // The narrow bands, when every value of the frame fits in 32 bits.
  bool narrow = fit && H < 32768 && W <= 2048;
  if (narrow && count > rc->narrowCapacity) {
    NarrowBand* grown = new (std::nothrow) NarrowBand[count];
    int32* grownM = new (std::nothrow) int32[count];
    if (grown && grownM) {
      delete[] rc->narrowBands;
      delete[] rc->bandM;
      rc->narrowBands = grown;
      rc->bandM = grownM;
      rc->narrowCapacity = count;
    } else {
      delete[] grown;
      delete[] grownM;
      narrow = false;
    }
  }
  const int64 LIMIT = (int64)1 << 30;
  for (int32 b = 0; narrow && b < count; b++) {
    const RenderBand& bd = rc->bands[b];
    int64 roll = ((((int64)(W / 2 + 1) * (bd.m < 0 ? -bd.m : bd.m) * rc->M) >> 16) *
                  (rc->sinRoll < 0 ? -rc->sinRoll : rc->sinRoll)) >> 13;
    auto span = [&](int64 start, int64 d) {
      return (start < 0 ? -start : start) + (d < 0 ? -d : d) * W < LIMIT;
    };
    if (!span(bd.X0, bd.DX) || !span(bd.Y0, bd.DY) || bd.m < 0 || bd.m >= LIMIT ||
        (bd.P < 0 ? -bd.P : bd.P) + roll >= LIMIT || bd.HQ >= LIMIT) {
      narrow = false;
      break;
    }
    NarrowBand& nb = rc->narrowBands[b];
    nb.X0 = (int32)bd.X0;
    nb.Y0 = (int32)bd.Y0;
    nb.DX = (int32)bd.DX;
    nb.DY = (int32)bd.DY;
    nb.B = bd.B;
    nb.HQ = (int32)bd.HQ;
    nb.P = (int32)bd.P;
    nb.reach = bd.reach;
    rc->bandM[b] = (int32)bd.m;
  }
  rc->narrow = narrow;
  rc->filterEnd = 0;
  while (rc->filterEnd < count && rc->bands[rc->filterEnd].filter) rc->filterEnd++;
  rc->slopeX0 = (double)cornerX / 2;
  rc->slopeY0 = (double)cornerY / 2;
  rc->slopeDX = (double)sinX / W;
  rc->slopeDY = (double)sinY / W;
  rc->rayX = (double)(256 * camX);
  rc->rayY = (double)(256 * camY);
  rc->count = count;
  rc->rowsFit = fit;
  w->lastDistance = last;
  w->stopDistance = g;
  return true;
}

namespace {

// Per thread: the block's output pixels, row by row (BLOCK_COLUMNS words per
// row; grown once to the window's height, never per frame).
struct BlockScratch {
  uint32* out = nullptr;
  int32 rows = 0;
  int32* runRow = nullptr;  // per run of bands, as runRows
  int32 runs = 0;
  ~BlockScratch() {
    delete[] out;
    delete[] runRow;
  }
  bool reserve(int32 H, int32 bands) {
    const int32 need = bands / RUN_BANDS + 1;
    if (runs < need) {
      delete[] runRow;
      runRow = new (std::nothrow) int32[need];
      runs = runRow ? need : 0;
      if (!runRow) return false;
    }
    if (rows >= H) return true;
    delete[] out;
    out = new (std::nothrow) uint32[(size_t)GROUP_BLOCKS * BLOCK_COLUMNS * (H + FILL_SPARE)];
    rows = out ? H : 0;
    return rows != 0;
  }
};
thread_local BlockScratch scratch;

// The top row of a sample; without clamping when every row fits.
template <bool Fit>
inline int32 rowOf(int64 B, int64 heightAndLift, int64 HQ) {
  if (Fit) return (int32)(B + ((heightAndLift * HQ) >> 19));
  return clampRow(B + ((heightAndLift * HQ) >> 19));
}

// Colour of a sample whose top row shows, fog included.
inline uint32 filteredColour(const voxel* v, int32 cell, uint32 w00, uint32 w10, uint32 w01, uint32 w11) {
  const uint8* red = v->redPlane;
  const uint8* green = v->greenPlane;
  const uint8* blue = v->bluePlane;
  const int32 c00 = cell, c10 = cell + MAP_SIZE, c01 = cell + 1, c11 = cell + MAP_SIZE + 1;
  const uint32 cb = (w00 * blue[c00] + w10 * blue[c10] + w01 * blue[c01] + w11 * blue[c11]) >> 16;
  const uint32 cg = (w00 * green[c00] + w10 * green[c10] + w01 * green[c01] + w11 * green[c11]) >> 16;
  const uint32 cr = (w00 * red[c00] + w10 * red[c10] + w01 * red[c01] + w11 * red[c11]) >> 16;
  return (cr << 16) | (cg << 8) | cb;
}

inline uint32 fogged(uint32 rgb, const RenderBand& bd) {
  const uint32 cb = ((rgb & 0xFF) * (uint32)bd.fogKeep + bd.fogAdd[0]) >> 8;
  const uint32 cg = (((rgb >> 8) & 0xFF) * (uint32)bd.fogKeep + bd.fogAdd[1]) >> 8;
  const uint32 cr = (((rgb >> 16) & 0xFF) * (uint32)bd.fogKeep + bd.fogAdd[2]) >> 8;
  return (cr << 16) | (cg << 8) | cb;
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

// One column through every band: the ray's state stays in registers, and
// the walk ends once nothing farther can rise above it.
template <bool Fit, bool Rolled>
int32 terrainColumn(GameWindow* w, RenderCache* rc, int32 col, int32 bFirst, int32 bEnd, uint32* o) {
  voxel* v = w->world;
  const int32 H = rc->H;
  const uint16* hm = v->heightMap;
  const uint16* grid = rc->grid;
  const int64 cc = col;
  const int64 rollBase = (int64)(col - (rc->W >> 1)) * rc->M;
  const int64 sinRoll = rc->sinRoll;
  const RenderBand* bands = rc->bands;
  int32 t = 0;
  for (int32 b = bFirst; b < bEnd; b++) {
    const RenderBand& bd = bands[b];
    if (t >= bd.reach) break;  // full, or nothing farther can rise above it
    const int64 X = bd.X0 + cc * bd.DX, Y = bd.Y0 + cc * bd.DY;
    const int64 xi = X >> 16, yi = Y >> 16;
    if ((uint64)xi >= (uint64)MAP_SIZE || (uint64)yi >= (uint64)MAP_SIZE) continue;
    int64 lift = bd.P;
    if (Rolled) lift += (((rollBase * bd.m) >> 16) * sinRoll) >> 13;
    const int64 B = bd.B, HQ = bd.HQ;
    if (rowOf<Fit>(B, grid[(xi >> GRID_SHIFT) * GRID_STRIDE + (yi >> GRID_SHIFT)] + lift, HQ) <= t) continue;
    const int32 cell = (int32)xi * MAP_SIZE + (int32)yi;
    uint32 rgb;
    int32 E;
    if (bd.filter && xi <= MAP_SIZE - 2 && yi <= MAP_SIZE - 2) {
      const uint32 fx = (uint32)X & 0xFFFF, fy = (uint32)Y & 0xFFFF;
      const uint32 vv = (fx * fy) >> 16;
      const uint32 w00 = 65536 - fx - fy + vv, w10 = fx - vv, w01 = fy - vv, w11 = vv;
      const uint32 height = (w00 * (hm[cell] & 0x3FFFu) + w10 * (hm[cell + MAP_SIZE] & 0x3FFFu) +
                             w01 * (hm[cell + 1] & 0x3FFFu) + w11 * (hm[cell + MAP_SIZE + 1] & 0x3FFFu)) >> 16;
      E = rowOf<Fit>(B, (int64)height + lift, HQ);
      if (E <= t) continue;
      rgb = filteredColour(v, cell, w00, w10, w01, w11);
    } else {
      E = rowOf<Fit>(B, (int64)(hm[cell] & 0x3FFF) + lift, HQ);
      if (E <= t) continue;
      rgb = ((uint32)v->redPlane[cell] << 16) | ((uint32)v->greenPlane[cell] << 8) | v->bluePlane[cell];
    }
    if (bd.fog) rgb = fogged(rgb, bd);
    fillRows(o, t, std::min(E, H), rgb | bd.kmax << 24);
    t = E;
  }
  return t;
}

// Highest terrain (filter neighbours included) in the cells [x0, x1] x [y0, y1].
inline int32 highestIn(const RenderCache* rc, int32 x0, int32 x1, int32 y0, int32 y1) {
  // The level whose blocks are large enough that two of them cover the box.
  const uint32 span = (uint32)std::max(x1 - x0, y1 - y0) >> GRID_SHIFT;
  const int32 L = span ? 32 - __builtin_clz(span) : 0;
  const int32 shift = GRID_SHIFT + L, S = GRID_STRIDE >> L;
  const uint16* level = rc->pyramid[L];
  const int32 bx0 = (x0 >> shift) * S, bx1 = (x1 >> shift) * S, by0 = y0 >> shift, by1 = y1 >> shift;
  return std::max(std::max(level[bx0 + by0], level[bx0 + by1]), std::max(level[bx1 + by0], level[bx1 + by1]));
}

// For each run of RUN_BANDS bands, the highest row that any sample of the
// run in the columns c0 .. c1 can reach: a column whose top is there or
// above skips the whole run.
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

// The same walk over the narrow bands (32-bit ray, no clamping), skipping
// every run of bands that cannot reach above the column's top.
template <bool Rolled>
int32 narrowColumn(GameWindow* w, RenderCache* rc, int32 col, int32 bFirst, int32 bEnd, const int32* runRow,
                   uint32* o) {
  voxel* v = w->world;
  const int32 H = rc->H;
  const uint16* hm = v->heightMap;
  const uint16* grid = rc->grid;
  const int64 rollBase = (int64)(col - (rc->W >> 1)) * rc->M;
  const int64 sinRoll = rc->sinRoll;
  const NarrowBand* bands = rc->narrowBands;
  const int32* bandM = rc->bandM;
  const int32 filterEnd = rc->filterEnd;
  const uint32 LIMIT = (uint32)MAP_SIZE << 16;
  int32 t = 0;
  // Filter: the band is one of the filtered ones (those before filterEnd).
  auto sample = [&]<bool Filter>(int32 b) __attribute__((always_inline)) {
    const NarrowBand& bd = bands[b];
    const int32 X = bd.X0 + col * bd.DX, Y = bd.Y0 + col * bd.DY;
    if ((uint32)X >= LIMIT || (uint32)Y >= LIMIT) return;
    int32 lift = bd.P;
    if (Rolled) lift += (int32)((((rollBase * bandM[b]) >> 16) * sinRoll) >> 13);
    const int32 B = bd.B;
    const int64 HQ = bd.HQ;
    const uint32 gi = ((uint32)X >> (16 + GRID_SHIFT) << 8) | ((uint32)Y >> (16 + GRID_SHIFT));
    if (B + (int32)(((int64)(grid[gi] + lift) * HQ) >> 19) <= t) return;
    const int32 xi = X >> 16, yi = Y >> 16;
    const int32 cell = xi * MAP_SIZE + yi;
    uint32 rgb;
    int32 E;
    if (Filter && xi <= MAP_SIZE - 2 && yi <= MAP_SIZE - 2) {
      const uint32 fx = (uint32)X & 0xFFFF, fy = (uint32)Y & 0xFFFF;
      const uint32 vv = (fx * fy) >> 16;
      const uint32 w00 = 65536 - fx - fy + vv, w10 = fx - vv, w01 = fy - vv, w11 = vv;
      const uint32 height = (w00 * (hm[cell] & 0x3FFFu) + w10 * (hm[cell + MAP_SIZE] & 0x3FFFu) +
                             w01 * (hm[cell + 1] & 0x3FFFu) + w11 * (hm[cell + MAP_SIZE + 1] & 0x3FFFu)) >> 16;
      E = B + (int32)(((int64)((int32)height + lift) * HQ) >> 19);
      if (E <= t) return;
      rgb = filteredColour(v, cell, w00, w10, w01, w11);
    } else {
      E = B + (int32)(((int64)((int32)(hm[cell] & 0x3FFF) + lift) * HQ) >> 19);
      if (E <= t) return;
      rgb = ((uint32)v->redPlane[cell] << 16) | ((uint32)v->greenPlane[cell] << 8) | v->bluePlane[cell];
    }
    const RenderBand& cold = rc->bands[b];
    if (cold.fog) rgb = fogged(rgb, cold);
    fillRows(o, t, std::min(E, H), rgb | cold.kmax << 24);
    t = E;
  };
  // Runs of bands: once the column's top is at the reach of a run's first
  // band, nothing farther shows (the samples within a run need no such test:
  // a column's top only matters up to H).
  for (int32 b = bFirst; b < bEnd;) {
    const int32 runEnd = std::min(bEnd, (b | (RUN_BANDS - 1)) + 1);
    if (t >= bands[b].reach) break;
    if (runRow[b / RUN_BANDS] > t) {
      if (runEnd - b == RUN_BANDS && runEnd <= filterEnd) {
#pragma GCC unroll 8
        for (int32 k = 0; k < RUN_BANDS; k++) sample.template operator()<true>(b + k);
      } else if (runEnd - b == RUN_BANDS && b >= filterEnd) {
#pragma GCC unroll 8
        for (int32 k = 0; k < RUN_BANDS; k++) sample.template operator()<false>(b + k);
      } else {
        for (int32 k = b; k < runEnd; k++) {
          if (k < filterEnd) sample.template operator()<true>(k);
          else sample.template operator()<false>(k);
        }
      }
    }
    b = runEnd;
  }
  return t;
}

// The bands [*first, *end) whose samples in column c can lie on the map.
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

#ifdef RAVOLT_VECTOR_WALK
// The walk of a whole block at once, band by band, eight columns to a
// vector register (AVX2). Every lane does the scalar walk's arithmetic in
// the same widths, so the picture is the same.
#define VECTOR_FN __attribute__((target("avx2")))

// Low 32 bits of (a * b) >> 19 per lane, the product in 64 bits.
VECTOR_FN inline __m256i rowTerm(__m256i a, __m256i b) {
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epi32(a, b), 19);
  const __m256i odd = _mm256_slli_epi64(_mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32)), 13);
  return _mm256_blend_epi32(even, odd, 0xAA);
}

// What the first pass of a run leaves for its second, per band and column:
// the sample's top row (INT32_MIN where it cannot show), its cell and its
// filter weights.
struct RunSamples {
  alignas(32) int32 E[RUN_BANDS][BLOCK_COLUMNS];
  alignas(32) int32 cell[RUN_BANDS][BLOCK_COLUMNS];
  alignas(32) uint32 weight[RUN_BANDS][4][BLOCK_COLUMNS];
  uint32 edge[RUN_BANDS];  // columns at the map's far edges, unfiltered
};

// One band's samples in eight columns, against the tops t that the columns
// had when the run began (a column's top only rises, so a sample that
// cannot clear them cannot show).
template <bool Filter>
VECTOR_FN inline void vectorSample(const NarrowBand& bd, __m256i col, __m256i t, __m256i lift, const uint16* hm,
                                   const uint16* grid, RunSamples& rs, int32 k, int32 lane0) {
  const __m256i X = _mm256_add_epi32(_mm256_set1_epi32(bd.X0), _mm256_mullo_epi32(col, _mm256_set1_epi32(bd.DX)));
  const __m256i Y = _mm256_add_epi32(_mm256_set1_epi32(bd.Y0), _mm256_mullo_epi32(col, _mm256_set1_epi32(bd.DY)));
  const __m256i limit = _mm256_set1_epi32(MAP_SIZE << 16), minus1 = _mm256_set1_epi32(-1);
  const __m256i onMap = _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(X, minus1), _mm256_cmpgt_epi32(limit, X)),
                                         _mm256_and_si256(_mm256_cmpgt_epi32(Y, minus1), _mm256_cmpgt_epi32(limit, Y)));
  const __m256i B = _mm256_set1_epi32(bd.B), HQ = _mm256_set1_epi32(bd.HQ);
  const __m256i low16 = _mm256_set1_epi32(0xFFFF), low14 = _mm256_set1_epi32(0x3FFF);
  // The block's highest terrain first: most samples end there.
  const __m256i gi = _mm256_and_si256(
      _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(X, 16 + GRID_SHIFT), 8), _mm256_srli_epi32(Y, 16 + GRID_SHIFT)),
      onMap);
  const __m256i highest = _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(grid), gi, 2), low16);
  const __m256i reach = _mm256_add_epi32(B, rowTerm(_mm256_add_epi32(highest, lift), HQ));
  const __m256i pass = _mm256_and_si256(onMap, _mm256_cmpgt_epi32(reach, t));
  // In about two calls in five no lane clears the bound: no heights to load.
  // The second pass reads nothing but the top rows of lanes that cannot show.
  if (_mm256_testz_si256(pass, pass)) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(&rs.E[k][lane0]), _mm256_set1_epi32(INT32_MIN));
    return;
  }
  const __m256i xi = _mm256_srli_epi32(X, 16), yi = _mm256_srli_epi32(Y, 16);
  const __m256i cell = _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(xi, _mm256_set1_epi32(MAP_SIZE)), yi), pass);
  // Two neighbouring cells (y, y + 1) come in one 32-bit load; the lanes
  // that cannot show load nothing.
  const __m256i zero = _mm256_setzero_si256();
  const __m256i row0 = _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(hm), cell, pass, 2);
  __m256i height;
  if (Filter) {
    const __m256i last = _mm256_set1_epi32(MAP_SIZE - 2);
    const __m256i atEdge = _mm256_or_si256(_mm256_cmpgt_epi32(xi, last), _mm256_cmpgt_epi32(yi, last));
    // A sample at the map's far edges is unfiltered: all its weight on its cell.
    const __m256i fx = _mm256_andnot_si256(atEdge, _mm256_and_si256(X, low16));
    const __m256i fy = _mm256_andnot_si256(atEdge, _mm256_and_si256(Y, low16));
    const __m256i vv = _mm256_srli_epi32(_mm256_mullo_epi32(fx, fy), 16);
    const __m256i w00 = _mm256_add_epi32(_mm256_sub_epi32(_mm256_sub_epi32(_mm256_set1_epi32(65536), fx), fy), vv);
    const __m256i w10 = _mm256_sub_epi32(fx, vv), w01 = _mm256_sub_epi32(fy, vv), w11 = vv;
    const __m256i next = _mm256_add_epi32(cell, _mm256_andnot_si256(atEdge, _mm256_set1_epi32(MAP_SIZE)));
    const __m256i row1 = _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(hm), next, pass, 2);
    const __m256i sum = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(w00, _mm256_and_si256(row0, low14)),
                         _mm256_mullo_epi32(w01, _mm256_and_si256(_mm256_srli_epi32(row0, 16), low14))),
        _mm256_add_epi32(_mm256_mullo_epi32(w10, _mm256_and_si256(row1, low14)),
                         _mm256_mullo_epi32(w11, _mm256_and_si256(_mm256_srli_epi32(row1, 16), low14))));
    height = _mm256_srli_epi32(sum, 16);
    _mm256_store_si256(reinterpret_cast<__m256i*>(&rs.weight[k][0][lane0]), w00);
    _mm256_store_si256(reinterpret_cast<__m256i*>(&rs.weight[k][1][lane0]), w10);
    _mm256_store_si256(reinterpret_cast<__m256i*>(&rs.weight[k][2][lane0]), w01);
    _mm256_store_si256(reinterpret_cast<__m256i*>(&rs.weight[k][3][lane0]), w11);
    rs.edge[k] |= (uint32)_mm256_movemask_ps(_mm256_castsi256_ps(atEdge)) << lane0;
  } else {
    height = _mm256_and_si256(row0, low14);
  }
  const __m256i top = _mm256_add_epi32(B, rowTerm(_mm256_add_epi32(height, lift), HQ));
  _mm256_store_si256(reinterpret_cast<__m256i*>(&rs.E[k][lane0]),
                     _mm256_blendv_epi8(_mm256_set1_epi32(INT32_MIN), top, pass));
  _mm256_store_si256(reinterpret_cast<__m256i*>(&rs.cell[k][lane0]), cell);
}

// The colours of one band's shown samples in eight columns, from the first
// pass's cells and weights, fog included, with the band's overlay depth
// limit in the top byte: the same arithmetic as filteredColour and fogged.
template <bool Filter>
VECTOR_FN inline __m256i shadeLanes(const RunSamples& rs, int32 k, int32 lane0, __m256i show, const uint32* colour,
                                    const RenderBand& bd) {
  const __m256i low8 = _mm256_set1_epi32(0xFF);
  const __m256i cell = _mm256_load_si256(reinterpret_cast<const __m256i*>(&rs.cell[k][lane0]));
  const __m256i zero = _mm256_setzero_si256();
  __m256i rgb = _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(colour), cell, show, 4);
  if (Filter) {
    // Lanes at the map's far edges have all their weight on their cell and
    // load no neighbours (the cell at y + 1 may lie past the map).
    const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i edge = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32((int)(rs.edge[k] >> lane0)), bits), bits);
    const __m256i need = _mm256_andnot_si256(edge, show);
    const __m256i c[4] = {
        rgb,
        _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(colour),
                                    _mm256_add_epi32(cell, _mm256_set1_epi32(MAP_SIZE)), need, 4),
        _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(colour),
                                    _mm256_add_epi32(cell, _mm256_set1_epi32(1)), need, 4),
        _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(colour),
                                    _mm256_add_epi32(cell, _mm256_set1_epi32(MAP_SIZE + 1)), need, 4)};
    __m256i wt[4];
    for (int32 q = 0; q < 4; q++) wt[q] = _mm256_load_si256(reinterpret_cast<const __m256i*>(&rs.weight[k][q][lane0]));
    rgb = zero;
    for (int32 shift = 0; shift < 24; shift += 8) {
      __m256i sum = zero;
      for (int32 q = 0; q < 4; q++)
        sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(wt[q], _mm256_and_si256(_mm256_srli_epi32(c[q], shift), low8)));
      rgb = _mm256_or_si256(rgb, _mm256_slli_epi32(_mm256_srli_epi32(sum, 16), shift));
    }
  }
  if (bd.fog) {
    const __m256i keep = _mm256_set1_epi32(bd.fogKeep);
    __m256i fogged = _mm256_setzero_si256();
    for (int32 q = 0; q < 3; q++) {
      const __m256i a = _mm256_and_si256(_mm256_srli_epi32(rgb, 8 * q), low8);
      const __m256i f = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(a, keep), _mm256_set1_epi32((int)bd.fogAdd[q])), 8);
      fogged = _mm256_or_si256(fogged, _mm256_slli_epi32(f, 8 * q));
    }
    rgb = fogged;
  }
  return _mm256_or_si256(rgb, _mm256_set1_epi32((int)(bd.kmax << 24)));
}

VECTOR_FN inline int32 lowestOf(__m256i a, __m256i b) {
  __m256i m = _mm256_min_epi32(a, b);
  __m128i h = _mm_min_epi32(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1));
  h = _mm_min_epi32(h, _mm_shuffle_epi32(h, 0x4E));
  h = _mm_min_epi32(h, _mm_shuffle_epi32(h, 0xB1));
  return _mm_cvtsi128_si32(h);
}

// Bitwise not reverses the order of 32-bit integers exactly.
VECTOR_FN inline int32 highestOf(__m256i a, __m256i b) {
  const __m256i ones = _mm256_set1_epi32(-1);
  return ~lowestOf(_mm256_xor_si256(a, ones), _mm256_xor_si256(b, ones));
}

// A block of up to 16 columns over the narrow bands. Each run of bands is
// walked twice: first every sample's row without a branch (the height loads
// of all its bands in flight together), then band by band the shown ones,
// sixteen columns at a time: their colours fetched and blended, their rows
// filled, the columns' tops raised.
template <bool Rolled>
VECTOR_FN void vectorBlock(GameWindow* w, RenderCache* rc, int32 c, int32 n, int32* top, uint32* out,
                           const int32* runRow) {
  voxel* v = w->world;
  const int32 H = rc->H, W = rc->W, step = rc->step;
  const uint16* hm = v->heightMap;
  const uint16* grid = rc->grid;
  const NarrowBand* bands = rc->narrowBands;
  const int32 filterEnd = rc->filterEnd;
  int32 bFirst = rc->count, bEnd = 0;
  for (int32 i = 0; i < n; i++) {
    int32 first, end;
    bandsOnMap(rc, c + i * step, &first, &end);
    if (first < end) {
      bFirst = std::min(bFirst, first);
      bEnd = std::max(bEnd, end);
    }
  }
  const int64 sinRoll = rc->sinRoll;
  int64 rollBase[BLOCK_COLUMNS];
  for (int32 i = 0; i < BLOCK_COLUMNS; i++) rollBase[i] = (int64)(c + i * step - (W >> 1)) * rc->M;
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i colA = _mm256_add_epi32(_mm256_set1_epi32(c), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(step)));
  const __m256i colB = _mm256_add_epi32(colA, _mm256_set1_epi32(8 * step));
  // Lanes past the block's last column start finished.
  const __m256i nv = _mm256_set1_epi32(n);
  __m256i tA = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_add_epi32(lanes, _mm256_set1_epi32(1)), nv),
                                _mm256_set1_epi32(INT32_MAX));
  __m256i tB = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_add_epi32(lanes, _mm256_set1_epi32(9)), nv),
                                _mm256_set1_epi32(INT32_MAX));
  static thread_local RunSamples rs;
  const uint32* colour = rc->colour;
  for (int32 b = bFirst; b < bEnd;) {
    const int32 runEnd = std::min(bEnd, (b | (RUN_BANDS - 1)) + 1);
    const int32 lowest = lowestOf(tA, tB);
    if (lowest >= bands[b].reach) break;
    if (runRow[b / RUN_BANDS] <= lowest) {
      b = runEnd;
      continue;
    }
    const int32 count = runEnd - b;
    const bool doA = runRow[b / RUN_BANDS] > lowestOf(tA, tA);
    const bool doB = n > 8 && runRow[b / RUN_BANDS] > lowestOf(tB, tB);
    for (int32 k = 0; k < count; k++) {
      const NarrowBand& bd = bands[b + k];
      __m256i liftA = _mm256_set1_epi32(bd.P), liftB = liftA;
      if (Rolled) {
        // The roll term in 64 bits, as the one-column walk has it.
        alignas(32) int32 lifts[BLOCK_COLUMNS];
        const int64 m = rc->bandM[b + k];
        for (int32 i = 0; i < BLOCK_COLUMNS; i++) lifts[i] = bd.P + (int32)((((rollBase[i] * m) >> 16) * sinRoll) >> 13);
        liftA = _mm256_load_si256(reinterpret_cast<const __m256i*>(lifts));
        liftB = _mm256_load_si256(reinterpret_cast<const __m256i*>(lifts + 8));
      }
      rs.edge[k] = 0;
      if (b + k < filterEnd) {
        if (doA) vectorSample<true>(bd, colA, tA, liftA, hm, grid, rs, k, 0);
        if (doB) vectorSample<true>(bd, colB, tB, liftB, hm, grid, rs, k, 8);
      } else {
        if (doA) vectorSample<false>(bd, colA, tA, liftA, hm, grid, rs, k, 0);
        if (doB) vectorSample<false>(bd, colB, tB, liftB, hm, grid, rs, k, 8);
      }
      // A half whose columns all stand above the run shows nothing.
      if (!doA) _mm256_store_si256(reinterpret_cast<__m256i*>(&rs.E[k][0]), _mm256_set1_epi32(INT32_MIN));
      if (!doB) _mm256_store_si256(reinterpret_cast<__m256i*>(&rs.E[k][8]), _mm256_set1_epi32(INT32_MIN));
    }
    for (int32 k = 0; k < count; k++) {
      const __m256i eA = _mm256_load_si256(reinterpret_cast<const __m256i*>(&rs.E[k][0]));
      const __m256i eB = _mm256_load_si256(reinterpret_cast<const __m256i*>(&rs.E[k][8]));
      const __m256i showA = _mm256_cmpgt_epi32(eA, tA), showB = _mm256_cmpgt_epi32(eB, tB);
      uint32 mask = (uint32)_mm256_movemask_ps(_mm256_castsi256_ps(showA));
      if (n > 8) mask |= (uint32)_mm256_movemask_ps(_mm256_castsi256_ps(showB)) << 8;
      if (!mask) continue;
      const int32 band = b + k;
      const RenderBand& cold = rc->bands[band];
      // A half with nothing to show keeps a word that no row stores.
      __m256i wordA = _mm256_setzero_si256(), wordB = wordA;
      if (band < filterEnd) {
        if (mask & 0xFF) wordA = shadeLanes<true>(rs, k, 0, showA, colour, cold);
        if (mask >> 8) wordB = shadeLanes<true>(rs, k, 8, showB, colour, cold);
      } else {
        if (mask & 0xFF) wordA = shadeLanes<false>(rs, k, 0, showA, colour, cold);
        if (mask >> 8) wordB = shadeLanes<false>(rs, k, 8, showB, colour, cold);
      }
      // Rows from the old top up to the new one (at most H) in the shown
      // lanes, a whole row of the block at a time.
      const __m256i none = _mm256_set1_epi32(INT32_MAX), rows = _mm256_set1_epi32(H);
      const __m256i fromA = _mm256_blendv_epi8(none, tA, showA), fromB = _mm256_blendv_epi8(none, tB, showB);
      const __m256i toA = _mm256_min_epi32(eA, rows), toB = _mm256_min_epi32(eB, rows);
      const int32 lo = lowestOf(fromA, fromB);
      const int32 hi = highestOf(_mm256_blendv_epi8(_mm256_setzero_si256(), toA, showA),
                                 _mm256_blendv_epi8(_mm256_setzero_si256(), toB, showB));
      for (int32 j = lo; j < hi; j++) {
        const __m256i row = _mm256_set1_epi32(j);
        uint32* o = out + (size_t)j * BLOCK_COLUMNS;
        _mm256_maskstore_epi32(reinterpret_cast<int*>(o),
                               _mm256_andnot_si256(_mm256_cmpgt_epi32(fromA, row), _mm256_cmpgt_epi32(toA, row)), wordA);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(o + 8),
                               _mm256_andnot_si256(_mm256_cmpgt_epi32(fromB, row), _mm256_cmpgt_epi32(toB, row)), wordB);
      }
      tA = _mm256_max_epi32(tA, eA);
      tB = _mm256_max_epi32(tB, eB);
    }
    b = runEnd;
  }
  alignas(32) int32 tops[16];
  _mm256_store_si256(reinterpret_cast<__m256i*>(tops), tA);
  _mm256_store_si256(reinterpret_cast<__m256i*>(tops + 8), tB);
  for (int32 i = 0; i < n; i++) top[i] = tops[i];
}
#undef VECTOR_FN
#endif

template <bool Fit, bool Rolled>
void terrainColumns(GameWindow* w, RenderCache* rc, int32 c, int32 n, int32* top, uint32* out, int32* runRow) {
  const int32 step = rc->step;
  if (rc->narrow) runRows(rc, c, c + (n - 1) * step, runRow);
#ifdef RAVOLT_VECTOR_WALK
  if (rc->narrow && rc->colour && renderVectorWalk) {
    vectorBlock<Rolled>(w, rc, c, n, top, out, runRow);
    return;
  }
#endif
  for (int32 i = 0; i < n; i++) {
    const int32 col = c + i * step;
    if (rc->narrow) {
      int32 first, end;
      bandsOnMap(rc, col, &first, &end);
      top[i] = narrowColumn<Rolled>(w, rc, col, first, end, runRow, out + i);
    } else {
      top[i] = terrainColumn<Fit, Rolled>(w, rc, col, 0, rc->count, out + i);
    }
  }
}

// Everything above the terrain in one block's output columns; with the
// car view on, every overlay word that is not transparent shows there.
void skyBlock(GameWindow* w, RenderCache* rc, int32 c, int32 n, const int32* top, uint32* out) {
  const int32 H = rc->H, step = rc->step;
  const uint32 depth = rc->carView ? 0xFF000000u : 0;
  for (int32 i = 0; i < n; i++) {
    const int32 t = std::max(top[i], 0);
    if (t >= H) continue;
    uint32* o = out + i;
    if (!rc->panorama) {
      const uint32 fog = (rc->fogColour & 0x00FFFFFFu) | depth;
      for (int32 j = t; j < H; j++) o[j * BLOCK_COLUMNS] = fog;
      continue;
    }
    // Below the horizon the panorama's bottom row continues; a horizon far
    // below the window keeps showing the panorama's top row.
    const uint32* sky = w->world->skyImage + (size_t)((rc->skyU0 + c + i * step) % SKY_W) * SKY_H;
    const int32 h = rc->skyHorizon;
    const int32 below = std::min(H, std::max(t, h));        // rows t..below-1 show row 0
    const int32 inside = std::min(H, std::max(below, h + SKY_H));  // rows below..inside-1 show j - h
    int32 j = t;
    for (const uint32 word = (sky[0] & 0x00FFFFFFu) | depth; j < below; j++) o[j * BLOCK_COLUMNS] = word;
    for (; j < inside; j++) o[j * BLOCK_COLUMNS] = (sky[j - h] & 0x00FFFFFFu) | depth;
    for (const uint32 word = (sky[SKY_H - 1] & 0x00FFFFFFu) | depth; j < H; j++) o[j * BLOCK_COLUMNS] = word;
  }
}

// A pixel of the output: the overlay word shows when its depth byte k is
// not 0 and at most the one the terrain or sky left in the output word.
inline uint32 composite(uint32 pixel, uint32 word, uint32 overlay) {
  const uint32 k = overlay >> 24;
  const uint32 rgb = (k - 1u) < (word >> 24) ? overlay : word;
  return (pixel & 0xFF000000u) | (rgb & 0x00FFFFFFu);
}

// One row of a whole block into the frame buffer, the overlay composited
// and the fourth byte kept.
inline void copyRow(uint32* __restrict p, const uint32* __restrict src, const uint32* __restrict ov) {
#ifdef __SSE2__
  const __m128i keep = _mm_set1_epi32((int)0xFF000000u), zero = _mm_setzero_si128();
  for (int32 i = 0; i < BLOCK_COLUMNS; i += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ov + i));
    const __m128i k = _mm_srli_epi32(o, 24);  // depth bytes are 0..255: signed compares are exact
    const __m128i show = _mm_andnot_si128(_mm_cmpgt_epi32(k, _mm_srli_epi32(s, 24)), _mm_cmpgt_epi32(k, zero));
    const __m128i rgb = _mm_or_si128(_mm_and_si128(show, o), _mm_andnot_si128(show, s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i),
                     _mm_or_si128(_mm_and_si128(d, keep), _mm_andnot_si128(keep, rgb)));
  }
#else
  for (int32 i = 0; i < BLOCK_COLUMNS; i++) p[i] = composite(p[i], src[i], ov[i]);
#endif
}

}  // namespace

void renderBlocks(GameWindow* w, RenderCache* rc, int32 first, int32 end, int passes) {
  const int32 W = rc->W, H = rc->H, step = rc->step, bpr = rc->bytesPerRow;
  end = std::min(end, W);
  first = std::max(first, 0);
  int32 c = first + ((rc->phase - first) % step + step) % step;  // first drawn column >= first
  if (c >= end || !scratch.reserve(H, rc->count)) return;
  int32* const columnTop = w->world->columnTop;
  const bool whole = passes == (TERRAIN_PASS | SKY_PASS);
  const size_t blockWords = (size_t)BLOCK_COLUMNS * (H + FILL_SPARE);
  // Whole blocks waiting to be copied: the first at column `held`.
  int32 waiting = 0, held = 0;
  auto copyWaiting = [&] {
    uint8* pixelRow = rc->base + 4 * (intptr_t)held;
    const uint32* ov = w->overlay + held;
    for (int32 j = 0; j < H; j++, pixelRow -= bpr, ov += W) {
      if (j + ROWS_AHEAD < H)
        for (int32 g = 0; g < waiting; g++) {
          __builtin_prefetch(pixelRow - ROWS_AHEAD * (intptr_t)bpr + 4 * BLOCK_COLUMNS * g, 1);
          __builtin_prefetch(ov + ROWS_AHEAD * (size_t)W + BLOCK_COLUMNS * g);
        }
      for (int32 g = 0; g < waiting; g++)
        copyRow(reinterpret_cast<uint32*>(pixelRow) + BLOCK_COLUMNS * g,
                scratch.out + g * blockWords + (size_t)j * BLOCK_COLUMNS, ov + BLOCK_COLUMNS * g);
    }
    waiting = 0;
  };

  for (; c < end; c += BLOCK_COLUMNS * step) {
    const int32 n = std::min(BLOCK_COLUMNS, (end - c + step - 1) / step);
    // A whole block of adjacent columns joins the waiting ones.
    const bool joins = whole && step == 1 && n == BLOCK_COLUMNS;
    if (joins && !waiting) held = c;
    uint32* const out = scratch.out + (joins ? waiting : 0) * blockWords;
    if (!joins && waiting) copyWaiting();
    int32 top[BLOCK_COLUMNS];
    if (passes & TERRAIN_PASS) {
      for (int32 i = 0; i < n; i++) top[i] = 0;
      if (rc->rowsFit) {
        if (rc->sinRoll) terrainColumns<true, true>(w, rc, c, n, top, out, scratch.runRow);
        else terrainColumns<true, false>(w, rc, c, n, top, out, scratch.runRow);
      } else {
        if (rc->sinRoll) terrainColumns<false, true>(w, rc, c, n, top, out, scratch.runRow);
        else terrainColumns<false, false>(w, rc, c, n, top, out, scratch.runRow);
      }
      for (int32 i = 0; i < n; i++) columnTop[c + i * step] = top[i];
    } else {
      for (int32 i = 0; i < n; i++) top[i] = columnTop[c + i * step];
    }
    if (passes & SKY_PASS) skyBlock(w, rc, c, n, top, out);
    if (joins) {
      if (++waiting == GROUP_BLOCKS) copyWaiting();
      continue;
    }

    // Back into the frame buffer row by row, the overlay composited; the
    // fourth byte is kept.
    int32 lo[BLOCK_COLUMNS], hi[BLOCK_COLUMNS];
    int32 rowFirst = H, rowEnd = 0;
    for (int32 i = 0; i < n; i++) {
      const int32 t = std::clamp(top[i], 0, H);
      lo[i] = (passes & TERRAIN_PASS) ? 0 : t;
      hi[i] = (passes & SKY_PASS) ? H : t;
      rowFirst = std::min(rowFirst, lo[i]);
      rowEnd = std::max(rowEnd, hi[i]);
    }
    uint8* pixelRow = rc->base + 4 * (intptr_t)c - (intptr_t)bpr * rowFirst;
    const uint32* src = out + (size_t)rowFirst * BLOCK_COLUMNS;
    const uint32* ov = w->overlay + (size_t)rowFirst * W + c;
    for (int32 j = rowFirst; j < rowEnd; j++, pixelRow -= bpr, src += BLOCK_COLUMNS, ov += W) {
      uint32* p = reinterpret_cast<uint32*>(pixelRow);
      for (int32 i = 0; i < n; i++) {
        if (!whole && (j < lo[i] || j >= hi[i])) continue;
        p[i * step] = composite(p[i * step], src[i], ov[i * step]);
      }
    }
  }
  if (waiting) copyWaiting();
}

void drawTerrain(GameWindow* w) {
  RenderCache* rc = renderCacheOf(w);
  for (int32 i = 0; i < 2048; i++) w->world->columnTop[i] = 0;
  if (!rc || !prepareRaceFrame(w, rc)) return;
  renderBlocks(w, rc, 0, rc->W, TERRAIN_PASS);
}
