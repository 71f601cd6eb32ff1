// The desktop icon: a round dial on a transparent square at every installed
// size, with the needle where the game's needle points for a fast speed.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "tools/generate/icon.h"

namespace {

int alpha(uint32_t p) { return p >> 24; }

// The pixel at a point given on the 256-unit square.
uint32_t sample(const IconImage& icon, double x, double y) {
  double unit = icon.size / 256.0;
  return icon.at((int)(x * unit), (int)(y * unit));
}

TEST(Icon, RoundDialOnATransparentSquareAtEverySize) {
  for (int size : kIconSizes) {
    SCOPED_TRACE(size);
    IconImage icon = makeIcon(size);
    ASSERT_EQ(icon.size, size);
    ASSERT_EQ(icon.pixels.size(), (size_t)size * size);
    for (int corner : {0, size - 1}) {
      EXPECT_EQ(alpha(icon.at(corner, 0)), 0);
      EXPECT_EQ(alpha(icon.at(corner, size - 1)), 0);
    }
    // The hub at the centre, opaque, in the car's red.
    uint32_t hub = icon.at(size / 2, size / 2);
    EXPECT_EQ(alpha(hub), 255);
    EXPECT_GT((int)(hub >> 16 & 255), 150);
    EXPECT_LT((int)(hub >> 8 & 255), 60);
    // The covered area is the bezel's disc (radius 120 of 256), whatever the size.
    double covered = 0;
    for (uint32_t p : icon.pixels) covered += alpha(p) / 255.0;
    double disc = 3.14159265358979 * std::pow(size * 120.0 / 256, 2);
    EXPECT_NEAR(covered / disc, 1.0, 0.02);
  }
}

TEST(Icon, NeedlePointsUpAndRightAsAtSpeed) {
  IconImage icon = makeIcon(256);
  // 0.7 of the half turn from the left, through the top: up and to the right.
  double a = 0.7 * 3.14159265358979, r = 70;
  uint32_t needle = sample(icon, 128 - std::cos(a) * r, 128 - std::sin(a) * r);
  uint32_t mirror = sample(icon, 128 + std::cos(a) * r, 128 - std::sin(a) * r);
  EXPECT_EQ(needle & 0xffffff, 0xffffffu);
  EXPECT_EQ(mirror & 0xffffff, 0x2c2c2cu);  // the dial's face
  // The red band just past the right-hand end of the scale.
  uint32_t band = sample(icon, 128 + 97, 128 + 10);
  EXPECT_EQ(band & 0xffffff, 0xd02020u);
}

TEST(Icon, SvgDrawsOnTheSameSquare) {
  std::string svg = makeIconSvg();
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("viewBox=\"0 0 256 256\""), std::string::npos);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  // Every coordinate lies on the square; a sign slip in the angles would not.
  std::regex number("[-0-9.]+\\.[0-9]+");
  int count = 0;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), number); it != std::sregex_iterator(); ++it) {
    double v = std::stod(it->str());
    EXPECT_GE(v, 0.0) << it->str();
    EXPECT_LE(v, 256.0) << it->str();
    count++;
  }
  EXPECT_GT(count, 50);
}

}  // namespace
