// One frame: the overlay kept at the window's size, then the screens'
// overlay presented alone, or the race view: terrain, sky, overlay.
#include <algorithm>
#include <cstring>
#include <new>

#include "terrain/render_state.h"
#include "terrain/renderer.h"
#include "terrain/voxel.h"
#include "window/game_window.h"


void prepareSky(GameWindow* w, RenderCache* rc) {
  rc->panorama = !w->plainSky && rc->W == SCREEN_W && rc->H == SCREEN_H;
  rc->skyU0 = ((ANGLE_STEPS - rc->camAngle) * SKY_W) / ANGLE_STEPS;
  int64 g1 = w->lastDistance, g2 = w->stopDistance;
  int64 S = 0;
  if (g1 >= 1) S = (((g2 * (int64)w->tanTable[rc->camPitch]) >> 16) * rc->H) / (2 * g1);
  rc->skyHorizon = (int32)std::clamp<int64>(S + 240, -(1 << 30), 1 << 30);
}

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
  renderBlocks(w, rc, first, end, TERRAIN_PASS | SKY_PASS);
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
  renderBlocks(w, rc, 0, rc->W, SKY_PASS);
}
