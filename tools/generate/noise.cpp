#include "tools/generate/noise.h"

// fbm and ridged are inline in noise.h. The many-sample forms: the AVX2
// lanes of noise_avx2.cpp where the processor has them, else one by one.

extern const bool noiseAvx2Built;
namespace noise_avx2 {
void value(const double* xs, const double* ys, int count, double period, uint32_t seed, double* out);
void fbm(const double* xs, const double* ys, int count, double period, int octaves, double gain, uint32_t seed,
         double* out);
void ridged(const double* xs, const double* ys, int count, double period, int octaves, uint32_t seed, double* out);
}  // namespace noise_avx2

namespace noise {

#if defined(__x86_64__) && defined(__GNUC__)
bool noiseVector = noiseAvx2Built && (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#else
bool noiseVector = false;
#endif

void valueMany(const double* xs, const double* ys, int count, double period, uint32_t seed, double* out) {
  if (noiseVector) return noise_avx2::value(xs, ys, count, period, seed, out);
  for (int k = 0; k < count; k++) out[k] = value(xs[k], ys[k], period, seed);
}

void fbmMany(const double* xs, const double* ys, int count, double period, int octaves, double gain, uint32_t seed,
             double* out) {
  if (noiseVector) return noise_avx2::fbm(xs, ys, count, period, octaves, gain, seed, out);
  for (int k = 0; k < count; k++) out[k] = fbm(xs[k], ys[k], period, octaves, gain, seed);
}

void ridgedMany(const double* xs, const double* ys, int count, double period, int octaves, uint32_t seed, double* out) {
  if (noiseVector) return noise_avx2::ridged(xs, ys, count, period, octaves, seed, out);
  for (int k = 0; k < count; k++) out[k] = ridged(xs[k], ys[k], period, octaves, seed);
}

}  // namespace noise
