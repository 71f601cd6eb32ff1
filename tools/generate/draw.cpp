/*
 * Draws shapes and text into an Image in memory. A shape is a function that tells whether a point
 * lies inside it; fillShape samples that function over a pixel box, turns the hits into coverage
 * and, for soft fills, passes the colour to blend, which mixes it in. Text goes through face,
 * which readies a shared FreeType face, and walk, which places the glyphs along the line for
 * measuring and drawing alike. Between openTextLog and closeTextLog a per-thread log collects the
 * ink bounds of drawn text.
 */
#include "tools/generate/draw.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#ifndef RAVOLT_FONT_DIR
#define RAVOLT_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace draw {

// Each channel is clamped before packing, so an overshoot saturates instead of spilling into the
// channel above it.
uint32_t rgb(int r, int g, int b) {
  auto c = [](int v) { return (uint32_t)std::clamp(v, 0, 255); };
  return c(r) << 16 | c(g) << 8 | c(b);
}
int red(uint32_t c) { return (c >> 16) & 255; }
int green(uint32_t c) { return (c >> 8) & 255; }
int blue(uint32_t c) { return c & 255; }

// Channels round to the nearest integer: black towards white at 0.35 gives 89.25, stored as 89.
uint32_t mix(uint32_t a, uint32_t b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  auto m = [t](int x, int y) { return (int)std::lround(x + (y - x) * t); };
  return rgb(m(red(a), red(b)), m(green(a), green(b)), m(blue(a), blue(b)));
}

uint32_t shade(uint32_t c, double f) {
  return rgb((int)std::lround(red(c) * f), (int)std::lround(green(c) * f),
             (int)std::lround(blue(c) * f));
}

void blend(Image& img, int x, int y, uint32_t c, double alpha) {
  // Clipping here lets glyphs hang over the picture's edge without a check in the text code.
  if (x < 0 || y < 0 || x >= img.width || y >= img.height || alpha <= 0) return;
  uint32_t& p = img.at(x, y);
  p = alpha >= 1 ? (c & 0xFFFFFF) : mix(p, c, alpha);
}

void fillRect(Image& img, int x0, int y0, int x1, int y1, uint32_t c) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, img.width), y1 = std::min(y1, img.height);
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) img.at(x, y) = c;
}

void vGradient(Image& img, int x0, int y0, int x1, int y1, uint32_t top, uint32_t bottom) {
  for (int y = std::max(y0, 0); y < std::min(y1, img.height); y++) {
    // The ramp counts from the unclipped y0, so cutting the rectangle at the picture's edge does
    // not shift its colours. Dividing by the height less one puts bottom exactly on the last row:
    // five rows get 0, 0.25, 0.5, 0.75 and 1. A single row takes top and avoids a division by
    // zero.
    uint32_t c = mix(top, bottom, y1 - y0 > 1 ? double(y - y0) / (y1 - y0 - 1) : 0);
    fillRect(img, x0, y, x1, y + 1, c);
  }
}

void fillShape(Image& img, int x0, int y0, int x1, int y1, const Inside& inside, const Paint& paint,
               int samples, bool hard, double opacity) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, img.width), y1 = std::min(y1, img.height);
  int total = samples * samples;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      int hit = 0;
      // Samples sit at the centres of the sub-squares: four per side give offsets 0.125, 0.375,
      // 0.625 and 0.875.
      for (int sy = 0; sy < samples; sy++)
        for (int sx = 0; sx < samples; sx++)
          hit += inside(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples);
      if (hit == 0) continue;
      if (hard) {
        // With sixteen samples, eight hits paint the pixel and seven leave it alone.
        if (2 * hit >= total) img.at(x, y) = paint(x, y) & 0xFFFFFF;
      } else {
        // opacity is a double and multiplies first, so the division keeps its fraction: 12 hits of
        // 16 at opacity 0.22 give 0.165.
        blend(img, x, y, paint(x, y), opacity * hit / total);
      }
    }
}

void fillShape(Image& img, int x0, int y0, int x1, int y1, const Inside& inside, uint32_t c,
               int samples, bool hard, double opacity) {
  fillShape(img, x0, y0, x1, y1, inside, [c](int, int) { return c; }, samples, hard, opacity);
}

Inside roundRect(double x0, double y0, double x1, double y1, double r) {
  return [=](double x, double y) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    // This is the nearest point of the rectangle shrunk by r; staying within r of it rounds the
    // corners and keeps the sides straight. In a 10 x 10 box at the origin with r = 2, (0.5, 0.5)
    // clamps to (2, 2), and the squared distance 4.5 exceeds 4, so it is outside. r must not
    // exceed half the shorter side, or clamp gets reversed limits.
    double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  };
}

Inside circle(double cx, double cy, double r) {
  return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

Inside ring(double cx, double cy, double r0, double r1) {
  return [=](double x, double y) {
    double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return d >= r0 * r0 && d <= r1 * r1;
  };
}

Inside polygon(std::vector<Point> pts) {
  return [pts = std::move(pts)](double x, double y) {
    bool in = false;
    // Starting j at the last point closes the outline. With no points the loop does not run, so
    // the wrapped index goes unused.
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      const Point &a = pts[i], &b = pts[j];
      // Even-odd rule: each edge crossed to the right of the point flips the answer. Comparing
      // both ends with the same strict test counts a shared vertex consistently and skips
      // horizontal edges, so the divisor is not zero.
      if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
  };
}

Inside segment(double x0, double y0, double x1, double y1, double halfWidth) {
  return [=](double x, double y) {
    double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    // Holding t within the segment's ends gives strokes round caps; a segment of no length becomes
    // a disc.
    double t = len2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.0, 1.0) : 0;
    double ex = x - (x0 + t * dx), ey = y - (y0 + t * dy);
    return ex * ex + ey * ey <= halfWidth * halfWidth;
  };
}

void fillRoundRect(Image& img, double x0, double y0, double x1, double y1, double r, uint32_t c) {
  fillShape(img, (int)std::floor(x0), (int)std::floor(y0), (int)std::ceil(x1) + 1,
            (int)std::ceil(y1) + 1, roundRect(x0, y0, x1, y1, r), c);
}

void fillCircle(Image& img, double cx, double cy, double r, uint32_t c) {
  fillShape(img, (int)std::floor(cx - r), (int)std::floor(cy - r), (int)std::ceil(cx + r) + 1,
            (int)std::ceil(cy + r) + 1, circle(cx, cy, r), c);
}

void fillPolygon(Image& img, const std::vector<Point>& pts, uint32_t c) {
  // The reversed starting limits leave an empty box for an empty list, so nothing is drawn.
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (const Point& p : pts) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  fillShape(img, (int)std::floor(x0), (int)std::floor(y0), (int)std::ceil(x1) + 1,
            (int)std::ceil(y1) + 1, polygon(pts), c);
}

void line(Image& img, double x0, double y0, double x1, double y1, double width, uint32_t c) {
  double h = width / 2;
  fillShape(img, (int)std::floor(std::min(x0, x1) - h), (int)std::floor(std::min(y0, y1) - h),
            (int)std::ceil(std::max(x0, x1) + h) + 1, (int)std::ceil(std::max(y0, y1) + h) + 1,
            segment(x0, y0, x1, y1, h), c);
}

void button(Image& img, int x0, int y0, int x1, int y1, uint32_t base) {
  // Dark rim, then a face lit from above; all inside the inclusive bounds.
  double r = std::min(x1 - x0, y1 - y0) * 0.22;
  // The button's bounds include x1 and y1 while fills stop short of theirs, hence the + 1.
  fillShape(img, x0, y0, x1 + 1, y1 + 1, roundRect(x0, y0, x1 + 1, y1 + 1, r), shade(base, 0.35));
  uint32_t top = mix(base, 0xFFFFFF, 0.35), bottom = shade(base, 0.75);
  int h = y1 - y0;
  fillShape(img, x0, y0, x1 + 1, y1 + 1, roundRect(x0 + 1.5, y0 + 1.5, x1 - 0.5, y1 - 0.5, r - 1),
            [=](int, int y) { return mix(top, bottom, double(y - y0) / std::max(h, 1)); });
  // Soft gloss over the upper half.
  fillShape(img, x0, y0, x1 + 1, y0 + h / 2 + 1,
            roundRect(x0 + 3, y0 + 3, x1 - 2, y0 + h * 0.48, std::max(r - 3, 1.0)), 0xFFFFFFu, 4,
            false, 0.22);
}

// FreeType faces, opened once per file.
namespace {
FT_Library library() {
  // The initialiser runs once, on first use, and the library stays open until the process ends.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l)) {
      fprintf(stderr, "ravolt-tool: FreeType does not start\n");
      exit(1);
    }
    return l;
  }();
  return lib;
}

// Only fonts-dejavu-core is required, so the oblique styles are the upright
// faces slanted here.
struct FontFile {
  std::string file;
  // Sideways shift per unit of height: at 0.2 a point 30 pixels above the baseline moves 6 to the
  // right.
  double slant;
};
FontFile fontFile(const std::string& font) {
  if (font == "DejaVuSans-BoldOblique.ttf") return {"DejaVuSans-Bold.ttf", 0.2};
  if (font == "DejaVuSans-Oblique.ttf") return {"DejaVuSans.ttf", 0.2};
  return {font, 0};
}

// The face at a size, slanted as its style asks and narrowed by xScale.
FT_Face face(const char* font, int px, double xScale = 1.0) {
  static std::map<std::string, FT_Face> faces;
  FontFile ff = fontFile(font);
  // Keyed by the real file, so an upright style and its oblique share one face.
  auto it = faces.find(ff.file);
  if (it == faces.end()) {
    std::string path = std::string(RAVOLT_FONT_DIR) + "/" + ff.file;
    FT_Face f = nullptr;
    if (FT_New_Face(library(), path.c_str(), 0, &f)) {
      fprintf(stderr, "ravolt-tool: %s: cannot open the font (install fonts-dejavu-core)\n",
              path.c_str());
      exit(1);
    }
    it = faces.emplace(ff.file, f).first;
  }
  FT_Matrix m = {(FT_Fixed)std::lround(xScale * 65536), (FT_Fixed)std::lround(ff.slant * 65536), 0,
                 0x10000};
  // Set on every call, because the shared face still holds its last user's slant, narrowing and
  // size. FreeType applies the transform as a glyph is loaded, so this has to come before any
  // loading.
  FT_Set_Transform(it->second, &m, nullptr);
  FT_Set_Pixel_Sizes(it->second, 0, px);
  return it->second;
}

std::vector<uint32_t> decode(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = s[i];
    // The lead byte gives the number of bytes that follow. For the pound sign, 0xC2 0xA3, n is 1,
    // the mask 0x1F leaves 2, and 2 << 6 | 0x23 makes 0xA3.
    int n = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    uint32_t cp = n == 0 ? b : b & (0x3F >> n);
    for (int k = 1; k <= n && i + k < s.size(); k++) cp = cp << 6 | (s[i + k] & 0x3F);
    out.push_back(cp);
    i += n + 1;
  }
  return out;
}

// Calls each with every loaded glyph and its pen position, and returns the total advance. The
// glyph slot is reused by the next load, so each must finish with it before returning.
template <class F>
int walk(const std::string& s, int px, const char* font, F&& each) {
  FT_Face f = face(font, px);
  int pen = 0;
  FT_UInt prev = 0;
  for (uint32_t cp : decode(s)) {
    FT_UInt gi = FT_Get_Char_Index(f, cp);
    // Index 0 is the missing glyph, which takes no kerning. Kerning and advances come in 1/64
    // pixel, so >> 6 makes whole pixels.
    if (prev && gi && FT_HAS_KERNING(f)) {
      FT_Vector k;
      if (!FT_Get_Kerning(f, prev, gi, FT_KERNING_DEFAULT, &k)) pen += k.x >> 6;
    }
    if (FT_Load_Glyph(f, gi, FT_LOAD_RENDER)) continue;
    each(f->glyph, pen);
    pen += f->glyph->advance.x >> 6;
    prev = gi;
  }
  return pen;
}
}  // namespace

namespace {
// Null while no log is open.
thread_local std::unique_ptr<std::vector<TextBox>> textLog;
thread_local bool logPaused = false;
}  // namespace

// Opening again discards whatever an earlier log had gathered.
void openTextLog() { textLog = std::make_unique<std::vector<TextBox>>(); }

std::vector<TextBox> closeTextLog() {
  std::vector<TextBox> out;
  if (textLog) out.swap(*textLog);
  textLog.reset();
  return out;
}

int textWidth(const std::string& s, int px, const char* font) {
  return walk(s, px, font, [](FT_GlyphSlot, int) {});
}

int text(Image& img, const std::string& s, double x, int baseline, int px, uint32_t c, Align align,
         const char* font) {
  int w = textWidth(s, px, font);
  // Measuring first lets centred and right-aligned text find its left edge, which is then rounded
  // to a whole pixel.
  int left = (int)std::lround(align == Align::Left ? x : align == Align::Centre ? x - w / 2.0 : x - w);
  // Faint anti-aliasing does not count as ink for the log.
  TextBox box{1 << 30, 1 << 30, -(1 << 30), -(1 << 30), s};
  int advance = walk(s, px, font, [&](FT_GlyphSlot g, int pen) {
    const FT_Bitmap& bm = g->bitmap;
    for (unsigned r = 0; r < bm.rows; r++)
      for (unsigned col = 0; col < bm.width; col++) {
        // Rows are pitch bytes apart, which can be more than the width.
        int a = bm.buffer[r * bm.pitch + col];
        if (!a) continue;
        int ix = left + pen + g->bitmap_left + col, iy = baseline - g->bitmap_top + r;
        blend(img, ix, iy, c, a / 255.0);
        if (a >= 64) {
          box.x0 = std::min(box.x0, ix), box.x1 = std::max(box.x1, ix);
          box.y0 = std::min(box.y0, iy), box.y1 = std::max(box.y1, iy);
        }
      }
  });
  // Text without ink, such as spaces, leaves the box reversed and is not logged.
  if (textLog && !logPaused && box.x0 <= box.x1) textLog->push_back(box);
  return advance;
}

void outlinedText(Image& img, const std::string& s, double x, int baseline, int px, uint32_t c,
                  uint32_t outline, Align align, const char* font) {
  // The eight shifted copies stay out of the log, so the text is logged once, by the final draw on
  // top.
  logPaused = true;
  for (int dy = -1; dy <= 1; dy++)
    for (int dx = -1; dx <= 1; dx++)
      if (dx || dy) text(img, s, x + dx, baseline + dy, px, outline, align, font);
  logPaused = false;
  // The size shows whether the draw added a box; without this check, inkless text would widen the
  // previous entry.
  size_t logged = textLog ? textLog->size() : 0;
  text(img, s, x, baseline, px, c, align, font);
  if (textLog && textLog->size() > logged) {
    TextBox& b = textLog->back();  // the outline widens the ink by a pixel
    b.x0--, b.y0--, b.x1++, b.y1++;
  }
}

void paragraph(Image& img, const std::vector<std::string>& lines, int x, int baseline, int px,
               int lineHeight, uint32_t c, const char* font) {
  for (size_t i = 0; i < lines.size(); i++)
    text(img, lines[i], x, baseline + (int)i * lineHeight, px, c, Align::Left, font);
}

Glyph renderGlyph(uint32_t codepoint, int px, double xScale, const char* font) {
  FT_Face f = face(font, px, xScale);
  Glyph g;
  // If loading fails, the caller gets an empty glyph of zero size.
  if (!FT_Load_Char(f, codepoint, FT_LOAD_RENDER)) {
    const FT_Bitmap& bm = f->glyph->bitmap;
    g.width = bm.width, g.rows = bm.rows;
    g.left = f->glyph->bitmap_left, g.top = f->glyph->bitmap_top;
    // The bitmap is copied out because the face's next load overwrites it.
    g.coverage.resize((size_t)g.width * g.rows);
    for (int r = 0; r < g.rows; r++)
      for (int c = 0; c < g.width; c++) g.coverage[(size_t)r * g.width + c] = bm.buffer[r * bm.pitch + c];
  }
  return g;
}

}  // namespace draw
