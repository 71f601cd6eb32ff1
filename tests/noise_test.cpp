// The landscape and sky noise: the wrapped variant repeats exactly and
// agrees with the plain one away from the seam.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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

namespace {

uint64_t bits(double v) {
  uint64_t b;
  memcpy(&b, &v, 8);
  return b;
}

}  // namespace

TEST(Noise, ManySamplesAreTheSingleSamplesToTheBit) {
  // Lattice points and their neighbours (where a fade or a corner is exactly
  // 0 or 1), negative and far coordinates, fractions, negative zero; counts
  // that leave a part vector over.
  std::vector<double> xs, ys;
  for (double v : {0.0, -0.0, 1.0, -1.0, 47.999999, 48.0, 48.000001, -48.0, 1999.0, -2999.75, 12345.678}) {
    for (double w : {0.0, 3.5, -96.0, 1e-12, 700.25}) xs.push_back(v), ys.push_back(w);
    xs.push_back(-v), ys.push_back(v * 0.5);
  }
  uint32_t state = 12345;
  for (int k = 0; k < 300; k++) {
    state = state * 1664525u + 1013904223u;
    double a = (int)(state >> 8) % 6000 - 3000 + (state & 255) / 256.0;
    state = state * 1664525u + 1013904223u;
    double b = (int)(state >> 8) % 6000 - 3000 + (state & 255) / 256.0;
    xs.push_back(a), ys.push_back(b);
  }
  // Every width this processor has; one by one is the reference.
  for (int lanes : {1, 4, 8}) {
    if (lanes > noise::noiseLanesWidest) continue;
    noise::noiseLanes = lanes;
    for (int count : {0, 1, 3, 4, 5, 7, (int)xs.size()}) {
      std::vector<double> out(count + 1, 7.0);
      for (double period : {48.0, 20.0, 6.0, 380.0, 1.7}) {
        noise::valueMany(xs.data(), ys.data(), count, period, 63, out.data());
        for (int k = 0; k < count; k++)
          ASSERT_EQ(bits(out[k]), bits(noise::value(xs[k], ys[k], period, 63)))
              << "lanes " << lanes << " value at " << k;
        noise::fbmMany(xs.data(), ys.data(), count, period, 4, 0.6, 61, out.data());
        for (int k = 0; k < count; k++)
          ASSERT_EQ(bits(out[k]), bits(noise::fbm(xs[k], ys[k], period, 4, 0.6, 61)))
              << "lanes " << lanes << " fbm at " << k;
        // Wrapped as the sky's clouds are, also on the turn's last cell.
        for (int wrap : {1, 3, 10}) {
          noise::fbmMany(xs.data(), ys.data(), count, period, 5, 0.55, 5, out.data(), wrap);
          for (int k = 0; k < count; k++)
            ASSERT_EQ(bits(out[k]), bits(noise::fbm(xs[k], ys[k], period, 5, 0.55, 5, wrap)))
                << "lanes " << lanes << " wrap " << wrap << " fbm at " << k;
        }
        noise::ridgedMany(xs.data(), ys.data(), count, period, 6, 11, out.data());
        for (int k = 0; k < count; k++)
          ASSERT_EQ(bits(out[k]), bits(noise::ridged(xs[k], ys[k], period, 6, 11)))
              << "lanes " << lanes << " ridged at " << k;
        EXPECT_EQ(out[count], 7.0) << "wrote past the count";
      }
    }
  }
  noise::noiseLanes = noise::noiseLanesWidest;
}
