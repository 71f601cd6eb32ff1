#include "tools/generate/noise.h"

#include <cmath>

namespace noise {

double fbm(double x, double y, double period, int octaves, double gain, uint32_t seed, int wrap) {
  double sum = 0, amp = 1, norm = 0;
  for (int i = 0; i < octaves; i++) {
    sum += amp * value(x, y, period, seed + 101u * i, wrap);
    norm += amp;
    amp *= gain;
    period *= 0.5;
    if (wrap > 0) {
      wrap *= 2;
    } else {
      // Turn each octave a little, so no lattice direction shows.
      double rx = 0.8 * x - 0.6 * y, ry = 0.6 * x + 0.8 * y;
      x = rx + 17.0, y = ry - 31.0;
    }
  }
  return sum / norm;
}

double ridged(double x, double y, double period, int octaves, uint32_t seed) {
  double sum = 0, amp = 1, norm = 0;
  for (int i = 0; i < octaves; i++) {
    double v = 1 - std::fabs(value(x, y, period, seed + 211u * i));
    sum += amp * v * v;
    norm += amp;
    amp *= 0.5;
    period *= 0.5;
    double rx = 0.8 * x - 0.6 * y, ry = 0.6 * x + 0.8 * y;
    x = rx + 17.0, y = ry - 31.0;
  }
  return sum / norm;
}

}  // namespace noise
