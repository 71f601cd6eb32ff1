// One frame: the overlay kept at the window's size, then the screens'
// overlay presented alone, or the race view: terrain, sky, overlay.
#include <algorithm>
#include <cstring>
#include <new>

#include "terrain/render_state.h"
#include "terrain/renderer.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

namespace {

// Columns drawn per terrain-then-sky round: the frame-buffer and overlay
// rows of the block stay in cache between the two passes.
const int32 FUSED_COLUMNS = 16;

inline void putColour(uint8* pixel, uint32 rgb) {
  uint32* p = reinterpret_cast<uint32*>(pixel);
  *p = (*p & 0xFF000000u) | (rgb & 0x00FFFFFFu);
}

// Panorama placement from the distances the terrain pass has just used.
void prepareSky(GameWindow* w, RenderCache* rc) {
  rc->panorama = !w->plainSky && rc->W == SCREEN_W && rc->H == SCREEN_H;
  rc->skyU0 = ((ANGLE_STEPS - rc->camAngle) * SKY_W) / ANGLE_STEPS;
  int64 g1 = w->lastDistance, g2 = w->stopDistance;
  int64 S = 0;
  if (g1 >= 1) S = (((g2 * (int64)w->tanTable[rc->camPitch]) >> 16) * rc->H) / (2 * g1);
  rc->skyHorizon = (int32)std::clamp<int64>(S + 240, -(1 << 30), 1 << 30);
}

}  // namespace

bool sizeOverlay(GameWindow* w) {
  const int32 W = w->fbRight - w->fbLeft + 1, H = w->fbBottom - w->fbTop + 1;
  if (W != w->overlayWidth || H != w->overlayHeight || !w->overlay) {
    delete[] w->overlay;
    w->overlay = nullptr;
    w->overlayWidth = w->overlayHeight = 0;
    w->columnScale = W > 0 ? 65536 / W : 0x7FFFFFFF;
    if ((int64)W * H > 16 * 1024 * 1024) return false;
    // The screens and the text writer address 640 x 480 words whatever the
    // window's size.
    int64 words = std::max<int64>((int64)std::max(W, 0) * std::max(H, 0), SCREEN_WORDS);
    w->overlay = new (std::nothrow) uint32[words]();
    if (!w->overlay) return false;
    w->overlayWidth = W;
    w->overlayHeight = H;
  }
  return true;
}

void presentOverlay(GameWindow* w) {
  const int32 W = w->fbRight - w->fbLeft + 1, H = w->fbBottom - w->fbTop + 1;
  const int32 rows = std::min(H, SCREEN_H), words = std::min(W, SCREEN_W);
  if (rows <= 0 || words <= 0 || !w->overlay) return;
  uint8* base = w->fbBits + (intptr_t)w->fbBytesPerRow * w->fbBottom + 4 * (intptr_t)w->fbLeft;
  for (int32 k = 0; k < rows; k++)
    memcpy(base - (intptr_t)w->fbBytesPerRow * k, w->overlay + k * SCREEN_W, 4 * (size_t)words);
}

void skyColumns(GameWindow* w, RenderCache* rc, int32 first, int32 end) {
  voxel* v = w->world;
  const int32 W = rc->W, H = rc->H, step = rc->step, bpr = rc->bytesPerRow;
  end = std::min(end, W);
  int32 c = first + ((rc->phase - first) % step + step) % step;
  const bool carView = rc->carView;
  for (; c < end; c += step) {
    const int32 t = v->columnTop[c];
    if (t >= H) continue;
    uint8* pixel = rc->base + 4 * (intptr_t)c - (intptr_t)bpr * t;
    const uint32* ov = w->overlay + (intptr_t)t * W + c;
    if (!rc->panorama) {
      const uint32 fog = rc->fogColour;
      for (int32 j = t; j < H; j++, pixel -= bpr, ov += W) {
        const uint32 word = *ov;
        putColour(pixel, carView && (word >> 24) ? word : fog);
      }
      continue;
    }
    const uint32* sky = v->skyImage + ((rc->skyU0 + c) % SKY_W) * SKY_H;
    const int32 h = rc->skyHorizon;
    for (int32 j = t; j < H; j++, pixel -= bpr, ov += W) {
      const uint32 word = *ov;
      if (carView && (word >> 24)) {
        putColour(pixel, word);
      } else {
        // Below the horizon the panorama's bottom row continues; a horizon
        // far below the window keeps showing its top row.
        int32 row = j - h;
        row = row < 0 ? 0 : (row > SKY_H - 1 ? SKY_H - 1 : row);
        putColour(pixel, sky[row]);
      }
    }
  }
}

bool renderFramePrepare(GameWindow* w) {
  if (!sizeOverlay(w)) return false;
  if (w->menuMode) {
    presentOverlay(w);
    invalidateTerrainCache(w);  // a track may be loaded while the screens show
    return false;
  }
  RenderCache* rc = renderCacheOf(w);
  if (!rc) return false;
  for (int32 i = 0; i < 2048; i++) w->world->columnTop[i] = 0;
  if (!prepareRaceFrame(w, rc)) return false;
  prepareSky(w, rc);
  return true;
}

void renderColumns(GameWindow* w, int32 first, int32 end) {
  RenderCache* rc = w->renderCache;
  end = std::min(end, rc->W);
  const int32 span = FUSED_COLUMNS * rc->step;
  for (int32 c = std::max(first, 0); c < end; c += span) {
    int32 stop = std::min(c + span, end);
    terrainColumns(w, rc, c, stop);
    skyColumns(w, rc, c, stop);
  }
}

void renderFrameFinish(GameWindow* w) {
  int32 step = w->columnStep >= 1 ? w->columnStep : 1;
  int32 phase = ((w->interlacePhase % step) + step) % step + 1;
  w->interlacePhase = phase >= step ? 0 : phase;
}

void renderFrame(GameWindow* w) {
  if (!renderFramePrepare(w)) return;
  renderColumns(w, 0, w->renderCache->W);
  renderFrameFinish(w);
}

void drawSky(GameWindow* w) {
  RenderCache* rc = renderCacheOf(w);
  if (!rc || !prepareRaceFrame(w, rc)) return;  // the distances of this frame's terrain pass
  prepareSky(w, rc);
  skyColumns(w, rc, 0, rc->W);
}
