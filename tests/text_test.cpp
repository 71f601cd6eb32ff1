// The bitmap text writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "screens/screens_internal.h"
#include "screens/text.h"
#include "terrain/voxel.h"

namespace {

// A font whose glyph g has ink where (r * 7 + c + g) % 5 == 0; the space has none.
struct TextFixture : ::testing::Test {
  voxel* world = new voxel();
  std::vector<uint32> overlay = std::vector<uint32>(640 * 480, 0x12345678u);
  void SetUp() override {
    prepareCharTable();
    for (int r = 0; r < 36; r++)
      for (int g = 0; g < 75; g++)
        for (int c = 0; c < 23; c++)
          world->fontBitmap[r * 1725 + 23 * g + c] = (g != 72 && (r * 7 + c + g) % 5 == 0) ? 36 : 35;
  }
  void TearDown() override { delete world; }
  static bool ink(int g, int r, int c) { return g != 72 && (r * 7 + c + g) % 5 == 0; }
  uint32 at(int x, int y) const { return overlay[y * 640 + x]; }
  size_t changed() const {
    size_t n = 0;
    for (uint32 w : overlay) n += w != 0x12345678u;
    return n;
  }
};

}  // namespace

// Each of the strip's 75 glyphs is drawn for exactly one byte, in strip
// order along the letters, digits, the shifted digits' punctuation (with the
// pound sign) and " .:"; and every text the game draws, the end page's
// thanks too, has a glyph for each of its bytes (a byte without one is
// silently dropped).
TEST_F(TextFixture, EveryGlyphHasOneByteAndTheGamesTextsHaveTheirGlyphs) {
  const std::string order = std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890") +
                            "!\"\xA3$%^&*()" + " .:";
  ASSERT_EQ(order.size(), 75u);
  for (int g = 0; g < 75; g++) {
    std::fill(overlay.begin(), overlay.end(), 0x12345678u);
    const char text[2] = {order[g], 0};
    drawString(world, text, overlay.data(), 100, 200, 0x00FF00, 0xFFFFFFFFu, 1);
    bool same = true;
    for (int r = 0; r < 36 && same; r++)
      for (int c = 0; c < 23 && same; c++)
        same = at(100 + c, 200 + r) == (ink(g, r, c) ? 0x0100FF00u : 0x12345678u);
    EXPECT_TRUE(same) << "glyph " << g << " for byte " << (int)(unsigned char)order[g];
  }
  std::vector<std::string> texts = {"Lap time: 123.4    ", "Fastest lap: 51.2    ", "Paused", "999 fps",
                                    "Lap not counted: missed gate 12", "Maximum speed: 199.9 kph",
                                    "Press the mouse button for the next level",
                                    "Press the mouse button to retry this level", "New best lap!", "The End",
                                    "Special thanks to", "Lap 10: 51.2s", "A", "B"};
  for (const char* line : endPageThanks) texts.push_back(line);
  for (const std::string& t : texts)
    for (char byte : t) EXPECT_NE(order.find(byte), std::string::npos) << "'" << byte << "' in " << t;
}

TEST_F(TextFixture, NothingForEmptyTextOrBytesWithoutGlyphs) {
  drawString(world, "", overlay.data(), 10, 10, 0xFFFFFF, 0, 1);
  drawString(world, "-/+=[,", overlay.data(), 10, 10, 0xFFFFFF, 0, 1);
  EXPECT_EQ(changed(), 0u);
}

TEST_F(TextFixture, ScaleOneInkAndTransparentBackground) {
  // "KP /": K, P, then the space's empty cell; "/" takes no room.
  drawString(world, "KP /A", overlay.data(), 100, 200, 0x00FF00, 0xFFFFFFFFu, 1);
  const int glyphs[] = {10, 15, 72, 0};  // K, P, space, A
  for (int k = 0; k < 4; k++)
    for (int r = 0; r < 36; r++)
      for (int c = 0; c < 23; c++) {
        uint32 want = ink(glyphs[k], r, c) ? 0x0100FF00u : 0x12345678u;
        ASSERT_EQ(at(100 + 23 * k + c, 200 + r), want) << k << " " << r << " " << c;
      }
  EXPECT_EQ(at(100 + 92, 200), 0x12345678u);
}

TEST_F(TextFixture, ScaleTwoWithABackground) {
  drawString(world, "AB ", overlay.data(), 10, 20, 0xFF0000, 0, 2);
  const int glyphs[] = {0, 1, 72};
  for (int k = 0; k < 3; k++)
    for (int r = 0; r <= 35; r += 2)
      for (int c = 0; c <= 22; c += 2) {
        int x = 10 + (23 * k + c) / 2, y = 20 + r / 2;
        // Glyph 0's last column and glyph 1's first share a column: the later wins.
        if (k == 0 && c == 22) continue;
        uint32 want = ink(glyphs[k], r, c) ? 0x01FF0000u : 0u;
        ASSERT_EQ(at(x, y), want) << k << " " << r << " " << c;
      }
  // The space's cell is all background; rows above the half-height text are untouched.
  EXPECT_EQ(at(10 + 23, 20), 0u);
  EXPECT_EQ(at(10, 20 + 18), 0x12345678u);
  EXPECT_EQ(at(10 + (23 * 3 - 1) / 2 + 1, 20), 0x12345678u);
}

TEST_F(TextFixture, ColourTopByteWrapsAndThePoundSign) {
  drawString(world, "\xA3", overlay.data(), 0, 0, 0xFFFF0000u, 0xFFFFFFFFu, 1);
  for (int r = 0; r < 36; r++)
    for (int c = 0; c < 23; c++) ASSERT_EQ(at(c, r), ink(64, r, c) ? 0x00FF0000u : 0x12345678u);
  // UTF-8 "£": the lead byte has no glyph, the second draws the pound sign once.
  std::vector<uint32> first = overlay;
  overlay.assign(640 * 480, 0x12345678u);
  drawString(world, "\xC2\xA3", overlay.data(), 0, 0, 0xFFFF0000u, 0xFFFFFFFFu, 1);
  EXPECT_EQ(overlay, first);
}

TEST_F(TextFixture, TextPastTheLayerIsCut) {
  drawString(world, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", overlay.data(), 600, 470, 0xFFFFFF, 0, 1);
  EXPECT_EQ(at(639, 479), ink(22, 9, 16) ? 0x01FFFFFFu : 0u);
}
