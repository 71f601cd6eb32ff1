// The overlay's marks: set by the writers, found again by reading the overlay.
#include "terrain/overlay_marks.h"

#include <algorithm>

#include "window/game_window.h"

OverlayMarks overlayMarks;

void markOverlay(const uint32* overlay, int32 x0, int32 y0, int32 x1, int32 y1) {
  if (!overlay || overlay != overlayMarks.overlay) return;
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, SCREEN_W);
  y1 = std::min(y1, SCREEN_H);
  if (x0 >= x1 || y0 >= y1) return;
  const int32 first = x0 / MARK_WORDS, last = (x1 - 1) / MARK_WORDS;
  const uint64 bits = (last == 63 ? ~0ull : (2ull << last) - 1) & ~((1ull << first) - 1);
  for (int32 j = y0; j < y1; j++) overlayMarks.row[j] |= bits;
}

void forgetOverlayMarks() { overlayMarks.overlay = nullptr; }

const uint64* overlayMarksOf(GameWindow* w) {
  // Only the overlay the renderer made, whose address no other block takes
  // while it lives, and laid out as every writer has it.
  if (!w->overlayMarked || !w->overlay || w->overlay != w->overlayBlock) return nullptr;
  if (overlayMarks.overlay == w->overlay) return overlayMarks.row;
  for (int32 j = 0; j < SCREEN_H; j++) {
    const uint32* words = w->overlay + (size_t)j * SCREEN_W;
    uint64 bits = 0;
    for (int32 s = 0; s < SCREEN_W / MARK_WORDS; s++) {
      uint32 depth = 0;
      for (int32 i = 0; i < MARK_WORDS; i++) depth |= words[s * MARK_WORDS + i];
      if (depth >> 24) bits |= 1ull << s;
    }
    overlayMarks.row[j] = bits;
  }
  overlayMarks.overlay = w->overlay;
  return overlayMarks.row;
}
