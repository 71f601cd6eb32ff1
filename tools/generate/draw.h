// Small drawing kit for the generated pictures: anti-aliased shapes by
// supersampling an inside test, gradients, and text through FreeType.
// Everything is plain arithmetic on Image, so the output is deterministic.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "tools/generate/content.h"

namespace draw {

struct Point {
  double x, y;
};

uint32_t rgb(int r, int g, int b);
int red(uint32_t c);
int green(uint32_t c);
int blue(uint32_t c);
// a + (b - a) * t per channel, t in 0..1.
uint32_t mix(uint32_t a, uint32_t b, double t);
// Channels scaled by f and clamped.
uint32_t shade(uint32_t c, double f);

// Blends colour c over the pixel with coverage alpha (0..1); ignores points off the image.
void blend(Image& img, int x, int y, uint32_t c, double alpha);

// Fills every pixel whose centre lies in [x0, x1) x [y0, y1).
void fillRect(Image& img, int x0, int y0, int x1, int y1, uint32_t c);
// Vertical gradient from top colour to bottom colour over the rectangle.
void vGradient(Image& img, int x0, int y0, int x1, int y1, uint32_t top, uint32_t bottom);

using Inside = std::function<bool(double x, double y)>;
using Paint = std::function<uint32_t(int x, int y)>;

// Fills the shape given by an inside test, within the pixel box [x0,x1) x [y0,y1).
// samples x samples sub-pixel tests give the coverage. With hard set, a pixel
// is painted fully when at least half is covered and left alone otherwise
// (for pictures whose untouched pixels must stay exactly as they are).
// opacity scales the coverage (soft fills only).
void fillShape(Image& img, int x0, int y0, int x1, int y1, const Inside& inside, const Paint& paint,
               int samples = 4, bool hard = false, double opacity = 1.0);
void fillShape(Image& img, int x0, int y0, int x1, int y1, const Inside& inside, uint32_t c,
               int samples = 4, bool hard = false, double opacity = 1.0);

// Inside tests of common shapes (coordinates in pixels, pixel centres at +0.5).
Inside roundRect(double x0, double y0, double x1, double y1, double r);
Inside circle(double cx, double cy, double r);
Inside ring(double cx, double cy, double r0, double r1);
Inside polygon(std::vector<Point> pts);
Inside segment(double x0, double y0, double x1, double y1, double halfWidth);

// Convenience fills with anti-aliasing.
void fillRoundRect(Image& img, double x0, double y0, double x1, double y1, double r, uint32_t c);
void fillCircle(Image& img, double cx, double cy, double r, uint32_t c);
void fillPolygon(Image& img, const std::vector<Point>& pts, uint32_t c);
void line(Image& img, double x0, double y0, double x1, double y1, double width, uint32_t c);

// A bevelled push button filling the rectangle (inclusive pixel bounds, as the
// mouse areas are given), in the base colour.
void button(Image& img, int x0, int y0, int x1, int y1, uint32_t base);

// Text. Fonts are DejaVu file names ("DejaVuSans-Bold.ttf"); sizes are pixel
// heights of the em. The strings are UTF-8.
enum class Align { Left, Centre, Right };
int textWidth(const std::string& text, int px, const char* font = "DejaVuSans-Bold.ttf");
// Draws text with its baseline at row baseline; x is the left edge, centre or
// right edge depending on align. Returns the advance width.
int text(Image& img, const std::string& text, double x, int baseline, int px, uint32_t c,
         Align align = Align::Left, const char* font = "DejaVuSans-Bold.ttf");
// Text with a one-pixel dark outline around the glyphs, for text over pictures.
void outlinedText(Image& img, const std::string& text, double x, int baseline, int px, uint32_t c,
                  uint32_t outline, Align align = Align::Left,
                  const char* font = "DejaVuSans-Bold.ttf");
// Ink boxes of the texts drawn on this thread while a log is open, so that
// tests can check a layout: nothing overlaps, nothing lands where the game
// draws. Drawing is the same with or without a log.
struct TextBox {
  int x0, y0, x1, y1;  // bounds included; empty text draws no box
  std::string text;
};
void openTextLog();
std::vector<TextBox> closeTextLog();

// Left-aligned lines, one per entry, lineHeight apart.
void paragraph(Image& img, const std::vector<std::string>& lines, int x, int baseline, int px,
               int lineHeight, uint32_t c, const char* font = "DejaVuSans.ttf");

// Renders one character as an 8-bit coverage bitmap (rows top to bottom) with
// its placement relative to the pen on the baseline. xScale squeezes it
// horizontally. Used by the font strip.
struct Glyph {
  int width = 0, rows = 0;
  int left = 0, top = 0;  // bitmap's left edge from the pen, top edge above the baseline
  std::vector<uint8_t> coverage;
};
Glyph renderGlyph(uint32_t codepoint, int px, double xScale, const char* font);

}  // namespace draw
