// The voxel terrain renderer. Per frame, every distance band's values are
// computed once. Columns are independent, so the picture is the same when
// each column walks all the bands on its own: its ray stays in registers and
// its pixels go to a local column buffer (a block of 16 columns at a time,
// copied to the frame buffer row by row). Work that cannot change the
// picture is skipped: a column ends once it is full or nothing farther can
// rise above it, and a sample is dropped when its 8 x 8 map block cannot
// reach above the column's top.
#include "terrain/renderer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "terrain/render_state.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

namespace {

const int32 BLOCK_COLUMNS = 16;  // one cache line of frame buffer per row
const int64 E_LIMIT = 1 << 30;   // rows beyond this mean the same as infinitely far

inline int32 clampRow(int64 e) {
  return (int32)std::clamp<int64>(e, -E_LIMIT, E_LIMIT);
}


void buildGrid(voxel* v, RenderCache* rc) {
  if (!rc->grid) {
    rc->grid = new (std::nothrow) uint16[GRID_SIZE * GRID_SIZE];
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
      rc->grid[bx * GRID_SIZE + by] = best[by];
      mapMax = std::max<int32>(mapMax, best[by]);
    }
  }
  rc->mapMax = mapMax;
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
    if (bd.fog) F = (int32)(((gg - fogStart) * 256) / ((int64)viewDistance - fogStart));
    const int64 Q = 65536 / (2 * gg);
    bd.B = clampRow((((256 * gg - camZ) * H) / (2 * gg)) >> 8);
    bd.m = (131072 * gg) / sinRollMinus;
    bd.P = (bd.m * tanPitch) >> 14;
    bd.X0 = 256 * camX + ((bd.m * cornerX) >> 1);
    bd.Y0 = 256 * camY + ((bd.m * cornerY) >> 1);
    bd.DX = (bd.m * sinX) / W;
    bd.DY = (bd.m * sinY) / W;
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
  rc->count = count;
  rc->rowsFit = fit;
  w->lastDistance = last;
  w->stopDistance = g;
  return true;
}

namespace {

// Per thread: the block's overlay words and output pixels, column by column
// (grown once to the window's height, never per frame).
struct BlockScratch {
  uint32* overlay = nullptr;
  uint32* out = nullptr;
  int32 rows = 0;
  ~BlockScratch() {
    delete[] overlay;
    delete[] out;
  }
  bool reserve(int32 H) {
    if (rows >= H) return true;
    delete[] overlay;
    delete[] out;
    overlay = new (std::nothrow) uint32[(size_t)BLOCK_COLUMNS * H];
    out = new (std::nothrow) uint32[(size_t)BLOCK_COLUMNS * H];
    rows = overlay && out ? H : 0;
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

// One column through every band: the ray's state stays in registers, and
// the walk ends once nothing farther can reach above the column's top.
template <bool Fit, bool Rolled, bool Overlay>
int32 terrainColumn(GameWindow* w, RenderCache* rc, int32 col, const uint32* ov, uint32* o) {
  voxel* v = w->world;
  const int32 H = rc->H;
  const uint16* hm = v->heightMap;
  const uint8* red = v->redPlane;
  const uint8* green = v->greenPlane;
  const uint8* blue = v->bluePlane;
  const uint16* grid = rc->grid;
  const int64 cc = col;
  const int64 rollBase = (int64)(col - (rc->W >> 1)) * rc->M;
  const int64 sinRoll = rc->sinRoll;
  const RenderBand* bands = rc->bands;
  const int32 count = rc->count;
  int32 t = 0;
  for (int32 b = 0; b < count; b++) {
    const RenderBand& bd = bands[b];
    if (t >= bd.reach) break;  // full, or nothing farther can rise above it
    const int64 X = bd.X0 + cc * bd.DX, Y = bd.Y0 + cc * bd.DY;
    const int64 xi = X >> 16, yi = Y >> 16;
    if ((uint64)xi >= (uint64)MAP_SIZE || (uint64)yi >= (uint64)MAP_SIZE) continue;
    int64 lift = bd.P;
    if (Rolled) lift += (((rollBase * bd.m) >> 16) * sinRoll) >> 13;
    const int64 B = bd.B, HQ = bd.HQ;
    if (rowOf<Fit>(B, grid[(xi >> GRID_SHIFT) * GRID_SIZE + (yi >> GRID_SHIFT)] + lift, HQ) <= t) continue;
    const int32 cell = (int32)xi * MAP_SIZE + (int32)yi;
    uint32 cb, cg, cr;
    int32 E;
    if (bd.filter && xi <= MAP_SIZE - 2 && yi <= MAP_SIZE - 2) {
      const uint32 fx = (uint32)X & 0xFFFF, fy = (uint32)Y & 0xFFFF;
      const uint32 vv = (fx * fy) >> 16;
      const uint32 w00 = 65536 - fx - fy + vv, w10 = fx - vv, w01 = fy - vv, w11 = vv;
      const int32 c00 = cell, c10 = cell + MAP_SIZE, c01 = cell + 1, c11 = cell + MAP_SIZE + 1;
      const uint32 height = (w00 * (hm[c00] & 0x3FFFu) + w10 * (hm[c10] & 0x3FFFu) +
                             w01 * (hm[c01] & 0x3FFFu) + w11 * (hm[c11] & 0x3FFFu)) >> 16;
      E = rowOf<Fit>(B, (int64)height + lift, HQ);
      if (E <= t) continue;
      cb = (w00 * blue[c00] + w10 * blue[c10] + w01 * blue[c01] + w11 * blue[c11]) >> 16;
      cg = (w00 * green[c00] + w10 * green[c10] + w01 * green[c01] + w11 * green[c11]) >> 16;
      cr = (w00 * red[c00] + w10 * red[c10] + w01 * red[c01] + w11 * red[c11]) >> 16;
    } else {
      E = rowOf<Fit>(B, (int64)(hm[cell] & 0x3FFF) + lift, HQ);
      if (E <= t) continue;
      cb = blue[cell];
      cg = green[cell];
      cr = red[cell];
    }
    if (bd.fog) {
      cb = (cb * (uint32)bd.fogKeep + bd.fogAdd[0]) >> 8;
      cg = (cg * (uint32)bd.fogKeep + bd.fogAdd[1]) >> 8;
      cr = (cr * (uint32)bd.fogKeep + bd.fogAdd[2]) >> 8;
    }
    const uint32 rgb = (cr << 16) | (cg << 8) | cb;
    const int32 stop = std::min(E, H);
    if (Overlay) {
      const uint32 kmax = bd.kmax;
      for (int32 j = t; j < stop; j++) {
        const uint32 word = ov[j];
        o[j] = ((word >> 24) - 1u) < kmax ? word : rgb;
      }
    } else {
      for (int32 j = t; j < stop; j++) o[j] = rgb;
    }
    t = E;
  }
  return t;
}

template <bool Fit, bool Rolled>
void terrainColumns(GameWindow* w, RenderCache* rc, int32 c, int32 n, int32* top, const uint32* ovl, uint32* out) {
  const int32 H = rc->H, step = rc->step;
  for (int32 i = 0; i < n; i++) {
    if (rc->carView)
      top[i] = terrainColumn<Fit, Rolled, true>(w, rc, c + i * step, ovl + (size_t)i * H, out + (size_t)i * H);
    else
      top[i] = terrainColumn<Fit, Rolled, false>(w, rc, c + i * step, ovl + (size_t)i * H, out + (size_t)i * H);
  }
}

// Everything above the terrain in one block's output columns.
void skyBlock(GameWindow* w, RenderCache* rc, int32 c, int32 n, const int32* top, const uint32* ovl,
              uint32* out) {
  const int32 H = rc->H, step = rc->step;
  const bool carView = rc->carView;
  for (int32 i = 0; i < n; i++) {
    const int32 t = std::max(top[i], 0);
    if (t >= H) continue;
    uint32* o = out + (size_t)i * H;
    const uint32* ov = ovl + (size_t)i * H;
    if (!rc->panorama) {
      const uint32 fog = rc->fogColour;
      if (carView) {
        for (int32 j = t; j < H; j++) o[j] = (ov[j] >> 24) ? ov[j] : fog;
      } else {
        for (int32 j = t; j < H; j++) o[j] = fog;
      }
      continue;
    }
    // Below the horizon the panorama's bottom row continues; a horizon far
    // below the window keeps showing the panorama's top row.
    const uint32* sky = w->world->skyImage + (size_t)((rc->skyU0 + c + i * step) % SKY_W) * SKY_H;
    const int32 h = rc->skyHorizon;
    const int32 below = std::min(H, std::max(t, h));        // rows t..below-1 show row 0
    const int32 inside = std::min(H, std::max(below, h + SKY_H));  // rows below..inside-1 show j - h
    int32 j = t;
    for (; j < below; j++) o[j] = sky[0];
    for (; j < inside; j++) o[j] = sky[j - h];
    for (; j < H; j++) o[j] = sky[SKY_H - 1];
    if (carView)
      for (j = t; j < H; j++)
        if (ov[j] >> 24) o[j] = ov[j];
  }
}

}  // namespace

void renderBlocks(GameWindow* w, RenderCache* rc, int32 first, int32 end, int passes) {
  const int32 W = rc->W, H = rc->H, step = rc->step, bpr = rc->bytesPerRow;
  end = std::min(end, W);
  first = std::max(first, 0);
  int32 c = first + ((rc->phase - first) % step + step) % step;  // first drawn column >= first
  if (c >= end || !scratch.reserve(H)) return;
  uint32* const ovl = scratch.overlay;
  uint32* const out = scratch.out;
  int32* const columnTop = w->world->columnTop;
  const bool needOverlay = rc->carView;

  for (; c < end; c += BLOCK_COLUMNS * step) {
    const int32 n = std::min(BLOCK_COLUMNS, (end - c + step - 1) / step);
    if (needOverlay) {
      const uint32* row = w->overlay + c;
      for (int32 j = 0; j < H; j++, row += W) {
        if (j + 8 < H) __builtin_prefetch(row + 8 * (intptr_t)W);
        for (int32 i = 0; i < n; i++) ovl[(size_t)i * H + j] = row[i * step];
      }
    }
    int32 top[BLOCK_COLUMNS];
    if (passes & TERRAIN_PASS) {
      for (int32 i = 0; i < n; i++) top[i] = 0;
      if (rc->rowsFit) {
        if (rc->sinRoll) terrainColumns<true, true>(w, rc, c, n, top, ovl, out);
        else terrainColumns<true, false>(w, rc, c, n, top, ovl, out);
      } else {
        if (rc->sinRoll) terrainColumns<false, true>(w, rc, c, n, top, ovl, out);
        else terrainColumns<false, false>(w, rc, c, n, top, ovl, out);
      }
      for (int32 i = 0; i < n; i++) columnTop[c + i * step] = top[i];
    } else {
      for (int32 i = 0; i < n; i++) top[i] = columnTop[c + i * step];
    }
    if (passes & SKY_PASS) skyBlock(w, rc, c, n, top, ovl, out);

    // Back into the frame buffer row by row; the fourth byte is kept.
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
    const bool whole = passes == (TERRAIN_PASS | SKY_PASS);
    for (int32 j = rowFirst; j < rowEnd; j++, pixelRow -= bpr) {
      uint32* p = reinterpret_cast<uint32*>(pixelRow);
      if (j + 8 < rowEnd) __builtin_prefetch(pixelRow - 8 * (intptr_t)bpr, 1);
      if (whole) {
        for (int32 i = 0; i < n; i++) {
          uint32* q = p + i * step;
          *q = (*q & 0xFF000000u) | (out[(size_t)i * H + j] & 0x00FFFFFFu);
        }
      } else {
        for (int32 i = 0; i < n; i++) {
          if (j < lo[i] || j >= hi[i]) continue;
          uint32* q = p + i * step;
          *q = (*q & 0xFF000000u) | (out[(size_t)i * H + j] & 0x00FFFFFFu);
        }
      }
    }
  }
}

void drawTerrain(GameWindow* w) {
  RenderCache* rc = renderCacheOf(w);
  for (int32 i = 0; i < 2048; i++) w->world->columnTop[i] = 0;
  if (!rc || !prepareRaceFrame(w, rc)) return;
  renderBlocks(w, rc, 0, rc->W, TERRAIN_PASS);
}
