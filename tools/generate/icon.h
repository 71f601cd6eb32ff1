// The desktop icon: the car's speedometer, drawn from one description both as
// pixels with transparency (the hicolor PNG sizes) and as SVG (scalable).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Straight (not premultiplied) 0xAARRGGBB pixels, rows top to bottom.
struct IconImage {
  int size = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[(size_t)y * size + x]; }
};

// The sizes installed under share/icons/hicolor/NxN/apps.
extern const int kIconSizes[8];

// size x size pixels; small sizes leave out the ticks they cannot show.
IconImage makeIcon(int size);
// The same dial as a 256 x 256 SVG document.
std::string makeIconSvg();
