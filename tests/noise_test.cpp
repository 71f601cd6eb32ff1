// The landscape and sky noise: the wrapped variant repeats exactly and
// agrees with the plain one away from the seam.
#include <gtest/gtest.h>

#include "tools/generate/noise.h"

TEST(Noise, WrappedValueRepeatsAndMatchesThePlainOneInside) {
  const double period = 4;  // a power of two: the shifted samples are exact
  for (int wrap : {1, 3, 8, 10}) {
    for (double cell = -2 * wrap - 0.75; cell < 2 * wrap; cell += 0.25) {
      for (double cy : {-1.5, 0.0, 2.25}) {
        double x = cell * period, y = cy * period;
        double v = noise::value(x, y, period, 77, wrap);
        // One turn on, one turn back: the same value to the bit.
        EXPECT_EQ(v, noise::value(x + wrap * period, y, period, 77, wrap)) << "wrap " << wrap << " cell " << cell;
        EXPECT_EQ(v, noise::value(x - wrap * period, y, period, 77, wrap)) << "wrap " << wrap << " cell " << cell;
        // Both lattice corners inside the first turn: nothing to wrap.
        if (cell >= 0 && cell < wrap - 1) {
          EXPECT_EQ(v, noise::value(x, y, period, 77)) << "wrap " << wrap << " cell " << cell;
        }
      }
    }
    // No step where the turn closes: the last cell's far corners are the first's.
    for (double cy : {-1.5, 0.3, 2.25, 5.6, 9.1}) {
      double y = cy * period;
      EXPECT_NEAR(noise::value((wrap - 1e-9) * period, y, period, 77, wrap),
                  noise::value((wrap + 1e-9) * period, y, period, 77, wrap), 1e-6)
          << "wrap " << wrap << " row " << cy;
    }
  }
}

TEST(Noise, WrappedFbmJoinsAtTheSeam) {
  // The sky's hills: a full turn of 2560 columns, period 320, wrap 8 (a
  // column over 320 is not exact in binary, so equal to rounding only).
  for (int u : {0, 1, 319, 2559})
    EXPECT_NEAR(noise::fbm(u, 0, 320, 5, 0.5, 9, 8), noise::fbm(u + 2560, 0, 320, 5, 0.5, 9, 8), 1e-12) << "column " << u;
  // Just either side of the seam the values are close: no step in the band.
  EXPECT_NEAR(noise::fbm(2559.5, 0, 320, 5, 0.5, 9, 8), noise::fbm(-0.5, 0, 320, 5, 0.5, 9, 8), 1e-12);
}
