// The desktop icon is the race car's speedometer (tools/generate/art.cpp):
// the same bezel, face, red band, ticks and white needle, with the car's red
// on the hub. Each part is one entry in a list that both the rasteriser and
// the SVG writer walk, so the PNG sizes and the scalable icon cannot drift.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/generate/draw.h"
#include "tools/generate/icon.h"

// Builds a dial on a 256-unit square as a stack of flat shapes and delivers it either as packed
// ARGB pixels at a requested size or as SVG text. parts() fixes the paint order, back to front,
// and both outputs start from a fresh copy of its list, so they share no mutable state and can be
// called in any order. For pixels, each part becomes an inside test plus a bounding box, is
// sampled for coverage and is blended over what lies beneath; for SVG, each becomes one element.
const int kIconSizes[8] = {16, 22, 24, 32, 48, 64, 128, 256};

namespace {

constexpr double kPi = 3.14159265358979323846;
// Geometry on a 256-unit square.
constexpr double kC = 128, kBezel = 120, kRim = 111, kFace = 107;
constexpr uint32_t kBezelTop = 0xd6d9e0, kBezelBottom = 0x5a5e68;
constexpr uint32_t kRimColour = 0x17181c, kFaceColour = 0x2c2c2c;
constexpr uint32_t kRed = 0xd02020, kTick = 0xffffff, kMinorTick = 0xa0a0a0;
constexpr uint32_t kNeedle = 0xffffff, kHub = 0xc81e24;
// The band ends past pi, so its last 18 degrees dip below the horizontal on the right. The
// needle's 126 degrees stop short of the band's start at 144.
constexpr double kBandFrom = 0.8 * kPi, kBandTo = 1.1 * kPi, kBandInner = 88;
constexpr double kNeedleAngle = 0.7 * kPi, kNeedleLength = 98;

// Angles as the game's needle: 0 points left, pi right, through the top.
draw::Point onDial(double angle, double r) { return {kC - std::cos(angle) * r, kC - std::sin(angle) * r}; }

// parts() fills this by position, so reordering the fields would silently shift its values. Fields
// that a kind does not use stay zero, and bounds() relies on that for width.
struct Part {
  enum Kind { Circle, Band, Tick, Needle } kind;
  double a = 0, a2 = 0;              // band: a..a2; tick and needle: a
  double r0 = 0, r1 = 0, width = 0;  // circle: r1; band and tick: r0..r1; needle: length r1
  uint32_t colour = 0;
  bool gradient = false;
  int minSize = 0;  // left out of smaller pictures
};

std::vector<Part> parts() {
  std::vector<Part> list;
  // Each smaller disc hides the middle of the one before, leaving a bezel ring 9 units wide and a
  // rim of 4.
  list.push_back({Part::Circle, 0, 0, 0, kBezel, 0, 0, true});
  list.push_back({Part::Circle, 0, 0, 0, kRim, 0, kRimColour});
  list.push_back({Part::Circle, 0, 0, 0, kFace, 0, kFaceColour});
  list.push_back({Part::Band, kBandFrom, kBandTo, kBandInner, kFace, 0, kRed});
  // Nineteen ticks 10 degrees apart run from left to right over the top; every third is major,
  // giving seven at 30-degree steps.
  for (int k = 0; k <= 18; k++) {
    bool major = k % 3 == 0;
    // Below 24 pixels no tick is drawn, from 24 only the major ones, and from 64 the minor ones
    // too. At 16 pixels a major tick would be under half a pixel wide.
    list.push_back({Part::Tick, k * kPi / 18, 0, major ? 80.0 : 92.0, 104, major ? 7.0 : 3.5,
                    major ? kTick : kMinorTick, false, major ? 24 : 64});
  }
  // Follows the ticks so the blade lies over them; the hub comes last and covers the pivot, with 5
  // units of the tail showing behind it.
  list.push_back({Part::Needle, kNeedleAngle, 0, 0, kNeedleLength, 14, kNeedle});
  list.push_back({Part::Circle, 0, 0, 0, 17, 0, kHub});
  return list;
}

// The needle: a tapering blade from behind the hub to its tip.
std::vector<draw::Point> needleOutline(const Part& p) {
  double dx = -std::cos(p.a), dy = -std::sin(p.a);  // towards the tip
  double nx = -dy, ny = dx;
  // With width 14 the blade is 8.4 across at the tail, 14 at the centre and 5 at the tip. The
  // points go up one side and down the other; another order would make the outline cross itself.
  double back = 22, base = p.width / 2, tip = 2.5;
  return {{kC - dx * back + nx * base * 0.6, kC - dy * back + ny * base * 0.6},
          {kC + nx * base, kC + ny * base},
          {kC + dx * p.r1 + nx * tip, kC + dy * p.r1 + ny * tip},
          {kC + dx * p.r1 - nx * tip, kC + dy * p.r1 - ny * tip},
          {kC - nx * base, kC - ny * base},
          {kC - dx * back - nx * base * 0.6, kC - dy * back - ny * base * 0.6}};
}

draw::Inside insideTest(const Part& p) {
  switch (p.kind) {
    case Part::Circle:
      return draw::circle(kC, kC, p.r1);
    case Part::Band:
      return [p](double x, double y) {
        double dx = x - kC, dy = kC - y, d = std::hypot(dx, dy);
        // Negating dx puts zero at the left, matching onDial.
        double a = std::atan2(dy, -dx);
        // atan2 jumps from pi to -pi at the right, in the middle of the band. Lifting the lower
        // right quarter closes that gap: -0.95 pi becomes 1.05 pi and falls inside. The jump now
        // sits at the bottom, so an arc crossing there would not work.
        if (a < -kPi / 2) a += 2 * kPi;
        return d >= p.r0 && d <= p.r1 && a >= p.a && a <= p.a2;
      };
    case Part::Tick: {
      draw::Point from = onDial(p.a, p.r0), to = onDial(p.a, p.r1);
      return draw::segment(from.x, from.y, to.x, to.y, p.width / 2);
    }
    case Part::Needle:
      return draw::polygon(needleOutline(p));
  }
  return [](double, double) { return false; };
}

// The part's bounds on the 256-unit square, so that only its pixels are sampled.
void bounds(const Part& p, double* x0, double* y0, double* x1, double* y1) {
  std::vector<draw::Point> pts;
  if (p.kind == Part::Tick) {
    pts = {onDial(p.a, p.r0), onDial(p.a, p.r1)};
  } else if (p.kind == Part::Needle) {
    pts = needleOutline(p);
  } else {
    // A band gets its whole disc's square; the inside test rejects the excess.
    pts = {{kC - p.r1, kC - p.r1}, {kC + p.r1, kC + p.r1}};
  }
  *x0 = *y0 = 256;
  *x1 = *y1 = 0;
  // Padding by the full width leaves room for a tick's thickness, which extends only half that far
  // to each side.
  for (const draw::Point& q : pts) {
    *x0 = std::min(*x0, q.x - p.width), *x1 = std::max(*x1, q.x + p.width);
    *y0 = std::min(*y0, q.y - p.width), *y1 = std::max(*y1, q.y + p.width);
  }
}

uint32_t bezelColour(double y) {
  return draw::mix(kBezelTop, kBezelBottom, std::clamp((y - (kC - kBezel)) / (2 * kBezel), 0.0, 1.0));
}

std::string hex(uint32_t c) {
  char text[8];
  // A hash, six digits and the terminator fill the buffer exactly; the mask keeps a higher byte
  // from pushing digits out.
  snprintf(text, sizeof text, "#%06x", c & 0xffffff);
  return text;
}

std::string num(double v) {
  char text[32];
  snprintf(text, sizeof text, "%.2f", v);
  return text;
}

}  // namespace

IconImage makeIcon(int size) {
  // Premultiplied floating-point channels while the parts are laid over each other.
  std::vector<double> r((size_t)size * size), g(r.size()), b(r.size()), a(r.size());
  // Units per pixel: 16 for a 16-pixel icon, 1 at 256.
  double unit = 256.0 / size;
  const int samples = 8;
  for (const Part& p : parts()) {
    if (size < p.minSize) continue;
    draw::Inside inside = insideTest(p);
    double bx0, by0, bx1, by1;
    bounds(p, &bx0, &by0, &bx1, &by1);
    // The casts truncate, so the box is widened by a pixel or so and then clipped to the image;
    // the upper ends are exclusive.
    int px0 = std::max(0, (int)(bx0 / unit) - 1), px1 = std::min(size, (int)(bx1 / unit) + 2);
    int py0 = std::max(0, (int)(by0 / unit) - 1), py1 = std::min(size, (int)(by1 / unit) + 2);
    for (int y = py0; y < py1; y++)
      for (int x = px0; x < px1; x++) {
        int hit = 0;
        for (int sy = 0; sy < samples; sy++)
          for (int sx = 0; sx < samples; sx++)
            hit += inside((x + (sx + 0.5) / samples) * unit, (y + (sy + 0.5) / samples) * unit);
        if (!hit) continue;
        double cover = (double)hit / (samples * samples);
        // The gradient is read once per pixel, at its centre row, not per sample.
        uint32_t c = p.gradient ? bezelColour((y + 0.5) * unit) : p.colour;
        size_t i = (size_t)y * size + x;
        // Coverage acts as the part's opacity: two half-covered layers give an alpha of 0.5, then
        // 0.75.
        r[i] = draw::red(c) / 255.0 * cover + r[i] * (1 - cover);
        g[i] = draw::green(c) / 255.0 * cover + g[i] * (1 - cover);
        b[i] = draw::blue(c) / 255.0 * cover + b[i] * (1 - cover);
        a[i] = cover + a[i] * (1 - cover);
      }
  }
  IconImage icon;
  icon.size = size;
  icon.pixels.resize(r.size());
  auto byte = [](double v) { return (uint32_t)std::clamp((int)std::lround(v * 255), 0, 255); };
  for (size_t i = 0; i < r.size(); i++) {
    double alpha = a[i];
    // Untouched pixels are skipped, which also avoids dividing by zero when the premultiplication
    // is undone below.
    if (alpha <= 0) continue;
    icon.pixels[i] = byte(alpha) << 24 | byte(r[i] / alpha) << 16 | byte(g[i] / alpha) << 8 | byte(b[i] / alpha);
  }
  return icon;
}

std::string makeIconSvg() {
  // The gradient uses absolute coordinates, 8 to 248, the same span as bezelColour.
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
      "  <defs>\n"
      "    <linearGradient id=\"bezel\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"" +
      num(kC - kBezel) + "\" x2=\"0\" y2=\"" + num(kC + kBezel) +
      "\">\n"
      "      <stop offset=\"0\" stop-color=\"" +
      hex(kBezelTop) + "\"/>\n      <stop offset=\"1\" stop-color=\"" + hex(kBezelBottom) +
      "\"/>\n"
      "    </linearGradient>\n"
      "  </defs>\n";
  // minSize is not consulted here, so the scalable picture keeps every tick.
  for (const Part& p : parts()) {
    std::string fill = p.gradient ? "url(#bezel)" : hex(p.colour);
    switch (p.kind) {
      case Part::Circle:
        svg += "  <circle cx=\"" + num(kC) + "\" cy=\"" + num(kC) + "\" r=\"" + num(p.r1) + "\" fill=\"" + fill +
               "\"/>\n";
        break;
      case Part::Band: {
        // Outer arc clockwise on screen, inner arc back.
        draw::Point o0 = onDial(p.a, p.r1), o1 = onDial(p.a2, p.r1);
        draw::Point i0 = onDial(p.a, p.r0), i1 = onDial(p.a2, p.r0);
        // The large-arc flags are 0 because the band spans 54 degrees; one over half a turn would
        // need 1.
        svg += "  <path d=\"M " + num(o0.x) + " " + num(o0.y) + " A " + num(p.r1) + " " + num(p.r1) +
               " 0 0 1 " + num(o1.x) + " " + num(o1.y) + " L " + num(i1.x) + " " + num(i1.y) + " A " +
               num(p.r0) + " " + num(p.r0) + " 0 0 0 " + num(i0.x) + " " + num(i0.y) + " Z\" fill=\"" + fill +
               "\"/>\n";
        break;
      }
      case Part::Tick: {
        draw::Point from = onDial(p.a, p.r0), to = onDial(p.a, p.r1);
        // The stroke takes the full width, where insideTest passes half of it as a reach from the
        // centre line.
        svg += "  <line x1=\"" + num(from.x) + "\" y1=\"" + num(from.y) + "\" x2=\"" + num(to.x) + "\" y2=\"" +
               num(to.y) + "\" stroke=\"" + fill + "\" stroke-width=\"" + num(p.width) +
               "\" stroke-linecap=\"round\"/>\n";
        break;
      }
      case Part::Needle: {
        svg += "  <polygon points=\"";
        std::vector<draw::Point> outline = needleOutline(p);
        for (size_t i = 0; i < outline.size(); i++) {
          if (i) svg += ' ';
          svg += num(outline[i].x) + "," + num(outline[i].y);
        }
        svg += "\" fill=\"" + fill + "\"/>\n";
        break;
      }
    }
  }
  svg += "</svg>\n";
  return svg;
}
