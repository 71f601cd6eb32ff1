// Seeded noise for the generated landscapes and skies. Integer hashing and
// plain arithmetic only (no library transcendentals), so every machine gets
// the same values.
#pragma once
#include <cmath>
#include <cstdint>

namespace noise {

inline uint32_t hash(uint32_t a, uint32_t b, uint32_t seed);
// Uniform in [0, 1).
inline double unit(int x, int y, uint32_t seed);
// Smooth value noise in [-1, 1]; lattice spacing `period`. When wrap > 0 the
// noise repeats every wrap lattice cells along x (for the sky's full turn).
inline double value(double x, double y, double period, uint32_t seed, int wrap = 0);
// Sum of octaves, each half the period and `gain` of the amplitude; about [-1, 1].
inline double fbm(double x, double y, double period, int octaves, double gain, uint32_t seed, int wrap = 0);
// Ridged octaves (sharp crests), about [0, 1].
inline double ridged(double x, double y, double period, int octaves, uint32_t seed);

// Many samples at once: out[k] is value, fbm or ridged at (xs[k], ys[k]) to
// the bit (fbm with the wrap given, the others without). Taken in vector lanes where the processor has them
// (noise_lanes.h), each lane doing the sample's arithmetic in its order.
void valueMany(const double* xs, const double* ys, int count, double period, uint32_t seed, double* out);
void fbmMany(const double* xs, const double* ys, int count, double period, int octaves, double gain, uint32_t seed,
             double* out, int wrap = 0);
void ridgedMany(const double* xs, const double* ys, int count, double period, int octaves, uint32_t seed, double* out);
// Samples a step of those takes: 8 (AVX-512), 4 (AVX2) or 1. The widest the
// processor has, asked at start; tests set narrower ones to compare.
extern const int noiseLanesWidest;
extern int noiseLanes;

inline double smoothstep(double e0, double e1, double v) {
  double t = (v - e0) / (e1 - e0);
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return t * t * (3 - 2 * t);
}
inline double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
inline double lerp(double a, double b, double t) { return a + (b - a) * t; }

// Defined here so that the landscape's loops, which call them millions of
// times, inline them (the same arithmetic, the same values).
inline uint32_t hash(uint32_t a, uint32_t b, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B1u ^ a * 0x85EBCA77u ^ b * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

inline double unit(int x, int y, uint32_t seed) { return hash((uint32_t)x, (uint32_t)y, seed) * (1.0 / 4294967296.0); }

// Gradient noise: sixteen fixed directions, so no trigonometry is needed.
inline constexpr double GRAD[16][2] = {
    {1, 0}, {0.92388, 0.38268}, {0.70711, 0.70711}, {0.38268, 0.92388},
    {0, 1}, {-0.38268, 0.92388}, {-0.70711, 0.70711}, {-0.92388, 0.38268},
    {-1, 0}, {-0.92388, -0.38268}, {-0.70711, -0.70711}, {-0.38268, -0.92388},
    {0, -1}, {0.38268, -0.92388}, {0.70711, -0.70711}, {0.92388, -0.38268}};

inline double corner(int ix, int iy, double dx, double dy, uint32_t seed) {
  const double* g = GRAD[hash((uint32_t)ix, (uint32_t)iy, seed) >> 28];
  return g[0] * dx + g[1] * dy;
}

inline double value(double x, double y, double period, uint32_t seed, int wrap) {
  double fx = x / period, fy = y / period;
  double ix = std::floor(fx), iy = std::floor(fy);
  double dx = fx - ix, dy = fy - iy;
  double tx = dx * dx * dx * (dx * (dx * 6 - 15) + 10);
  double ty = dy * dy * dy * (dy * (dy * 6 - 15) + 10);
  int x0 = (int)ix, y0 = (int)iy, x1 = x0 + 1, y1 = y0 + 1;
  if (wrap > 0) {
    // One division, not four: x1 is x0's neighbour.
    x0 %= wrap;
    if (x0 < 0) x0 += wrap;
    x1 = x0 + 1 == wrap ? 0 : x0 + 1;
  }
  double a = corner(x0, y0, dx, dy, seed), b = corner(x1, y0, dx - 1, dy, seed);
  double c = corner(x0, y1, dx, dy - 1, seed), d = corner(x1, y1, dx - 1, dy - 1, seed);
  double top = a + (b - a) * tx, bottom = c + (d - c) * tx;
  double v = (top + (bottom - top) * ty) * 1.5;
  // Two selects the compiler makes min/max: a branch here mispredicts often.
  v = v > -1 ? v : -1;
  return v < 1 ? v : 1;
}

// Inline as well: the landscape calls them with constant octaves and no wrap,
// and the call and its wrap tests cost as much as an octave.
inline double fbm(double x, double y, double period, int octaves, double gain, uint32_t seed, int wrap) {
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

inline double ridged(double x, double y, double period, int octaves, uint32_t seed) {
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
