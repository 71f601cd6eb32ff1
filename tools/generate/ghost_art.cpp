// The ghost car's picture (ghost.png beside game2.dat): a small car seen
// from behind, pale and bright so that it reads as a ghost over any
// terrain, on a transparent ground. Encoded as RGBA, which the generator's
// other pictures do not need.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tools/generate/ghost_art.h"

#include "terrain/ghost.h"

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

namespace {

// The car as boxes in metres: f forward, s to the right, u up.
struct Box {
  double f0, f1, s0, s1, u0, u1;
  uint32_t colour, rear;  // rear: the colour of the face towards the back
};
const Box kCar[] = {
    {1.05, 1.55, -0.98, -0.68, 0.0, 0.6, 0xFF202830, 0xFF202830},  // front tyres
    {1.05, 1.55, 0.68, 0.98, 0.0, 0.6, 0xFF202830, 0xFF202830},
    {-1.6, -1.0, -0.98, -0.68, 0.0, 0.62, 0xFF202830, 0xFF202830},  // rear tyres
    {-1.6, -1.0, 0.68, 0.98, 0.0, 0.62, 0xFF202830, 0xFF202830},
    {-2.0, 2.0, -0.66, 0.66, 0.15, 0.55, 0xFFB8F4FF, 0xFFFF4060},   // body, lights at the back
    {-2.0, -1.7, -0.95, 0.95, 0.75, 0.85, 0xFFD8FAFF, 0xFFD8FAFF},  // rear wing
    {-0.9, 0.5, -0.45, 0.45, 0.55, 1.05, 0xFFD8FAFF, 0xFF3A6A8A},   // cabin, its rear window
};
const double kSheetWidth = GHOST_SHEET_WIDTH, kGroundAbove = GHOST_SHEET_GROUND;  // metres
static_assert(GHOST_ART_W * GHOST_SHEET_HEIGHT == GHOST_ART_H * GHOST_SHEET_WIDTH, "frames keep the car's proportions");
const double kElevation = 0.22;  // radians the view looks down

struct Vec {
  double x, y, z;  // screen right, screen up, depth away from the viewer
};

// Coverage of the convex polygon at the pixel centred on (px, py), 4 x 4 samples.
double polygonCoverage(const Vec* p, int n, double px, double py) {
  int inside = 0;
  for (int sy = 0; sy < 4; sy++)
    for (int sx = 0; sx < 4; sx++) {
      double x = px + (sx + 0.5) / 4 - 0.5, y = py + (sy + 0.5) / 4 - 0.5;
      int sign = 0;
      bool in = true;
      for (int i = 0; i < n && in; i++) {
        const Vec &a = p[i], &b = p[(i + 1) % n];
        double c = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        int s = c > 0 ? 1 : c < 0 ? -1 : 0;
        if (s && sign && s != sign) in = false;
        if (s) sign = s;
      }
      inside += in;
    }
  return inside / 16.0;
}

uint32_t shadeColour(uint32_t argb, double light) {
  auto ch = [&](int shift) { return (uint32_t)std::clamp((int)(((argb >> shift) & 0xFF) * light), 0, 255); };
  return (argb & 0xFF000000u) | ch(16) << 16 | ch(8) << 8 | ch(0);
}

// One frame: the car turned by `turn` radians to the left, seen from behind
// and a little above, into frame pixels (ARGB over black, premultiplied in a).
void drawFrame(double turn, std::vector<double>& a, std::vector<double>& r, std::vector<double>& g,
               std::vector<double>& b) {
  const double cs = std::cos(turn), sn = std::sin(turn), ce = std::cos(kElevation), se = std::sin(kElevation);
  const double scale = GHOST_ART_W / kSheetWidth;
  // The car's axes in the viewer's ground plane: x right, d away.
  auto project = [&](double f, double s, double u) {
    double x = -f * sn + s * cs, d = f * cs + s * sn;
    double y = u * ce + d * se;
    return Vec{GHOST_ART_W / 2.0 + x * scale, GHOST_ART_H - (kGroundAbove + y) * scale, d * ce - u * se};
  };
  struct Face {
    Vec p[4];
    double depth;
    uint32_t colour;
  };
  std::vector<Face> faces;
  for (const Box& bx : kCar) {
    const double f[2] = {bx.f0, bx.f1}, s[2] = {bx.s0, bx.s1}, u[2] = {bx.u0, bx.u1};
    // Six faces: each an axis and a side, its corners in order round it.
    for (int axis = 0; axis < 3; axis++)
      for (int side = 0; side < 2; side++) {
        double nf = axis == 0 ? (side ? 1 : -1) : 0, ns = axis == 1 ? (side ? 1 : -1) : 0, nu = axis == 2 ? (side ? 1 : -1) : 0;
        // The face's normal in the viewer's frame; it shows when it points back at the viewer.
        double nd = nf * cs + ns * sn;
        double towards = -(nd * ce - nu * se);
        if (towards <= 1e-9) continue;
        double corner[4][3];
        for (int k = 0; k < 4; k++) {
          int i = k == 1 || k == 2, j = k >= 2;
          double c[3];
          c[axis] = axis == 0 ? f[side] : axis == 1 ? s[side] : u[side];
          int o1 = (axis + 1) % 3, o2 = (axis + 2) % 3;
          const double* v1 = o1 == 0 ? f : o1 == 1 ? s : u;
          const double* v2 = o2 == 0 ? f : o2 == 1 ? s : u;
          c[o1] = v1[i];
          c[o2] = v2[j];
          for (int m = 0; m < 3; m++) corner[k][m] = c[m];
        }
        Face face;
        double depth = 0;
        for (int k = 0; k < 4; k++) {
          face.p[k] = project(corner[k][0], corner[k][1], corner[k][2]);
          depth += face.p[k].z / 4;
        }
        face.depth = depth;
        uint32_t base = axis == 0 && side == 0 ? bx.rear : bx.colour;
        face.colour = shadeColour(base, 0.6 + 0.4 * towards + (nu > 0 ? 0.1 : 0));
        faces.push_back(face);
      }
  }
  // Far faces first; nearer ones cover them.
  std::sort(faces.begin(), faces.end(), [](const Face& x, const Face& y) { return x.depth > y.depth; });
  for (const Face& face : faces) {
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const Vec& v : face.p) x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
    for (int y = std::max(0, (int)y0 - 1); y < std::min(GHOST_ART_H, (int)y1 + 2); y++)
      for (int x = std::max(0, (int)x0 - 1); x < std::min(GHOST_ART_W, (int)x1 + 2); x++) {
        double c = polygonCoverage(face.p, 4, x + 0.5, y + 0.5);
        if (c == 0) continue;
        size_t i = (size_t)y * GHOST_ART_W + x;
        r[i] = r[i] * (1 - c) + ((face.colour >> 16) & 0xFF) * c;
        g[i] = g[i] * (1 - c) + ((face.colour >> 8) & 0xFF) * c;
        b[i] = b[i] * (1 - c) + (face.colour & 0xFF) * c;
        a[i] = a[i] + (1 - a[i]) * c;
      }
  }
}

}  // namespace

std::vector<uint32_t> makeGhostSheetPixels() {
  const int W = GHOST_ART_W * GHOST_SHEET_COLUMNS, frames = GHOST_SHEET_COLUMNS * GHOST_SHEET_ROWS;
  std::vector<uint32_t> sheet((size_t)W * GHOST_ART_H * GHOST_SHEET_ROWS, 0);
  const size_t n = (size_t)GHOST_ART_W * GHOST_ART_H;
  for (int k = 0; k < frames; k++) {
    std::vector<double> a(n, 0), r(n, 0), g(n, 0), b(n, 0);
    drawFrame(k * 2.0 * M_PI / frames, a, r, g, b);
    int ox = (k % GHOST_SHEET_COLUMNS) * GHOST_ART_W, oy = (k / GHOST_SHEET_COLUMNS) * GHOST_ART_H;
    for (int y = 0; y < GHOST_ART_H; y++)
      for (int x = 0; x < GHOST_ART_W; x++) {
        size_t i = (size_t)y * GHOST_ART_W + x;
        if (a[i] <= 0) continue;
        auto byte = [](double v) { return (uint32_t)std::clamp((int)std::lround(v), 0, 255); };
        sheet[(size_t)(oy + y) * W + ox + x] =
            byte(a[i] * 255) << 24 | byte(r[i] / a[i]) << 16 | byte(g[i] / a[i]) << 8 | byte(b[i] / a[i]);
      }
  }
  return sheet;
}

std::vector<uint8_t> makeGhostPng() {
  return encodeRgbaPng(makeGhostSheetPixels(), GHOST_ART_W * GHOST_SHEET_COLUMNS, GHOST_ART_H * GHOST_SHEET_ROWS);
}
