// The game's font strip: 75 glyphs in the order of the game's character
// table, one 23 x 36 cell each, white on black. The game reads it at full size
// and at half size (every second row and column), so the strokes are bold
// enough to survive the sampling and every glyph stays inside its cell.
#include <algorithm>
#include <cmath>

#include "tools/generate/draw.h"

namespace {
constexpr int kCell = 23, kHeight = 36, kGlyphs = 75;
// DejaVu Sans Bold drawn narrower, like its condensed cut (which is not in
// fonts-dejavu-core).
constexpr const char* kFace = "DejaVuSans-Bold.ttf";
constexpr double kCondense = 0.88;
constexpr int kPixels = 31;       // em size; capitals about 23 rows high
constexpr int kBaseline = 28;     // picture row (from the top) the glyphs stand on
constexpr int kMaxWidth = kCell - 2;  // one clear column on each side

// Unicode code points in glyph order (the pound sign is glyph 64).
uint32_t codepoint(int g) {
  if (g < 26) return 'A' + g;
  if (g < 52) return 'a' + g - 26;
  if (g < 62) return g == 61 ? '0' : '1' + g - 52;
  static const uint32_t tail[] = {'!', '"', 0xA3, '$', '%', '^', '&', '*', '(', ')', ' ', '.', ':'};
  return tail[g - 62];
}
}  // namespace

Image makeFontStrip() {
  Image strip(kCell * kGlyphs, kHeight, 0);
  for (int g = 0; g < kGlyphs; g++) {
    uint32_t cp = codepoint(g);
    if (cp == ' ') continue;
    draw::Glyph glyph = draw::renderGlyph(cp, kPixels, kCondense, kFace);
    if (glyph.width > kMaxWidth) {
      // Too wide for the cell: squeeze it horizontally rather than shrink it.
      double squeeze = kCondense * kMaxWidth / glyph.width;
      for (int tries = 0; tries < 8 && glyph.width > kMaxWidth; tries++, squeeze *= 0.97)
        glyph = draw::renderGlyph(cp, kPixels, squeeze, kFace);
    }
    int left = g * kCell + (kCell - glyph.width) / 2;
    int top = kBaseline - glyph.top;
    for (int r = 0; r < glyph.rows; r++)
      for (int c = 0; c < glyph.width; c++) {
        int y = top + r, x = left + c;
        // Clipping only guards the cell; the size is chosen so nothing is cut.
        if (y < 0 || y >= kHeight || x < g * kCell || x >= (g + 1) * kCell) continue;
        uint8_t v = glyph.coverage[(size_t)r * glyph.width + c];
        strip.at(x, y) = v * 0x010101u;
      }
  }
  return strip;
}
