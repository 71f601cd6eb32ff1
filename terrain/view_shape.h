// Where the race view's 4:3 picture lies in the frame: the field of view
// and the overlay's 640 x 480 words are laid out for it. Drawn at the
// window's own pixels (GameWindow::atWindowPixels) a frame other than 640 x
// 480 scales the overlay and the sky into that picture, and a frame wider
// than 4:3 sees more on each side at the same vertical view; otherwise the
// picture is the whole frame and the overlay sits unscaled in its lower left.
#pragma once
#include <algorithm>

#include "shell/platform/be_types.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

struct ViewShape {
  int32 W = 0, H = 0;    // the frame
  int32 pictureW = 0;    // columns of the 4:3 picture (W unless wider than 4:3)
  int32 left = 0;        // frame column of the picture's first column
  bool scaled = false;   // the overlay and sky are scaled into the picture
};

inline ViewShape viewShapeOf(int32 W, int32 H, bool atWindowPixels) {
  ViewShape s;
  s.W = W;
  s.H = H;
  s.pictureW = W;
  s.scaled = atWindowPixels && W >= 1 && H >= 1 && (W != SCREEN_W || H != SCREEN_H);
  if (s.scaled && (int64)W * 3 > (int64)H * 4) s.pictureW = (int32)std::max<int64>(1, (int64)H * 4 / 3);
  s.left = (W - s.pictureW) / 2;
  return s;
}

inline ViewShape viewShapeOf(const GameWindow* w) {
  return viewShapeOf(w->fbRight - w->fbLeft + 1, w->fbBottom - w->fbTop + 1, w->atWindowPixels);
}

// The overlay's column for frame column c (-1: none, transparent), and its
// row for frame row j (row 0 at the bottom; SCREEN_H and past: none).
inline int32 overlayColumnOf(const ViewShape& s, int32 c) {
  if (!s.scaled) return c < SCREEN_W ? c : -1;
  const int32 x = c - s.left;
  return x >= 0 && x < s.pictureW ? (int32)((int64)x * SCREEN_W / s.pictureW) : -1;
}
inline int32 overlayRowOf(const ViewShape& s, int32 j) {
  if (!s.scaled) return j;
  return j >= 0 && j < s.H ? (int32)((int64)j * SCREEN_H / s.H) : SCREEN_H;
}
