// The race view written plainly from its rules (see reference_renderer.h).
#include "terrain/reference_renderer.h"

#include <algorithm>

#include "terrain/render_state.h"
#include "terrain/view_shape.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

namespace {

// Both edges belong to the window, so a left of 0 and a right of 639 make 640 columns.
int32 widthOf(GameWindow* w) { return w->fbRight - w->fbLeft + 1; }
int32 heightOf(GameWindow* w) { return w->fbBottom - w->fbTop + 1; }

bool drawable(GameWindow* w) {
  int32 W = widthOf(w), H = heightOf(w);
  return W >= 1 && W <= MAX_VIEW_W && H >= 1 && w->viewDistance >= 1 && w->overlay;
}

// Row 0 is at the bottom, so a higher j steps back from row fbBottom; the products are taken in
// pointer width, not in 32 bits.
uint8* pixelAt(GameWindow* w, int32 c, int32 j) {
  return w->fbBits + (intptr_t)w->fbBytesPerRow * w->fbBottom + 4 * (intptr_t)w->fbLeft +
         4 * (intptr_t)c - (intptr_t)w->fbBytesPerRow * j;
}

// Blue, green and red bytes; the fourth byte is left as it is.
void setColour(uint8* pixel, uint32 rgb) {
  pixel[0] = rgb & 0xFF;
  pixel[1] = (rgb >> 8) & 0xFF;
  pixel[2] = (rgb >> 16) & 0xFF;
}

int32 columnStepOf(GameWindow* w) { return w->columnStep >= 1 ? w->columnStep : 1; }
int32 phaseOf(GameWindow* w) {
  int32 s = columnStepOf(w);
  // The second modulo lifts a negative phase into 0..s-1: with s = 4, a phase of -1 gives -1, then
  // 3.
  return ((w->interlacePhase % s) + s) % s;
}

int32 heightAt(voxel* v, int64 x, int64 y) { return v->heightMap[x * MAP_SIZE + y] & 0x3FFF; }

// Overlay word of column c, row j: every writer lays the overlay out as 480
// rows of 640 words, whatever the window's size; past them it is transparent.
// At the window's pixels the nearest word of the picture's place shows.
uint32 overlayAt(GameWindow* w, const ViewShape& s, int64 c, int64 j) {
  const int32 oc = overlayColumnOf(s, (int32)c), oj = overlayRowOf(s, (int32)j);
  return oc >= 0 && oc < 640 && oj < 480 ? w->overlay[oj * 640 + oc] : 0;
}

}  // namespace

// Walks the distances from near to far, so columnTop, the rows already filled from the bottom, is
// enough to decide what is hidden: a sample paints just the part that rises above it.
void drawTerrainStraightforward(GameWindow* w) {
  voxel* v = w->world;
  for (int32 i = 0; i < MAX_VIEW_W; i++) v->columnTop[i] = 0;
  if (!drawable(w)) return;
  const int64 W = widthOf(w), H = heightOf(w);
  // The picture's width sets the columns' spacing; a wide frame's first
  // column lies `left` columns before the picture's.
  const ViewShape shape = viewShapeOf(w);
  const int64 pictureW = shape.pictureW, left = shape.left;
  const int64 M = w->columnScale;
  int32 angle = v->camAngle, pitch = v->camPitch, roll = v->camRoll;
  normaliseCamera(&angle, &pitch, &roll);

  int64 g = 1, last = 0;
  while (g <= w->viewDistance) {
    int64 F = 0;
    // Fog weight out of 256: with fogStart 100 and viewDistance 300, g = 200 gives 128. Since
    // fogStart < g <= viewDistance here, the divisor is at least 1.
    if (g > w->fogStart) F = ((g - w->fogStart) * 256) / ((int64)w->viewDistance - w->fogStart);
    int64 Q = 65536 / (2 * g);
    // Row of height 0: with camZ 0, g = 100 and H = 480 this is 61440 >> 8 = 240, the middle of
    // the window.
    int64 B = (((256 * g - v->camZ) * H) / (2 * g)) >> 8;
    int64 m = (131072 * g) / w->sinTable[roll - 720];
    int64 P = (m * w->tanTable[pitch]) >> 14;
    int64 DX = (m * w->sinTable[(angle + 720) % 2880]) / pictureW;
    int64 DY = (m * w->sinTable[angle]) / pictureW;
    int64 X0 = 256 * (int64)v->camX + ((m * w->cornerTable[(angle + 1800) % 2880]) >> 1) - left * DX;
    int64 Y0 = 256 * (int64)v->camY + ((m * w->cornerTable[(angle + 1080) % 2880]) >> 1) - left * DY;

    for (int64 c = phaseOf(w); c < W; c += columnStepOf(w)) {
      int64 X = X0 + c * DX, Y = Y0 + c * DY;
      int64 xi = X >> 16, yi = Y >> 16;
      // The column goes on because its ray may enter the map farther out. The shift rounds down,
      // so a position just below zero gives cell -1, not 0.
      if (xi < 0 || xi > 1999 || yi < 0 || yi > 1999) continue;
      int64 height;
      uint32 comp[3];  // blue, green, red
      const uint8* planes[3] = {v->bluePlane, v->greenPlane, v->redPlane};
      // Filtering reads cells xi + 1 and yi + 1, so the map's last row and column fall back to the
      // single cell.
      if (w->bilinear && g < (pictureW >> 1) && xi <= 1998 && yi <= 1998) {
        uint32 fx = (uint32)(X & 0xFFFF), fy = (uint32)(Y & 0xFFFF);
        uint32 vv = (fx * fy) >> 16;
        // The four weights add up to 65536: fx = fy = 32768 gives vv = 16384 and 16384 for each
        // corner.
        uint32 w00 = 65536 - fx - fy + vv, w10 = fx - vv, w01 = fy - vv, w11 = vv;
        height = (w00 * heightAt(v, xi, yi) + w10 * heightAt(v, xi + 1, yi) +
                  w01 * heightAt(v, xi, yi + 1) + w11 * heightAt(v, xi + 1, yi + 1)) >> 16;
        for (int k = 0; k < 3; k++) {
          const uint8* p = planes[k];
          comp[k] = (w00 * p[xi * 2000 + yi] + w10 * p[(xi + 1) * 2000 + yi] +
                     w01 * p[xi * 2000 + yi + 1] + w11 * p[(xi + 1) * 2000 + yi + 1]) >> 16;
        }
      } else {
        height = heightAt(v, xi, yi);
        for (int k = 0; k < 3; k++) comp[k] = planes[k][xi * 2000 + yi];
      }
      int64 T = ((((c - (W >> 1)) * m * M) >> 16) * w->sinTable[roll]) >> 13;
      int64 E64 = B + (((height + P + T) * H * Q) >> 19);
      // Clamped while still 64 bits wide, so a very near or high sample cannot wrap round when
      // narrowed.
      int32 E = (int32)std::clamp<int64>(E64, -(1 << 30), 1 << 30);
      int32 top = v->columnTop[c];
      if (E <= top) continue;
      if (g > w->fogStart) {
        for (int k = 0; k < 3; k++) {
          uint32 f = (w->fogColour >> (8 * k)) & 0xFF;
          // At F = 128 a component of 200 under a fog of 100 becomes (25600 + 12800) >> 8 = 150.
          comp[k] = (uint32)((comp[k] * (256 - F) + f * F) >> 8);
        }
      }
      uint32 rgb = (comp[2] << 16) | (comp[1] << 8) | comp[0];
      for (int32 j = top; j < std::min<int64>(E, H); j++) {
        uint32 word = overlayAt(w, shape, c, j);
        uint32 k = word >> 24;
        // Depth byte k lies in front from distance 8k - 7 on: k = 1 from g = 1, k = 2 from g = 9.
        // A zero byte is transparent.
        if (w->carView && k != 0 && 8 * (int64)k - 7 <= g)
          setColour(pixelAt(w, c, j), word & 0x00FFFFFF);
        else
          setColour(pixelAt(w, c, j), rgb);
      }
      // Stored without clipping to H; a top at or above H leaves later bands and the sky no row to
      // paint.
      v->columnTop[c] = E;
    }
    last = g;
    int64 next = 1;
    for (int k = 0; k < 4; k++)
      if (g > w->lodBand[k]) next++;
    g += next;
  }
  // The sky pass places its horizon from these two: the last distance drawn and the first one past
  // viewDistance.
  w->lastDistance = (int32)last;
  w->stopDistance = (int32)g;
}

void drawSkyStraightforward(GameWindow* w) {
  voxel* v = w->world;
  if (!drawable(w)) return;
  const int64 W = widthOf(w), H = heightOf(w);
  int32 angle = v->camAngle, pitch = v->camPitch, roll = v->camRoll;
  normaliseCamera(&angle, &pitch, &roll);
  // At the window's pixels the panorama is scaled to the picture: 640 of
  // its columns across the picture's width, 480 of its rows over the height.
  const ViewShape shape = viewShapeOf(w);
  bool plain = w->plainSky || (!shape.scaled && (W != 640 || H != 480));
  int64 u0 = ((2880 - angle) * 2560) / 2880;
  int64 g1 = w->lastDistance, g2 = w->stopDistance;
  int64 S = g1 >= 1 ? (((g2 * w->tanTable[pitch]) >> 16) * H) / (2 * g1) : 0;
  int64 h = S + (shape.scaled ? H / 2 : 240);
  // Rounds down where plain division rounds toward zero: -640 / 1280 gives -1, so columns left of
  // the picture continue the panorama without a doubled column.
  auto floorDiv = [](int64 a, int64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  for (int64 c = phaseOf(w); c < W; c += columnStepOf(w)) {
    int64 u = shape.scaled ? ((u0 + floorDiv((c - shape.left) * 640, shape.pictureW)) % 2560 + 2560) % 2560
                           : (u0 + c) % 2560;
    for (int64 j = H - 1; j >= v->columnTop[c]; j--) {
      uint32 word = overlayAt(w, shape, c, j);
      uint32 colour;
      if (w->carView && (word >> 24) != 0) {
        colour = word & 0x00FFFFFF;
      } else if (plain) {
        colour = w->fogColour;
      } else {
        // Below the horizon the panorama's row 0 repeats, and past its top row 479 does.
        int64 row = j >= h ? j - h : 0;
        if (shape.scaled) row = row * 480 / H;
        if (row > 479) row = 479;
        colour = v->skyImage[u * 480 + row];
      }
      setColour(pixelAt(w, (int32)c, (int32)j), colour);
    }
  }
}

void renderFrameStraightforward(GameWindow* w) {
  if (!sizeOverlay(w)) return;
  if (w->menuMode) {
    presentOverlay(w);
    return;
  }
  // Terrain must come first: the sky starts at the columnTop values and uses the distances this
  // pass leaves behind.
  drawTerrainStraightforward(w);
  // The terrain pass reports no failure, so the test is repeated; an undrawable frame leaves the
  // interlace phase where it was.
  if (!drawable(w)) return;
  drawSkyStraightforward(w);
  int32 step = columnStepOf(w);
  int32 phase = phaseOf(w) + 1;
  w->interlacePhase = phase >= step ? 0 : phase;
}
