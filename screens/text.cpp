// The bitmap text writer: glyphs from the font strip into the overlay.
#include "screens/text.h"

#include "terrain/overlay_marks.h"
#include "terrain/voxel.h"

// Glyph number = position; the second run of digits becomes punctuation at
// start-up (prepareCharTable).
char chars[76] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz12345678901234567890 .:";

void prepareCharTable() {
  static const unsigned char punctuation[10] = {'!', '"', 0xA3, '$', '%', '^', '&', '*', '(', ')'};
  for (int i = 0; i < 10; i++) chars[62 + i] = (char)punctuation[i];
}

static int glyphOf(unsigned char byte) {
  for (int g = 0; g < 75 && chars[g]; g++)
    if ((unsigned char)chars[g] == byte) return g;
  return -1;
}

void drawString(voxel* world, const char* text, uint32* overlay, int32 x, int32 y, uint32 colour,
                uint32 background, int32 scale) {
  if (!text || !overlay || scale < 1) return;
  const uint32 ink = colour + 0x01000000u;
  int32 k = 0;
  bool shows = false;  // a word that can show was written
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    int g = glyphOf(*p);
    if (g < 0) continue;
    // A row at a time, along the overlay's rows (each word is written once
    // a glyph, so the order changes nothing).
    for (int32 r = 0; r <= 35; r += scale) {
      int32 row = y + r / scale;
      // Words outside the layer are not written: a text placed too far
      // right or up is cut instead of corrupting memory.
      if (row < 0 || row >= SCREEN_H) continue;
      const uint8* levels = world->fontBitmap + r * FONT_W + 23 * g;
      uint32* words = overlay + row * SCREEN_W;
      for (int32 c = 0; c <= 22; c += scale) {
        int32 column = x + (23 * k + c) / scale;
        if (column < 0 || column >= SCREEN_W) continue;
        if (levels[c] > 35) {
          words[column] = ink;
          shows |= (ink >> 24) != 0;
        } else if (background != 0xFFFFFFFFu) {
          words[column] = background;
          shows |= (background >> 24) != 0;
        }
      }
    }
    k++;
  }
  // Clearing with a transparent background needs no mark.
  if (shows) markOverlay(overlay, x, y, x + (23 * (k - 1) + 22) / scale + 1, y + 35 / scale + 1);
}
