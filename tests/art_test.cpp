// The generated font, screen pictures, car view and sounds, checked against
// what the game does with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "race/car_model.h"
#include "screens/button_layout.h"
#include "tools/generate/content.h"
#include "tools/generate/draw.h"

namespace {

constexpr int kCell = 23;

int ink(const Image& strip, int x, int y) { return (strip.at(x, y) & 0xFF) > 35; }

double luma(uint32_t c) {
  return 0.299 * ((c >> 16) & 255) + 0.587 * ((c >> 8) & 255) + 0.114 * (c & 255);
}

TrackArt sampleTrack(std::string name, int mapSize) {
  TrackArt t{2, std::move(name), "A short line about the circuit", Image(mapSize, mapSize, 0x2a5a2a),
             612};
  for (int y = 0; y < mapSize; y++)
    for (int x = 0; x < mapSize; x++)
      if (std::abs(std::hypot(x - mapSize / 2.0, y - mapSize / 2.0) - mapSize / 3.0) < 3)
        t.circuitMap.at(x, y) = 0x505050;
  return t;
}

// A screen picture with the texts drawn on it. Each is built once: building
// is the slow part of these tests under the sanitizers.
struct Drawn {
  Image img;
  std::vector<draw::TextBox> texts;
};
template <class F>
Drawn drawn(F&& make) {
  draw::openTextLog();
  Image img = make();
  return {std::move(img), draw::closeTextLog()};
}

// An ordinary track, and one whose name, description and qualifying time are
// all longer than any page has room for.
const std::vector<TrackArt>& sampleTracks() {
  static const std::vector<TrackArt> tracks = [] {
    std::vector<TrackArt> t = {
        sampleTrack("Valley", 180),
        sampleTrack("A Very Long Track Name That Goes On And On And On Around The Whole Valley Forever", 37)};
    t[1].description =
        "A description far longer than any panel could hold, so it has to be cut somewhere "
        "sensible instead of running off the bottom of the page";
    t[1].qualifyingTenths = -1;  // read as unsigned: the widest number there is
    return t;
  }();
  return tracks;
}

const Drawn& splash() {
  static const Drawn d = drawn([] { return makeSplash(); });
  return d;
}
const Drawn& setup() {
  static const Drawn d = drawn([] { return makeSetup(); });
  return d;
}
const Drawn& setupHelp() {
  static const Drawn d = drawn([] { return makeSetupHelp(); });
  return d;
}
const Drawn& front(size_t track) {
  static const std::vector<Drawn> d = [] {
    std::vector<Drawn> v;
    for (const TrackArt& t : sampleTracks()) v.push_back(drawn([&] { return makeFront(t); }));
    return v;
  }();
  return d[track];
}
const Drawn& frontHelp(size_t track) {
  static const std::vector<Drawn> d = [] {
    std::vector<Drawn> v;
    for (const TrackArt& t : sampleTracks()) v.push_back(drawn([&] { return makeFrontHelp(t); }));
    return v;
  }();
  return d[track];
}

TEST(ArtFont, EveryGlyphHasInkInsideItsCell) {
  Image strip = makeFontStrip();
  ASSERT_EQ(strip.width, 1725);
  ASSERT_EQ(strip.height, 36);
  for (int g = 0; g < 75; g++) {
    int full = 0, half = 0, edge = 0;
    for (int y = 0; y < 36; y++)
      for (int c = 0; c < kCell; c++) {
        int v = ink(strip, g * kCell + c, y);
        full += v;
        // At half size the game reads every second column and row from the bottom.
        if (c % 2 == 0 && (35 - y) % 2 == 0) half += v;
        // A clear column on each side keeps neighbours apart at both sizes.
        if (c == 0 || c == kCell - 1) edge += v;
      }
    EXPECT_EQ(edge, 0) << "glyph " << g << " touches its cell's edge";
    if (g == 72) {
      EXPECT_EQ(full, 0) << "the space has ink";
    } else {
      EXPECT_GT(full, 12) << "glyph " << g;
      EXPECT_GT(half, 2) << "glyph " << g << " vanishes at half size";
    }
  }
}

TEST(ArtFont, CapitalsAndDigitsShareABaseline) {
  Image strip = makeFontStrip();
  auto bottom = [&](int g) {
    for (int y = 35; y >= 0; y--)
      for (int c = 0; c < kCell; c++)
        if (ink(strip, g * kCell + c, y)) return y;
    return -1;
  };
  int base = bottom(0);  // A
  ASSERT_GT(base, 20);
  ASSERT_LT(base, 35) << "no room for descenders";
  for (int g : {1, 4, 7, 11, 12, 13, 22, 25, 52, 56, 61, 73})  // B E H L M N W Z 1 5 0 .
    EXPECT_NEAR(bottom(g), base, 1) << "glyph " << g;
  EXPECT_GT(bottom(32), base + 2) << "g has no descender";  // g
}

struct Area {
  int x0, y0, x1, y1;  // bounds included, window pixels
  const char* name;
};

// The mean colour and the spread of a set of pixels.
struct Stats {
  double r = 0, g = 0, b = 0, spread = 0;
};
// Pixels of the box (bounds included) that select picks.
template <class F>
Stats stats(const Image& img, Area box, F&& select) {
  Stats s;
  std::vector<uint32_t> px;
  for (int y = std::max(box.y0, 0); y <= std::min(box.y1, img.height - 1); y++)
    for (int x = std::max(box.x0, 0); x <= std::min(box.x1, img.width - 1); x++)
      if (select(x, y)) px.push_back(img.at(x, y));
  for (uint32_t c : px) s.r += (c >> 16) & 255, s.g += (c >> 8) & 255, s.b += c & 255;
  double n = std::max<size_t>(px.size(), 1);
  s.r /= n, s.g /= n, s.b /= n;
  for (uint32_t c : px) s.spread += std::fabs(luma(c) - (0.299 * s.r + 0.587 * s.g + 0.114 * s.b));
  s.spread /= n;
  return s;
}

// A button must stand out from the pixels around it and carry a label or icon.
void expectButtons(const Image& img, const std::vector<Area>& areas, const char* picture) {
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 480);
  for (const Area& a : areas) {
    auto in = [&](int x, int y) { return x >= a.x0 && x <= a.x1 && y >= a.y0 && y <= a.y1; };
    Stats inside = stats(img, a, in);
    Stats around = stats(img, {a.x0 - 4, a.y0 - 4, a.x1 + 4, a.y1 + 4, ""},
                         [&](int x, int y) { return !in(x, y); });
    double diff = std::fabs(inside.r - around.r) + std::fabs(inside.g - around.g) +
                  std::fabs(inside.b - around.b);
    EXPECT_GT(diff, 60) << picture << ": " << a.name << " does not stand out";
    EXPECT_GT(inside.spread, 12) << picture << ": " << a.name << " has no label or icon";
  }
}

Area named(ButtonArea b, const char* name) { return {b.x0, b.y0, b.x1, b.y1, name}; }

// The areas the screens read the mouse in.
const std::vector<Area> kFrontButtons = {
    named(BUTTON_HELP, "help"), named(BUTTON_MIDDLE, "car set-up"), named(BUTTON_LOWER, "start")};
const std::vector<Area> kSetupButtons = {
    named(BUTTON_GEAR_UP, "gear up"),   named(BUTTON_GEAR_DOWN, "gear down"),
    named(BUTTON_WING_UP, "wing up"),   named(BUTTON_WING_DOWN, "wing down"),
    named(BUTTON_HELP, "help"),         named(BUTTON_MIDDLE, "back to the front page"),
    named(BUTTON_LOWER, "keyboard set-up / back to car set-up")};

TEST(ArtScreens, EveryButtonStandsOutInsideItsArea) {
  expectButtons(setup().img, kSetupButtons, "set-up");
  expectButtons(setupHelp().img, kSetupButtons, "set-up help");
  // A name too long for the page and an odd map size must not disturb the buttons.
  for (size_t t = 0; t < sampleTracks().size(); t++) {
    expectButtons(front(t).img, kFrontButtons, "front page");
    expectButtons(frontHelp(t).img, kFrontButtons, "front help");
  }
}

// Where the game writes over a picture, the picture stays plain and of a
// brightness that keeps the game's colours readable.
TEST(ArtScreens, PlacesTheGameWritesOnStayReadable) {
  struct Case {
    const Image* img;
    Area area;
    bool light;  // light under dark text, dark under bright text
  };
  std::vector<Case> cases = {
      {&front(0).img, {465, 96, 545, 115, "qualifying time (black)"}, true},
      {&front(0).img, {290, 124, 490, 134, "loading bar (blue)"}, true},
      {&setup().img, {278, 372, 525, 458, "performance graph"}, true},
      {&setupHelp().img, {278, 372, 525, 458, "performance graph on help"}, true},
      {&setup().img, {10, 4, 332, 39, "keyboard screen title (blue)"}, true},
  };
  for (const Case& c : cases) {
    const Area& a = c.area;
    Stats s = stats(*c.img, a, [](int, int) { return true; });
    double l = 0.299 * s.r + 0.587 * s.g + 0.114 * s.b;
    if (c.light)
      EXPECT_GT(l, 190) << a.name;
    else
      EXPECT_LT(l, 40) << a.name;
    EXPECT_LT(s.spread, 12) << a.name << " is busy";
  }
}

double linear(int v) {
  double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(uint32_t c) {
  return 0.2126 * linear((c >> 16) & 255) + 0.7152 * linear((c >> 8) & 255) + 0.0722 * linear(c & 255);
}
double contrast(uint32_t a, uint32_t b) {
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every pixel under a text the game writes keeps a contrast ratio of at least
// 3 with each colour that text can have: the report card's red and dark green
// laps, yellow title and top speed, green or red prompt over the splash, and
// the keyboard screen's blue title over the set-up picture. The laps are dark
// text on a light sheet: dark green on a dark ground reads poorly even where
// the ratio passes.
TEST(ArtScreens, GameTextsKeepTheirContrast) {
  struct Band {
    const Image* img;
    Area area;
    std::vector<uint32_t> colours;
    bool lighter = false;  // the ground must be lighter than the text
  };
  const Image* card = &splash().img;
  std::vector<Band> bands = {
      {card, {23, 4, 276, 39, "report card title"}, {0xFFFF00}},
      // Ten laps, each up to "Lap 10: 429496729.5s" wide.
      {card, {23, 42, 253, 239, "lap lines"}, {0xFF0000, 0x008000}, true},
      {card, {23, 252, 322, 269, "top speed"}, {0xFFFF00}},
      {card, {23, 362, 506, 379, "prompt"}, {0x00C000, 0xFF0000}},
      {&setup().img, {10, 4, 332, 39, "keyboard screen title"}, {0x0000FF}, true},
  };
  for (const Band& b : bands) {
    double worst = 1e9;
    bool lighter = true;
    for (int y = b.area.y0; y <= b.area.y1; y++)
      for (int x = b.area.x0; x <= b.area.x1; x++)
        for (uint32_t c : b.colours) {
          worst = std::min(worst, contrast(b.img->at(x, y), c));
          lighter = lighter && luminance(b.img->at(x, y)) > luminance(c);
        }
    EXPECT_GE(worst, 3.0) << b.area.name;
    if (b.lighter) {
      EXPECT_TRUE(lighter) << b.area.name << ": dark ground under dark text";
    }
    Stats s = stats(*b.img, b.area, [](int, int) { return true; });
    EXPECT_LT(s.spread, 12) << b.area.name << " is busy";
  }
}

bool meets(const draw::TextBox& a, const Area& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// No text of a screen picture runs into another or off the picture, whatever
// the track's name, description and qualifying time; none lands where the
// game draws: the qualifying time and loading bar on the front page, the
// keyboard screen's title on the set-up picture, and the performance graph,
// which the game draws on the set-up help picture too.
TEST(ArtScreens, TextsNeitherOverlapNorLandWhereTheGameDraws) {
  const Area qualifying{465, 96, 560, 115, "qualifying time"}, bar{290, 124, 490, 134, "loading bar"};
  const Area title{10, 4, 332, 39, "keyboard title"}, graph{277, 380, 526, 459, "graph"};
  auto expectLaidOut = [](const std::vector<draw::TextBox>& texts, const char* picture,
                          const std::vector<Area>& keepOut) {
    ASSERT_FALSE(texts.empty()) << picture;
    for (size_t i = 0; i < texts.size(); i++) {
      const draw::TextBox& a = texts[i];
      EXPECT_TRUE(a.x0 >= 0 && a.y0 >= 0 && a.x1 < 640 && a.y1 < 480)
          << picture << ": \"" << a.text << "\" leaves the picture";
      for (const Area& k : keepOut)
        EXPECT_FALSE(meets(a, k)) << picture << ": \"" << a.text << "\" is on the " << k.name;
      for (size_t j = i + 1; j < texts.size(); j++) {
        const draw::TextBox& b = texts[j];
        EXPECT_FALSE(meets(a, {b.x0, b.y0, b.x1, b.y1, ""}))
            << picture << ": \"" << a.text << "\" overlaps \"" << b.text << "\"";
      }
    }
  };
  expectLaidOut(setup().texts, "set-up", {title});
  expectLaidOut(setupHelp().texts, "set-up help", {});
  // In the graph only its own scale, as on the set-up picture.
  for (const draw::TextBox& h : setupHelp().texts) {
    if (!meets(h, graph)) continue;
    EXPECT_TRUE(std::any_of(setup().texts.begin(), setup().texts.end(),
                            [&](const draw::TextBox& s) {
                              return s.text == h.text && s.x0 == h.x0 && s.y0 == h.y0;
                            }))
        << "help text \"" << h.text << "\" in the graph";
  }
  for (size_t t = 0; t < sampleTracks().size(); t++) {
    expectLaidOut(front(t).texts, "front page", {qualifying, bar});
    expectLaidOut(frontHelp(t).texts, "front help", {});
  }
}

TEST(ArtCar, DialFaceIsFlatWhereTheNeedleSweepsAndTheTerrainShows) {
  Image car = makeCar();
  ASSERT_EQ(car.width, 640);
  ASSERT_EQ(car.height, 480);
  // The game's needle: 40 pixels from overlay (60, 60), 0 m/s left, 55 right,
  // up to 60 m/s in the lowest gear.
  int checked = 0;
  for (double v = 0; v <= 60.0; v += 0.01) {
    double a = v * DIAL_PI / 55.0;
    for (int r = 0; r < 40; r++) {
      int col = 60 - (int)(std::cos(a) * r), row = 60 + (int)(std::sin(a) * r);
      ASSERT_EQ(car.at(col, 479 - row), 0x2c2c2cu) << "v " << v << " r " << r;
      checked++;
    }
  }
  EXPECT_GT(checked, 0);
  // The view ahead is terrain: exactly black down to the mirrors and the nose.
  for (int y = 0; y < 290; y++)
    for (int x = 0; x < 640; x++) ASSERT_EQ(car.at(x, y), 0u) << x << "," << y;
  for (int x = 150; x < 490; x++) EXPECT_EQ(car.at(x, 320), 0u) << "road ahead at " << x;
  // The cockpit along the bottom is solid: no pixel there lets the terrain through.
  for (int y = 440; y < 480; y++)
    for (int x = 0; x < 640; x++) ASSERT_NE(car.at(x, y), 0u) << x << "," << y;
}

struct Wav {
  int rate = 0, channels = 0, bits = 0;
  std::vector<int16_t> samples;  // first channel
};

bool parseWav(const std::vector<uint8_t>& f, Wav& w) {
  auto u32 = [&](size_t at) {
    return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
  };
  auto u16 = [&](size_t at) { return uint16_t(f[at] | f[at + 1] << 8); };
  if (f.size() < 12 || memcmp(f.data(), "RIFF", 4) || memcmp(f.data() + 8, "WAVE", 4)) return false;
  if (u32(4) != f.size() - 8) return false;
  bool fmt = false;
  for (size_t at = 12; at + 8 <= f.size();) {
    uint32_t len = u32(at + 4);
    if (at + 8 + len > f.size()) return false;
    if (!memcmp(f.data() + at, "fmt ", 4)) {
      if (u16(at + 8) != 1) return false;  // PCM
      w.channels = u16(at + 10), w.rate = (int)u32(at + 12), w.bits = u16(at + 22);
      fmt = true;
    } else if (!memcmp(f.data() + at, "data", 4)) {
      if (!fmt || w.bits != 16 || w.channels < 1) return false;
      for (size_t i = at + 8; i + 2 * w.channels <= at + 8 + len; i += 2 * w.channels)
        w.samples.push_back((int16_t)u16(i));
      return true;
    }
    at += 8 + len + (len & 1);
  }
  return false;
}

// The step from the last sample back to the first is no bigger than the
// steps the sound takes anyway near either end.
void expectSeamless(const Wav& w, const char* what) {
  size_t n = w.samples.size();
  ASSERT_GT(n, 1024u);
  int local = 0;
  for (size_t i = 0; i < 512; i++) {
    local = std::max(local, std::abs(w.samples[i + 1] - w.samples[i]));
    local = std::max(local, std::abs(w.samples[n - 1 - i] - w.samples[n - 2 - i]));
  }
  EXPECT_LE(std::abs(w.samples[0] - w.samples[n - 1]), local * 1.2 + 8) << what << " clicks at the loop";
}

TEST(ArtSound, MusicAndScreechAreLoopingWavs) {
  std::vector<uint8_t> music = makeMusic(), screech = makeScreech();
  EXPECT_EQ(music, makeMusic()) << "music is not deterministic";
  EXPECT_EQ(screech, makeScreech());
  EXPECT_LT(music.size(), 6u << 20);
  Wav m, s;
  ASSERT_TRUE(parseWav(music, m));
  ASSERT_TRUE(parseWav(screech, s));
  for (const Wav* w : {&m, &s}) EXPECT_TRUE(w->rate == 22050 || w->rate == 44100);
  double musicSeconds = double(m.samples.size()) / m.rate, screechSeconds = double(s.samples.size()) / s.rate;
  EXPECT_GE(musicSeconds, 30);
  EXPECT_LE(musicSeconds, 90);
  EXPECT_GE(screechSeconds, 0.5);
  EXPECT_LE(screechSeconds, 2.0);
  expectSeamless(m, "music");
  expectSeamless(s, "screech");
  // Not silent, and not clipped flat.
  auto peak = [](const Wav& w) {
    int p = 0;
    for (int16_t v : w.samples) p = std::max(p, std::abs((int)v));
    return p;
  };
  EXPECT_GT(peak(m), 8000);
  EXPECT_LT(peak(m), 32767);
  EXPECT_GT(peak(s), 8000);
}

}  // namespace
