// The ghost car's picture (ghost.png beside game2.dat): a small car seen
// from behind, pale and bright so that it reads as a ghost over any
// terrain, on a transparent ground. Encoded as RGBA, which the generator's
// other pictures do not need.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tools/generate/ghost_art.h"

namespace {

// Coverage of the rounded rectangle [x0, x1] x [y0, y1] (radius r) at the
// pixel centred on (px, py), sampled 4 x 4 for smooth edges.
double coverage(double px, double py, double x0, double y0, double x1, double y1, double r) {
  int inside = 0;
  for (int sy = 0; sy < 4; sy++)
    for (int sx = 0; sx < 4; sx++) {
      double x = px + (sx + 0.5) / 4 - 0.5, y = py + (sy + 0.5) / 4 - 0.5;
      if (x < x0 || x > x1 || y < y0 || y > y1) continue;
      double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) inside++;
    }
  return inside / 16.0;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back((uint8_t)(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put32(out, (uint32_t)data.size());
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, (uint32_t)crc32(0L, out.data() + start, (uInt)(out.size() - start)));
}

}  // namespace

std::vector<uint32_t> makeGhostPixels() {
  std::vector<uint32_t> px((size_t)GHOST_ART_W * GHOST_ART_H, 0);
  // Layers from the back: tyres, body, rear window, lights; each covers what
  // is under it by its coverage.
  struct Layer {
    double x0, y0, x1, y1, r;
    uint32_t argb;
  };
  const Layer layers[] = {
      {4, 28, 14, 39, 2, 0xFF202830},   // left tyre
      {50, 28, 60, 39, 2, 0xFF202830},  // right tyre
      {1, 12, 63, 34, 6, 0xFFB8F4FF},   // body
      {12, 2, 52, 16, 5, 0xFFD8FAFF},   // cabin
      {16, 5, 48, 14, 3, 0xFF3A6A8A},   // rear window
      {4, 18, 16, 23, 2, 0xFFFF4060},   // left light
      {48, 18, 60, 23, 2, 0xFFFF4060},  // right light
      {24, 26, 40, 30, 1, 0xFF5A7A90},  // number plate
  };
  for (int y = 0; y < GHOST_ART_H; y++)
    for (int x = 0; x < GHOST_ART_W; x++) {
      double a = 0, r = 0, g = 0, b = 0;
      for (const Layer& l : layers) {
        double c = coverage(x + 0.5, y + 0.5, l.x0, l.y0, l.x1, l.y1, l.r);
        if (c == 0) continue;
        r = r * (1 - c) + ((l.argb >> 16) & 0xFF) * c;
        g = g * (1 - c) + ((l.argb >> 8) & 0xFF) * c;
        b = b * (1 - c) + (l.argb & 0xFF) * c;
        a = a + (1 - a) * c;
      }
      if (a <= 0) continue;
      auto byte = [](double v) { return (uint32_t)std::clamp((int)std::lround(v), 0, 255); };
      // Colours were mixed over black: undo that for the stored colour.
      px[(size_t)y * GHOST_ART_W + x] =
          byte(a * 255) << 24 | byte(r / a) << 16 | byte(g / a) << 8 | byte(b / a);
    }
  return px;
}

std::vector<uint8_t> encodeRgbaPng(const std::vector<uint32_t>& argb, int width, int height) {
  if (width <= 0 || height <= 0 || argb.size() != (size_t)width * height)
    throw std::runtime_error("png: picture has no pixels or a wrong pixel count");
  std::vector<uint8_t> raw;
  raw.reserve((size_t)height * (1 + 4 * width));
  for (int y = 0; y < height; y++) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < width; x++) {
      uint32_t p = argb[(size_t)y * width + x];
      raw.push_back((uint8_t)(p >> 16));
      raw.push_back((uint8_t)(p >> 8));
      raw.push_back((uint8_t)p);
      raw.push_back((uint8_t)(p >> 24));
    }
  }
  uLongf packedSize = compressBound((uLong)raw.size());
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), (uLong)raw.size(), 9) != Z_OK)
    throw std::runtime_error("png: compression failed");
  packed.resize(packedSize);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  put32(header, (uint32_t)width);
  put32(header, (uint32_t)height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter set, no interlace
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", {});
  return out;
}

std::vector<uint8_t> makeGhostPng() { return encodeRgbaPng(makeGhostPixels(), GHOST_ART_W, GHOST_ART_H); }
