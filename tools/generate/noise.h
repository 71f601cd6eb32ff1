// Seeded noise for the generated landscapes and skies. Integer hashing and
// plain arithmetic only (no library transcendentals), so every machine gets
// the same values.
#pragma once
#include <cstdint>

namespace noise {

uint32_t hash(uint32_t a, uint32_t b, uint32_t seed);
// Uniform in [0, 1).
double unit(int x, int y, uint32_t seed);
// Smooth value noise in [-1, 1]; lattice spacing `period`. When wrap > 0 the
// noise repeats every wrap lattice cells along x (for the sky's full turn).
double value(double x, double y, double period, uint32_t seed, int wrap = 0);
// Sum of octaves, each half the period and `gain` of the amplitude; about [-1, 1].
double fbm(double x, double y, double period, int octaves, double gain, uint32_t seed, int wrap = 0);
// Ridged octaves (sharp crests), about [0, 1].
double ridged(double x, double y, double period, int octaves, uint32_t seed);

inline double smoothstep(double e0, double e1, double v) {
  double t = (v - e0) / (e1 - e0);
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return t * t * (3 - 2 * t);
}
inline double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
inline double lerp(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace noise
