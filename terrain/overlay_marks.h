// Which parts of the overlay can show in a race, so that the row copy reads
// only those: most of the overlay is transparent, and reading all of it was
// a fifth of every race frame's memory traffic. A window that asks for it
// (GameWindow::overlayMarked) promises that every writer of its overlay
// marks the words it makes visible; the renderer finds the marks again by
// reading the whole overlay whenever it cannot trust them: at the first race
// frame after the screens, after the car picture is copied in, and when the
// overlay is made anew.
#pragma once
#include "shell/platform/be_types.h"
#include "terrain/voxel.h"

class GameWindow;

const int32 MARK_WORDS = 16;  // overlay words a mark covers: the renderer's block width

struct OverlayMarks {
  const uint32* overlay = nullptr;  // the overlay described; null: none
  uint64 row[SCREEN_H] = {};        // bit s: words s * 16 .. s * 16 + 15 of the row may show
};
extern OverlayMarks overlayMarks;  // the game has one window

// A writer made words [x0, x1) of rows [y0, y1) of this overlay visible
// (clipped to the overlay; any overlay but the described one is ignored).
// Writing transparent words needs no mark.
void markOverlay(const uint32* overlay, int32 x0, int32 y0, int32 x1, int32 y1);
// The marks describe nothing: the next race frame reads the overlay whole.
void forgetOverlayMarks();
// The marks of the window's overlay, found again when they do not describe
// it; null when the window has not asked for them or they cannot apply
// (the overlay is not the renderer's own), and then every word is read.
const uint64* overlayMarksOf(GameWindow* window);
