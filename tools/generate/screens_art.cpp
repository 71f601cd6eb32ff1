// The 640 x 480 screen pictures: splash, car set-up and its help, and each
// track's front page and its help. Positions are window pixels, y from the
// top. The buttons sit exactly inside the game's mouse areas, and the places
// where the game writes over a picture (qualifying time, loading bar,
// performance graph, keyboard panel, report card) are kept plain.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "screens/button_layout.h"
#include "tools/generate/draw.h"

using namespace draw;

namespace {

constexpr int W = 640, H = 480;

// Palette.
constexpr uint32_t kNavyTop = 0x13203a, kNavyBottom = 0x070b16;
constexpr uint32_t kPanel = 0x1a2742, kPanelEdge = 0x3b5078;
constexpr uint32_t kText = 0xf2f4f8, kDim = 0xa9b6cc, kAccent = 0xff9a2e;
constexpr uint32_t kHelpBlue = 0x2f6fd0, kStartGreen = 0x25a244, kSetupOrange = 0xe07a1f;
constexpr uint32_t kBackSteel = 0x56708f, kKeysPurple = 0x7b55c4, kStepSteel = 0x3d5373;
// Behind the report card: near-black board, near-white timing sheet.
constexpr uint32_t kBoard = 0x0a0c11, kSheet = 0xfbfaf5;

// A mouse area, bounds included: the game's own button layout.
using Area = ButtonArea;
// Buttons shared by the front page and the car set-up screen (right-hand column).
constexpr Area kHelp = BUTTON_HELP, kMiddle = BUTTON_MIDDLE, kLower = BUTTON_LOWER;
// Car set-up steps.
constexpr Area kGearUp = BUTTON_GEAR_UP, kGearDown = BUTTON_GEAR_DOWN;
constexpr Area kWingUp = BUTTON_WING_UP, kWingDown = BUTTON_WING_DOWN;

void backdrop(Image& img) {
  vGradient(img, 0, 0, W, H, kNavyTop, kNavyBottom);
  // Faint diagonal speed streaks on the right, away from the text areas.
  for (int i = 0; i < 9; i++) {
    double x = 470 + i * 22;
    Inside streak = segment(x, 480, x + 170, 0, 1.2 + (i % 3) * 0.6);
    // Row by row over the few pixels the streak can reach there (it leans
    // 170 across 480 rows and is under 2.5 wide; 8 pixels either side is
    // plenty): every pixel it touches is blended once, as over the whole box.
    for (int y = 0; y < H; y++) {
      double across = x + 170.0 * (480 - y) / 480;
      int from = std::max(440, (int)across - 8 - 1), to = std::min(W, (int)across + 8 + 1);
      fillShape(img, from, y, to, y + 1, streak, 0xffffff, 4, false, 0.035);
    }
  }
}

void panel(Image& img, int x0, int y0, int x1, int y1, uint32_t fill = kPanel,
           uint32_t edge = kPanelEdge) {
  fillRoundRect(img, x0, y0, x1, y1, 8, edge);
  fillRoundRect(img, x0 + 1.5, y0 + 1.5, x1 - 1.5, y1 - 1.5, 7, fill);
}

// Text fitted to a width by reducing the size.
int fittedSize(const std::string& s, int px, int width, const char* font = "DejaVuSans-Bold.ttf") {
  while (px > 8 && textWidth(s, px, font) > width) px--;
  return px;
}

// The text cut to fit the width, with an ellipsis where it was cut.
std::string ellipsized(const std::string& s, int px, int width, const char* font) {
  if (textWidth(s, px, font) <= width) return s;
  std::string cut = s;
  while (!cut.empty() && textWidth(cut + "\xE2\x80\xA6", px, font) > width) {
    // One whole UTF-8 character: its continuation bytes, then its lead byte.
    while (!cut.empty() && (cut.back() & 0xC0) == 0x80) cut.pop_back();
    if (!cut.empty()) cut.pop_back();
  }
  while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  return cut + "\xE2\x80\xA6";
}

// Splits text into lines no wider than width.
std::vector<std::string> wrap(const std::string& s, int px, int width, const char* font) {
  std::vector<std::string> lines;
  std::string line, word;
  auto flush = [&] {
    if (word.empty()) return;
    std::string tryLine = line.empty() ? word : line + " " + word;
    if (!line.empty() && textWidth(tryLine, px, font) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = tryLine;
    }
    word.clear();
  };
  for (char ch : s) {
    if (ch == ' ') flush();
    else word += ch;
  }
  flush();
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// width: at most 66, what fits between the car panel and the picture's edge.
void caption(Image& img, const Area& a, int baseline, const std::string& s, int width = 62) {
  int cx = (a.x0 + a.x1 + 1) / 2;
  int px = fittedSize(s, 10, width);
  text(img, s, cx, baseline, px, kText, Align::Centre);
}

void questionButton(Image& img, const char* label = "HELP") {
  button(img, kHelp.x0, kHelp.y0, kHelp.x1, kHelp.y1, kHelpBlue);
  outlinedText(img, "?", (kHelp.x0 + kHelp.x1 + 1) / 2.0, 41, 30, 0xffffff, shade(kHelpBlue, 0.4),
               Align::Centre);
  caption(img, kHelp, 64, label, 66);
}

void startButton(Image& img) {
  const Area& a = kLower;
  button(img, a.x0, a.y0, a.x1, a.y1, kStartGreen);
  double cx = (a.x0 + a.x1 + 1) / 2.0, cy = (a.y0 + a.y1 + 1) / 2.0;
  fillPolygon(img, {{cx - 7, cy - 10}, {cx + 11, cy}, {cx - 7, cy + 10}}, shade(kStartGreen, 0.35));
  fillPolygon(img, {{cx - 8, cy - 10}, {cx + 10, cy}, {cx - 8, cy + 10}}, 0xffffff);
  caption(img, a, 169, "START");
}

void cog(Image& img, double cx, double cy, double r, uint32_t c, uint32_t hole) {
  fillShape(img, (int)(cx - r - 2), (int)(cy - r - 2), (int)(cx + r + 3), (int)(cy + r + 3),
            [=](double x, double y) {
              double dx = x - cx, dy = y - cy, d = std::hypot(dx, dy);
              double a = std::atan2(dy, dx);
              double tooth = std::cos(a * 8) > 0.25 ? r : r * 0.74;
              return d <= tooth && d >= r * 0.32;
            },
            c);
  (void)hole;
}

void setupButton(Image& img) {
  const Area& a = kMiddle;
  button(img, a.x0, a.y0, a.x1, a.y1, kSetupOrange);
  double cx = (a.x0 + a.x1 + 1) / 2.0, cy = (a.y0 + a.y1 + 1) / 2.0;
  cog(img, cx + 0.8, cy + 0.8, 11, shade(kSetupOrange, 0.4), 0);
  cog(img, cx, cy, 11, 0xffffff, 0);
  caption(img, a, 115, "CAR SET-UP");
}

void frontPageButton(Image& img) {
  const Area& a = kMiddle;
  button(img, a.x0, a.y0, a.x1, a.y1, kBackSteel);
  double cx = (a.x0 + a.x1 + 1) / 2.0, cy = (a.y0 + a.y1 + 1) / 2.0;
  // A back arrow.
  fillPolygon(img, {{cx - 13, cy}, {cx - 2, cy - 10}, {cx - 2, cy - 4}, {cx + 12, cy - 4},
                    {cx + 12, cy + 4}, {cx - 2, cy + 4}, {cx - 2, cy + 10}},
              0xffffff);
  caption(img, a, 115, "FRONT PAGE");
}

// The same picture serves the car set-up screen, where this button opens the
// keyboard set-up, and the keyboard set-up screen, where it leads back: the
// caption names both ends.
void keysButton(Image& img) {
  const Area& a = kLower;
  button(img, a.x0, a.y0, a.x1, a.y1, kKeysPurple);
  // A little keyboard: three rows of keys and a space bar.
  double x0 = a.x0 + 7, y0 = a.y0 + 7;
  for (int row = 0; row < 3; row++)
    for (int k = 0; k < 5; k++)
      fillRoundRect(img, x0 + k * 5.4 + (row == 1 ? 1.5 : 0), y0 + row * 4.6, x0 + k * 5.4 + 4 + (row == 1 ? 1.5 : 0),
                    y0 + row * 4.6 + 3.4, 0.8, 0xffffff);
  fillRoundRect(img, x0 + 5, y0 + 13.8, x0 + 22, y0 + 16.8, 0.8, 0xffffff);
  caption(img, a, 167, "KEYBOARD");
  // Up and down arrows between the two names: this button goes either way.
  double cx = (a.x0 + a.x1 + 1) / 2.0;
  for (int dir : {-1, 1}) {
    double x = cx + dir * 4, tip = dir < 0 ? 171 : 183, tail = dir < 0 ? 183 : 171;
    line(img, x, tip, x, tail, 1.6, kDim);
    fillPolygon(img, {{x - 3.5, tip - dir * 4.0}, {x + 3.5, tip - dir * 4.0}, {x, tip + dir * 0.5}}, kDim);
  }
  caption(img, a, 195, "CAR SET-UP");
}

// A stepper button with a big plus or minus.
void stepButton(Image& img, const Area& a, bool plus) {
  button(img, a.x0, a.y0, a.x1, a.y1, kStepSteel);
  double cx = (a.x0 + a.x1 + 1) / 2.0, cy = (a.y0 + a.y1 + 1) / 2.0;
  fillRoundRect(img, cx - 10, cy - 2.5, cx + 10, cy + 2.5, 1, 0xffffff);
  if (plus) fillRoundRect(img, cx - 2.5, cy - 10, cx + 2.5, cy + 10, 1, 0xffffff);
}

// The key list of a race, shared by both help pictures.
struct KeyLine {
  const char* key;
  const char* what;
  const char* brief;  // for the narrow list on the set-up help
};
const std::vector<KeyLine> kRaceKeys = {
    {"\xE2\x86\x91", "accelerate", "accelerate"},
    {"\xE2\x86\x93", "brake", "brake"},
    {"\xE2\x86\x90 \xE2\x86\x92", "steer", "steer"},
    {"1 - 4", "picture quality", "quality"},
    {"5 - 8", "view distance", "distance"},
    {"R", "frame rate display", "frame rate"},
    {"S", "sky picture on / off", "sky"},
    {"F", "full screen / window", "full screen"},
    {"L", "smooth filtering", "filtering"},
    {"B", "car view on / off", "car view"},
    {"I", "interlaced drawing", "interlace"},
    {"A", "autobrake assist", "autobrake"},
    {"E", "sound effects", "effects"},
    {"M", "music", "music"},
    {"Esc", "end the run", "end the run"},
    {"L Shift", "+ mouse: look around", "+ mouse: look"},
};
// Fixed keys beside the bindings: listed in full on the front page's help.
const std::vector<KeyLine> kMoreKeys = {
    {"P", "pause", "pause"},
    {"G", "ghost on / off", "ghost"},
    {"Backspace", "restart the run", "restart"},
    {"Enter", "back on the road", "respawn"},
    {"Right", "replay: 4x speed", "replay 4x"},
    {"F12", "screenshot", "screenshot"},
    {"Ctrl+Q", "quit", "quit"},
    {"PgUp PgDn", "other track", "other track"},
};

void keyCap(Image& img, int x, int baseline, const std::string& key, int px) {
  int w = std::max(textWidth(key, px) + 10, px + 8);
  fillRoundRect(img, x, baseline - px - 1, x + w, baseline + px * 0.35, 3, 0xd8dee8);
  fillRoundRect(img, x + 1, baseline - px, x + w - 1, baseline + px * 0.35 - 2, 3, 0xf4f6fa);
  text(img, key, x + w / 2.0, baseline - 1, px, 0x1a2438, Align::Centre);
}

// The key list in columns; keyColumn is the room left for the key caps.
void keyTable(Image& img, int x0, int y0, int x1, int lineHeight, int px, int columns,
              int keyColumn, bool brief = false, const std::vector<KeyLine>& keys = kRaceKeys) {
  int per = ((int)keys.size() + columns - 1) / columns;
  int colWidth = (x1 - x0) / columns;
  for (size_t i = 0; i < keys.size(); i++) {
    int col = (int)i / per, row = (int)i % per;
    int x = x0 + col * colWidth, base = y0 + row * lineHeight + px;
    keyCap(img, x, base, keys[i].key, px - 1);
    int capRight = x + std::max(textWidth(keys[i].key, px - 1) + 10, px + 7);
    text(img, brief ? keys[i].brief : keys[i].what, std::max(x + keyColumn, capRight + 5),
         base - 1, px, kText,
         Align::Left, "DejaVuSans.ttf");
  }
}

// A callout: text beside a button with a thin leader line to it.
void callout(Image& img, const Area& a, int textRight, int baseline, const std::string& s, int px,
             uint32_t c = kText) {
  int w = text(img, s, textRight, baseline, px, c, Align::Right, "DejaVuSans.ttf");
  (void)w;
  double ly = baseline - px * 0.35;
  line(img, textRight + 4, ly, a.x0 - 3, (a.y0 + a.y1) / 2.0, 1.2, kAccent);
}

void chequer(Image& img, int x0, int y0, int x1, int y1, int size, uint32_t a, uint32_t b) {
  for (int y = std::max(y0, 0); y < std::min(y1, H); y++)
    for (int x = std::max(x0, 0); x < std::min(x1, W); x++)
      img.at(x, y) = (((x - x0) / size + (y - y0) / size) & 1) ? a : b;
}

// The car in profile, for the set-up screen (nose to the right).
void carProfile(Image& img, double x, double y, double s, double wingAngle) {
  uint32_t body = 0xd8262b, dark = 0x1c1c22;
  auto P = [&](double px, double py) { return Point{x + px * s, y + py * s}; };
  // Shadow.
  fillShape(img, (int)(x - 10 * s), (int)(y + 14 * s), (int)(x + 120 * s), (int)(y + 22 * s),
            [&](double px, double py) {
              double dx = (px - (x + 55 * s)) / (62 * s), dy = (py - (y + 18 * s)) / (3 * s);
              return dx * dx + dy * dy <= 1;
            },
            0x000000, 4, false, 0.5);
  // Body: low nose on the right, cockpit, engine cover.
  fillPolygon(img, {P(-4, 4), P(8, -2), P(40, -4), P(48, -12), P(62, -12), P(70, -4), P(104, 0),
                    P(118, 6), P(118, 10), P(-4, 12)},
              body);
  fillPolygon(img, {P(-4, 9), P(118, 8), P(118, 10), P(-4, 12)}, shade(body, 0.6));
  // Helmet.
  fillCircle(img, x + 55 * s, y - 13 * s, 6 * s, 0xf2c230);
  fillRoundRect(img, x + 56 * s, y - 15 * s, x + 61 * s, y - 12 * s, 1, dark);
  // Rear wing on its pylon, tilted by the wing angle.
  fillPolygon(img, {P(2, -2), P(6, -2), P(6, -14), P(2, -14)}, dark);
  double c = std::cos(wingAngle), sn = std::sin(wingAngle);
  double wx = 4, wy = -16, half = 12;
  fillPolygon(img, {P(wx - half * c, wy - half * sn - 1.5), P(wx + half * c, wy + half * sn - 1.5),
                    P(wx + half * c, wy + half * sn + 1.5), P(wx - half * c, wy - half * sn + 1.5)},
              0x2b2b33);
  // Front wing.
  fillPolygon(img, {P(104, 8), P(124, 8), P(124, 11), P(104, 11)}, dark);
  // Wheels.
  for (double wxp : {18.0, 92.0}) {
    fillCircle(img, x + wxp * s, y + 8 * s, 11 * s, 0x16161a);
    fillCircle(img, x + wxp * s, y + 8 * s, 5.5 * s, 0x8a8f99);
    fillCircle(img, x + wxp * s, y + 8 * s, 2 * s, 0x30333a);
  }
}

// A light band across the top. The keyboard screen writes its blue title into
// its left part, so that part stays plain.
void header(Image& img) {
  vGradient(img, 0, 0, W, 42, 0xe6ebf2, 0xc9d2de);
  fillRect(img, 0, 42, W, 45, kAccent);
  chequer(img, 384, 12, 456, 30, 6, 0x2a3246, 0xe6ebf2);
  text(img, "RAVOLT", 566, 30, 20, 0x14213d, Align::Right, "DejaVuSans-BoldOblique.ttf");
}

// Axes, scales and legend of the performance graph that the game plots into
// columns 277..526, window rows 459 (nothing) up to about 369.
void graphFrame(Image& img) {
  panel(img, 266, 336, 636, 478, 0xf3f5f9, 0x8d9bb3);
  text(img, "Standing start", 282, 354, 13, 0x1a2438);
  text(img, "with this gear and wing", 392, 354, 11, 0x59667e, Align::Left, "DejaVuSans.ttf");
  // Grid: speed every 10 m/s (30 rows), time every 5 s (50 columns).
  for (int v = 10; v <= 30; v += 10) {
    int y = 459 - 3 * v;
    for (int x = 277; x <= 526; x += 3) img.at(x, y) = 0xc4ccd8;
    char label[8];
    snprintf(label, sizeof label, "%d", v * 36 / 10);
    text(img, label, 280, y - 2, 10, 0x1d4fb8);
  }
  for (int t = 5; t <= 25; t += 5) {
    int x = 277 + 10 * t - 1;
    for (int y = 369; y < 460; y += 3) img.at(x, y) = 0xc4ccd8;
  }
  // Axes.
  fillRect(img, 275, 366, 277, 462, 0x30394a);
  fillRect(img, 275, 460, 529, 462, 0x30394a);
  text(img, "0", 277, 474, 10, 0x30394a, Align::Centre);
  for (int t = 5; t <= 25; t += 5) {
    char label[8];
    snprintf(label, sizeof label, "%d", t);
    text(img, label, 277 + 10 * t - 1, 474, 10, 0x30394a, Align::Centre);
  }
  // Grip scale on the right: 25 rows per unit from 0.
  for (int g = 10; g <= 30; g += 5) {
    int y = 459 - 25 * g / 10;
    fillRect(img, 526, y, 531, y + 1, 0x007a00);
    char label[8];
    snprintf(label, sizeof label, "%d.%d", g / 10, g % 10);
    text(img, label, 534, y + 4, 10, 0x007a00);
  }
  // Legend.
  fillRect(img, 568, 392, 584, 396, 0x0000ff);
  text(img, "speed", 588, 398, 11, 0x1a2438, Align::Left, "DejaVuSans.ttf");
  text(img, "km/h", 588, 410, 9, 0x1d4fb8, Align::Left, "DejaVuSans.ttf");
  fillRect(img, 568, 424, 584, 428, 0x00c000);
  text(img, "grip", 588, 430, 11, 0x1a2438, Align::Left, "DejaVuSans.ttf");
  text(img, "seconds", 596, 474, 9, 0x30394a, Align::Centre, "DejaVuSans.ttf");
}

// The gear and wing steppers in one panel named after the car, so that on the
// keyboard set-up screen, which shows this picture behind its own panel, they
// read as part of the car set-up. The car between them shows its rear wing.
void carPanel(Image& img) {
  panel(img, 290, 50, 552, 300);
  text(img, "GEAR", 304, 94, 22, kText);
  text(img, "ratio", 304, 112, 12, kDim, Align::Left, "DejaVuSans.ttf");
  // What each step does in the car model: the engine's pull grows with the
  // gear, and the top speed with it up to gear 1.40, where the gearing caps it.
  text(img, "less pick-up", 494, 60, 12, kText, Align::Right, "DejaVuSans.ttf");
  text(img, "lower top speed below 1.40", 494, 75, 10, kDim, Align::Right, "DejaVuSans.ttf");
  text(img, "more pick-up", 494, 112, 12, kText, Align::Right, "DejaVuSans.ttf");
  text(img, "higher top speed up to 1.40", 494, 127, 10, kDim, Align::Right, "DejaVuSans.ttf");
  stepButton(img, kGearDown, false);
  stepButton(img, kGearUp, true);
  // The name plate between the two: what the panel is, and the car itself.
  fillRect(img, 292, 146, 550, 190, shade(kPanel, 0.7));
  fillRect(img, 292, 145, 550, 146, kPanelEdge);
  fillRect(img, 292, 190, 550, 191, kPanelEdge);
  text(img, "CAR SET-UP", 304, 174, 16, kAccent);
  carProfile(img, 420, 164, 0.85, -0.25);
  text(img, "WING", 304, 240, 22, kText);
  text(img, "angle", 304, 258, 12, kDim, Align::Left, "DejaVuSans.ttf");
  text(img, "more grip", 494, 222, 12, kText, Align::Right, "DejaVuSans.ttf");
  text(img, "less drag", 494, 275, 12, kText, Align::Right, "DejaVuSans.ttf");
  stepButton(img, kWingUp, true);
  stepButton(img, kWingDown, false);
}

void drawSetupCommon(Image& img) {
  backdrop(img);
  header(img);
  carPanel(img);
  graphFrame(img);
  questionButton(img, "SET-UP HELP");
  frontPageButton(img);
  keysButton(img);
}

// The keys of a race in one column, for the set-up help's left panel.
void keyColumn(Image& img, int x, int baseline, int lineHeight, int px, int textX) {
  for (const KeyLine& k : kRaceKeys) {
    keyCap(img, x, baseline, k.key, px - 1);
    text(img, k.what, textX, baseline - 1, px, kText, Align::Left, "DejaVuSans.ttf");
    baseline += lineHeight;
  }
}

}  // namespace

// The report card is drawn over this picture: a yellow title at window rows
// 4..39, up to ten lap lines in red or dark green at rows 42..239, a yellow
// top speed at rows 252..269 and a bright green or red prompt at rows 362..379,
// from column 23 to at most 506. No single colour keeps dark green, red and
// yellow all readable, so the laps get a light timing sheet and everything
// else a near-black board.
Image makeSplash() {
  Image img(W, H);
  vGradient(img, 0, 0, W, 390, 0x050816, 0x0d1630);
  // Right-hand strip: a waving chequered flag on its pole.
  fillShape(img, 548, 0, W, 390,
            [](double x, double) { return x >= 548; },
            [](int x, int y) {
              double phase = y * 0.03 + x * 0.02;
              double wave = 6 * std::sin(phase);
              int cx = (int)std::floor((x - 548) / 19.0), cy = (int)std::floor((y + 8 + wave) / 19.0);
              double light = 0.72 + 0.28 * std::sin(phase + 1.2);
              return ((cx + cy) & 1) ? shade(0xf4f4f4, light) : shade(0x262626, light);
            },
            1);
  vGradient(img, 540, 0, 548, 390, 0xd0d4dc, 0x7a808c);
  fillRect(img, 540, 0, 541, 390, 0xf0f2f6);
  // The board, hanging from the top edge.
  fillRoundRect(img, 8, -14, 534, 385, 12, 0x3b4660);
  fillRoundRect(img, 10, -12, 532, 383, 10, kBoard);
  // The timing sheet with faint rules between the lap lines.
  fillRoundRect(img, 16, 41, 298, 249, 5, 0xbdb6a4);
  fillRoundRect(img, 17, 42, 297, 248, 4, kSheet);
  for (int i = 0; i < 9; i++) fillRect(img, 22, 61 + 20 * i, 276, 62 + 20 * i, 0xe8e4da);
  chequer(img, 280, 46, 292, 244, 6, 0x30343c, 0xe4e1d8);
  // A stopwatch beside the sheet, where no lap line reaches (the longest,
  // twenty characters, ends at column 253).
  double cx = 416, cy = 154, r = 58;
  fillRoundRect(img, cx - 9, cy - r - 20, cx + 9, cy - r - 8, 3, 0x2c3444);
  fillRoundRect(img, cx - 4, cy - r - 10, cx + 4, cy - r + 2, 1, 0x2c3444);
  fillShape(img, (int)(cx - r - 3), (int)(cy - r - 3), (int)(cx + r + 4), (int)(cy + r + 4),
            ring(cx, cy, r - 6, r), 0x2c3444);
  for (int t = 0; t < 60; t += 5) {
    double a = t * 3.14159265358979 / 30, s = std::sin(a), c = -std::cos(a);
    double r0 = t % 15 == 0 ? r - 20 : r - 15;
    line(img, cx + s * r0, cy + c * r0, cx + s * (r - 10), cy + c * (r - 10), t % 15 == 0 ? 2.4 : 1.4,
         0x3a4458);
  }
  line(img, cx, cy, cx + 30, cy - 26, 2.2, 0x8c5a2a);
  fillCircle(img, cx, cy, 4, 0x8c5a2a);
  // Between the top speed and the prompt, where the card writes nothing: a
  // window onto the night hills.
  fillShape(img, 18, 280, 525, 351, roundRect(18, 280, 524, 350, 6),
            [](int, int y) { return mix(0x0b1430, 0x16224a, (y - 280) / 70.0); });
  uint32_t seed = 12345;
  auto rnd = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8 & 0xFFFF) / 65536.0;
  };
  for (int i = 0; i < 60; i++) {
    int x = 24 + (int)(rnd() * 494), y = 284 + (int)(rnd() * 36);
    blend(img, x, y, 0xc8d4ff, 0.25 + 0.35 * rnd());
  }
  for (int layer = 0; layer < 2; layer++) {
    uint32_t c = layer == 0 ? 0x1c2a52 : 0x111a36;
    double base = layer == 0 ? 326 : 340, amp = layer == 0 ? 12 : 7;
    fillShape(img, 18, 290, 525, 351,
              [=](double x, double y) {
                double h = base - amp * (0.6 * std::sin(x * 0.013 + layer * 2.0) +
                                         0.4 * std::sin(x * 0.031 + 1.3 + layer));
                return y >= h && roundRect(18, 280, 524, 350, 6)(x, y);
              },
              c, 2);
  }
  // Bottom: sunset, a road running to the horizon and the title.
  vGradient(img, 0, 391, W, 428, 0x2c1746, 0xf07a3a);
  fillCircle(img, 470, 428, 24, 0xffd27a);
  fillShape(img, 0, 400, W, 430,
            [](double x, double y) { return y >= 422 - 6 * std::sin(x * 0.02) - 4 * std::sin(x * 0.05); },
            0x2a1830);
  vGradient(img, 0, 428, W, H, 0x24421f, 0x0f2410);
  fillPolygon(img, {{462, 428}, {478, 428}, {640, 480}, {300, 480}}, 0x3c3c44);
  fillPolygon(img, {{462, 428}, {464, 428}, {316, 480}, {300, 480}}, 0xe8e8e8);
  fillPolygon(img, {{476, 428}, {478, 428}, {640, 480}, {624, 480}}, 0xe8e8e8);
  for (int i = 0; i < 4; i++) {
    double t0 = std::pow(i / 4.0, 1.6), t1 = std::pow((i + 0.5) / 4.0, 1.6);
    double y0 = 428 + 52 * t0, y1 = 428 + 52 * t1, w0 = 0.5 + 4 * t0, w1 = 0.5 + 4 * t1;
    fillPolygon(img, {{470 - w0, y0}, {470 + w0, y0}, {470 + w1, y1}, {470 - w1, y1}}, 0xf4f4f4);
  }
  fillRect(img, 0, 388, W, 391, kAccent);
  outlinedText(img, "RAVOLT", 30, 468, 68, 0xffffff, 0x3a0c0c, Align::Left,
               "DejaVuSans-BoldOblique.ttf");
  outlinedText(img, "ten laps against the clock", 626, 412, 14, 0xfff0d8, 0x2c1746, Align::Right,
               "DejaVuSans-Oblique.ttf");
  return img;
}

Image makeSetup() {
  Image img(W, H);
  drawSetupCommon(img);
  // Left: tuning advice. The keyboard set-up screen covers exactly this panel
  // (columns 10..262, rows 64..477) with its own.
  panel(img, 10, 64, 262, 478);
  text(img, "Tuning", 24, 92, 20, kText);
  int y = 118;
  const std::vector<std::pair<std::string, std::string>> tips = {
      {"GEAR +", "more pick-up, and a higher top speed up to gear 1.40; above it the car tops out sooner."},
      {"GEAR \xE2\x88\x92", "less pick-up; the top speed falls too, except above gear 1.40."},
      {"WING +", "more grip in the corners, more drag on the straights."},
      {"WING \xE2\x88\x92", "less drag, but the car slides sooner."},
  };
  for (const auto& [what, why] : tips) {
    int w = text(img, what, 24, y, 13, kAccent);
    std::vector<std::string> lines = wrap(why, 13, 224 - w - 6, "DejaVuSans.ttf");
    // The first line follows the label, the rest use the full width.
    text(img, lines.empty() ? "" : lines[0], 24 + w + 6, y, 13, kText, Align::Left, "DejaVuSans.ttf");
    std::string rest;
    for (size_t i = 1; i < lines.size(); i++) rest += (i > 1 ? " " : "") + lines[i];
    for (const std::string& l : wrap(rest, 13, 224, "DejaVuSans.ttf")) {
      y += 18;
      text(img, l, 24, y, 13, kText, Align::Left, "DejaVuSans.ttf");
    }
    y += 26;
  }
  for (const std::string& l :
       wrap("The graph shows a standing start with this set-up: blue is the speed, green the grip.",
            13, 224, "DejaVuSans.ttf")) {
    text(img, l, 24, y, 13, kDim, Align::Left, "DejaVuSans.ttf");
    y += 18;
  }
  carProfile(img, 46, std::max(y + 56, 410), 1.45, -0.25);
  return img;
}

Image makeSetupHelp() {
  Image img(W, H);
  drawSetupCommon(img);
  // The help picture is never behind the keyboard screen, so its header
  // carries the title.
  text(img, "CAR SET-UP  \xC2\xB7  HELP", 24, 30, 18, 0x14213d);
  // Left: the race keys in one column, then the right-hand buttons. The graph
  // (columns 277..526, rows 380..459) is drawn on this picture too, so
  // nothing of the help goes right of column 262 below the car panel.
  panel(img, 10, 56, 262, 478);
  text(img, "Keys in the race", 24, 80, 16, kAccent);
  keyColumn(img, 24, 100, 18, 12, 88);
  int y = 100 + 15 * 18 + 13;
  fillRect(img, 24, y, 248, y + 1, kPanelEdge);
  text(img, "Buttons", 24, y + 19, 14, kAccent);
  const std::vector<std::pair<const char*, const char*>> buttons = {
      {"?", "this help on and off"},
      {"\xE2\x86\x90", "back to the front page"},
      {"KEYS", "keyboard set-up, and back"},
  };
  y += 38;
  for (const auto& [key, what] : buttons) {
    keyCap(img, 24, y, key, 11);
    text(img, what, 88, y - 1, 12, kText, Align::Left, "DejaVuSans.ttf");
    y += 18;
  }
  return img;
}

Image makeFront(const TrackArt& track) {
  Image img(W, H);
  backdrop(img);
  char buf[64];
  // A track of its own has no place in the campaign: no number.
  if (track.number > 0)
    snprintf(buf, sizeof buf, "TRACK %d", track.number);
  else
    snprintf(buf, sizeof buf, "ADD-ON TRACK");
  text(img, buf, 26, 30, 14, kAccent);
  // A long name gets smaller, down to a size that still reads as a title,
  // then loses its end; it never runs into the buttons.
  std::string name = track.name;
  int px = fittedSize(name, 40, 540);
  if (px < 20) px = 20, name = ellipsized(name, 20, 540, "DejaVuSans-Bold.ttf");
  outlinedText(img, name, 24, 72, px, 0xffffff, 0x000000);
  // Qualifying time (the game writes it in black at x 465, rows 97..114) and
  // the loading bar (blue, x 290..490, rows 124..134) on a light panel.
  panel(img, 282, 88, 556, 142, 0xeef1f6, 0x8d9bb3);
  text(img, "Qualifying time", 456, 112, 15, 0x1a2438, Align::Right);
  // The circuit.
  panel(img, 24, 150, 392, 466, 0x142034);
  const Image& map = track.circuitMap;
  if (map.width > 0 && map.height > 0) {
    int boxX = 34, boxY = 160, box = 296;
    double s = std::min(double(box) / map.width, double(box + 52 - 40) / map.height);
    s = std::min(s, double(box) / map.height);
    int w = (int)(map.width * s), h = (int)(map.height * s);
    int ox = boxX + (348 - w) / 2, oy = boxY + (box - h) / 2;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        // Box filter over the source pixels that fall into this one.
        int sx0 = (int)(x / s), sx1 = std::max(sx0 + 1, (int)((x + 1) / s));
        int sy0 = (int)(y / s), sy1 = std::max(sy0 + 1, (int)((y + 1) / s));
        long r = 0, g = 0, b = 0, n = 0;
        for (int yy = sy0; yy < std::min(sy1, map.height); yy++)
          for (int xx = sx0; xx < std::min(sx1, map.width); xx++) {
            uint32_t c = map.at(xx, yy);
            r += red(c), g += green(c), b += blue(c), n++;
          }
        if (n) img.at(ox + x, oy + y) = rgb(r / n, g / n, b / n);
      }
  }
  // The race in a few words.
  panel(img, 408, 190, 620, 466);
  text(img, "The race", 422, 218, 18, kText);
  int y = 244;
  std::vector<std::string> about = wrap(track.description, 13, 186, "DejaVuSans.ttf");
  if (about.size() > 3) {
    std::string rest = about[2];
    for (size_t i = 3; i < about.size(); i++) rest += " " + about[i];
    about.resize(3);
    about[2] = ellipsized(rest, 13, 186, "DejaVuSans.ttf");
  }
  for (const std::string& l : about) {
    text(img, l, 422, y, 13, kAccent, Align::Left, "DejaVuSans.ttf");
    y += 18;
  }
  y -= 18;
  paragraph(img,
            {"Ten timed laps. One lap at", "or under the qualifying time",
             track.number > 0 ? "opens the next track." : "qualifies.", "",
             "Wait for the blue bar to fill,", "then press START.", "",
             "Arrow keys drive.", "Click ? for all the keys."},
            422, y + 26, 13, 19, kDim);
  questionButton(img);
  setupButton(img);
  startButton(img);
  return img;
}

Image makeFrontHelp(const TrackArt& track) {
  Image img(W, H);
  backdrop(img);
  char buf[64];
  if (track.number > 0)
    snprintf(buf, sizeof buf, "TRACK %d  \xC2\xB7  HELP", track.number);
  else
    snprintf(buf, sizeof buf, "ADD-ON TRACK  \xC2\xB7  HELP");
  text(img, buf, 26, 30, 14, kAccent);
  outlinedText(img, "How to race", 24, 72, 36, 0xffffff, 0x000000);
  // What the three buttons do.
  callout(img, kHelp, 540, 34, "back to the track", 13);
  callout(img, kMiddle, 540, 90, "gear, wing, keys", 13);
  callout(img, kLower, 540, 146, "go racing", 13);
  // The rules, flowed line by line so that the panel grows with its text.
  constexpr int kLine = 18, kGap = 6, kWidth = 388, kTop = 100;
  struct Line {
    std::string text;
    int baseline;
    bool bold;
  };
  std::vector<Line> lines;
  int y = kTop + 24;
  auto flow = [&](const std::string& para, bool bold) {
    for (const std::string& l : wrap(para, 13, kWidth, bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf")) {
      lines.push_back({l, y, bold});
      y += kLine;
    }
    y += kGap;
  };
  flow("Drive ten timed laps. The clock starts when you first cross the line.", false);
  flow(track.number > 0 ? "Beat the qualifying time on one lap to open the next track; otherwise try again."
                        : "Beat the qualifying time on one lap to qualify; otherwise try again.",
       false);
  char q[64];
  // Unsigned, as the game reads it.
  uint32_t tenths = (uint32_t)track.qualifyingTenths;
  snprintf(q, sizeof q, "Qualifying time here: %u.%u s", tenths / 10, tenths % 10);
  flow(q, true);
  int bottom = lines.back().baseline + 12;
  panel(img, 24, kTop, 440, bottom);
  for (const Line& l : lines)
    text(img, l.text, 38, l.baseline, 13, l.bold ? kAccent : kText, Align::Left,
         l.bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
  // The keys fill what is left, eight rows a column.
  int keysTop = bottom + 10;
  // Room for the title above and the note below, seven steps between the rows.
  int lineHeight = std::clamp((436 - 14 - (keysTop + 38)) / 7, 17, 24);
  panel(img, 24, keysTop, 616, 470);
  text(img, "Keys in the race", 38, keysTop + 26, 18, kText);
  // Every key: the bindings and the fixed ones, three columns of eight.
  std::vector<KeyLine> all = kRaceKeys;
  all.insert(all.end(), kMoreKeys.begin(), kMoreKeys.end());
  keyTable(img, 40, keysTop + 38, 610, lineHeight, 13, 3, 58, true, all);
  text(img, "Keys can be changed on the car set-up screen (KEYBOARD).", 38, 460, 12, kDim,
       Align::Left, "DejaVuSans.ttf");
  questionButton(img);
  setupButton(img);
  startButton(img);
  return img;
}
