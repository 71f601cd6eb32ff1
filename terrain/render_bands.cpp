// The values of every distance band of a frame, computed once per frame
// before any column is walked, and the renderer's per-window tables.
#include <algorithm>
#include <new>

#include "terrain/render_internal.h"
#include "terrain/render_state.h"
#include "terrain/renderer.h"
#include "terrain/view_shape.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

// Asked during static initialisation: the processor table is filled first.
// Here and not beside the vector walk, which is compiled for AVX2.
#if defined(__x86_64__) && defined(__GNUC__)
bool renderVectorWalk = vectorWalkBuilt && (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
// Initialised after renderVectorWalk, whose expression has already set up the processor table.
// Including that flag keeps the wide walk off whenever the AVX2 walk is off.
bool renderWalk512 = vectorWalk512Built && renderVectorWalk && __builtin_cpu_supports("avx512f") &&
                     __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                     __builtin_cpu_supports("avx512dq");
#else
// With the flag off, reserveGrid allocates neither the colour copy nor the row-ordered sky, and
// the grid gets its own memory.
bool renderVectorWalk = false;
bool renderWalk512 = false;
#endif

namespace {

// Bands of this frame's distance settings: the distance sequence walked once.
int32 bandCount(const GameWindow* w) {
  int32 count = 0;
  for (int32 g = 1; g <= w->viewDistance; g += bandStep(g, w->lodBand)) count++;
  return count;
}

// The band tables hold at least count bands; they only ever grow.
bool reserveBands(RenderCache* rc, int32 count) {
  // The new tables are obtained before the old ones are released, so a failed allocation leaves
  // the cache and its capacity as they were. Nothing is copied across, because prepareRaceFrame
  // refills the bands each frame.
  if (count <= rc->capacity) return true;
  RenderBand* bands = new (std::nothrow) RenderBand[count];
  NarrowBand* narrow = new (std::nothrow) NarrowBand[count];
  int32* bandM = new (std::nothrow) int32[count];
  if (!bands || !narrow || !bandM) {
    delete[] bands;
    delete[] narrow;
    delete[] bandM;
    return false;
  }
  delete[] rc->bands;
  delete[] rc->narrowBands;
  delete[] rc->bandM;
  rc->bands = bands;
  rc->narrowBands = narrow;
  rc->bandM = bandM;
  rc->capacity = count;
  return true;
}

}  // namespace

RenderCache* renderCacheOf(GameWindow* w) {
  // Stays null when the allocation fails, so callers must test the result; the next call tries
  // again.
  if (!w->renderCache) w->renderCache = new (std::nothrow) RenderCache;
  return w->renderCache;
}

bool reserveRenderCache(GameWindow* w) {
  RenderCache* rc = renderCacheOf(w);
  return rc && reserveBands(rc, std::max(RESERVED_BANDS, bandCount(w))) && reserveGrid(rc);
}

void releaseRenderCache(GameWindow* w) {
  if (!w->renderCache) return;
  delete[] w->renderCache->bands;
  // When the grid lies inside the colour block it is released with that block, and deleting it
  // here would free memory that new did not return.
  if (!w->renderCache->gridInColour) delete[] w->renderCache->grid;  // its levels included
  freeLarge(w->renderCache->colour, COLOUR_BLOCK_BYTES);
  freeLarge(w->renderCache->skyRows, sizeof(uint32) * SKY_ROW_WORDS * SKY_H);
  delete[] w->renderCache->narrowBands;
  delete[] w->renderCache->bandM;
  delete w->renderCache;
  // Cleared so that a second release does nothing and renderCacheOf can make a new cache.
  w->renderCache = nullptr;
}

// The angle wraps, so -10 becomes ANGLE_STEPS - 10, while pitch and roll stop at their limits. The
// roll limits keep the later index roll - 720 within 1..1439.
void normaliseCamera(int32* angle, int32* pitch, int32* roll) {
  *angle = ((*angle % ANGLE_STEPS) + ANGLE_STEPS) % ANGLE_STEPS;
  *pitch = std::clamp(*pitch, 0, ANGLE_STEPS - 1);
  *roll = std::clamp(*roll, 721, 2159);
}

// Computes the same band values as drawTerrainStraightforward, with the same truncations and
// shifts in the same order; changing the rounding in one makes the two pictures differ.
bool prepareRaceFrame(GameWindow* w, RenderCache* rc) {
  voxel* v = w->world;
  const int32 W = w->fbRight - w->fbLeft + 1, H = w->fbBottom - w->fbTop + 1;
  const int32 viewDistance = w->viewDistance;
  if (W < 1 || W > MAX_VIEW_W || H < 1 || viewDistance < 1 || !w->overlay) return false;
  // Columns are spaced for the picture's width; a wide frame starts `left` of it.
  const ViewShape shape = viewShapeOf(w);
  const int32 pictureW = shape.pictureW, left = shape.left;

  const int32 fogStart = w->fogStart;
  const int32 count = bandCount(w);
  if (!reserveBands(rc, count)) return false;
  // The grid outlives the frame and is rebuilt after invalidateTerrainCache clears the flag. It
  // must exist before the reach pass below, which reads mapMax.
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
  // Takes the same steps as bandCount, so after count bands g is the first distance past
  // viewDistance.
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
    bd.DX = quot(bd.m * sinX, pictureW);
    bd.DY = quot(bd.m * sinY, pictureW);
    bd.X0 = 256 * camX + ((bd.m * cornerX) >> 1) - left * bd.DX;
    bd.Y0 = 256 * camY + ((bd.m * cornerY) >> 1) - left * bd.DY;
    bd.HQ = (int64)H * Q;
    bd.g = g;
    // Stored so that (component * fogKeep + fogAdd) >> 8 also holds without fog, where 256 and 0
    // return the component unchanged.
    bd.fogKeep = bd.fog ? 256 - F : 256;
    for (int32 k = 0; k < 3; k++) bd.fogAdd[k] = bd.fog ? fogC[k] * (uint32)F : 0;
    // Solves 8k - 7 <= g for k: g = 8 gives 1 and g = 9 gives 2. The cap is the largest value a
    // depth byte can hold.
    bd.kmax = rc->carView ? (uint32)std::min(255, (g + 7) / 8) : 0;
    bd.filter = w->bilinear && g < (pictureW >> 1);
    // The largest lift any sample of this band can get, roll included.
    const int64 reach = ((16383 + (bd.P < 0 ? -bd.P : bd.P) + rollReach(bd.m, W, rc->M, rc->sinRoll) + 2) * bd.HQ) >> 19;
    const int64 B = bd.B < 0 ? -(int64)bd.B : bd.B;
    // The limit is half of E_LIMIT, which leaves room to spare in 32 bits. One band beyond it also
    // rules out the narrow bands for the whole frame.
    if (B + reach >= ((int64)1 << 29)) fit = false;
    last = g;
    g += bandStep(g, w->lodBand);
  }
  // From the farthest band back: the highest row the map's highest point
  // can reach at this band or beyond (the roll term at its largest).
  int32 beyond = INT32_MIN;
  // Going backwards makes beyond a running maximum: band rows of 100, 180 and 150 give reaches of
  // 180, 180 and 150.
  for (int32 b = count - 1; b >= 0; b--) {
    RenderBand& bd = rc->bands[b];
    const int64 roll = rollReach(bd.m, W, rc->M, rc->sinRoll);
    beyond = std::max(beyond, clampRow(bd.B + (((rc->mapMax + bd.P + roll + 1) * bd.HQ) >> 19)));
    bd.reach = std::min(beyond, H);
  }
  // The narrow bands, when every value of the frame fits in 32 bits.
  bool narrow = fit && H < 32768 && W <= MAX_VIEW_W;
  const int64 LIMIT = (int64)1 << 30;
  // Bounds the start plus W whole steps, so X0 + c * DX cannot overflow 32 bits for any column of
  // the window; runRows does that sum in int32.
  auto span = [&](int64 start, int64 d) { return (start < 0 ? -start : start) + (d < 0 ? -d : d) * W < LIMIT; };
  for (int32 b = 0; narrow && b < count; b++) {
    const RenderBand& bd = rc->bands[b];
    const int64 roll = rollReach(bd.m, W, rc->M, rc->sinRoll);
    if (!span(bd.X0, bd.DX) || !span(bd.Y0, bd.DY) || bd.m < 0 || bd.m >= LIMIT ||
        (bd.P < 0 ? -bd.P : bd.P) + roll >= LIMIT || bd.HQ >= LIMIT) {
      // Bands already copied may stay behind half filled, which is harmless because rc->narrow is
      // then false.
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
    // Kept apart from the narrow band: runRows reads it when there is roll, and bandsOnMap
    // searches it by halves, relying on m growing with distance.
    rc->bandM[b] = (int32)bd.m;
  }
  rc->narrow = narrow;
  rc->filterEnd = 0;
  while (rc->filterEnd < count && rc->bands[rc->filterEnd].filter) rc->filterEnd++;
  // The same ray as DX and X0 but per unit of m and unrounded, so bandsOnMap can solve for the m
  // at which a column enters and leaves the map.
  rc->slopeDX = (double)sinX / pictureW;
  rc->slopeDY = (double)sinY / pictureW;
  rc->slopeX0 = (double)cornerX / 2 - left * rc->slopeDX;
  rc->slopeY0 = (double)cornerY / 2 - left * rc->slopeDY;
  rc->rayX = (double)(256 * camX);
  rc->rayY = (double)(256 * camY);
  rc->count = count;
  rc->rowsFit = fit;
  // The same pair the plain renderer leaves, taken from the finished walk: the last band's
  // distance and the first one beyond the view.
  w->lastDistance = last;
  w->stopDistance = g;
  return true;
}
