/*
 * Sends each batch of noise samples to the eight-lane, four-lane or one-by-one code, according to
 * noiseLanes. That width is set once at start from what was built and what the processor supports,
 * and is read again on every call, so changing it redirects later batches.
 */
#include "tools/generate/noise.h"

// fbm and ridged are inline in noise.h. The many-sample forms: the AVX-512
// or AVX2 lanes of noise_avx512.cpp and noise_avx2.cpp, the widest the
// processor has, else one by one.

extern const bool noiseAvx2Built;
extern const bool noiseAvx512Built;

#define NOISE_LANES_DECLARE(space)                                                                                  \
  namespace space {                                                                                                 \
  void value(const double* xs, const double* ys, int count, double period, uint32_t seed, double* out);             \
  void fbm(const double* xs, const double* ys, int count, double period, int octaves, double gain, uint32_t seed,   \
           double* out, int wrap);                                                                                  \
  void ridged(const double* xs, const double* ys, int count, double period, int octaves, uint32_t seed, double* out); \
  }
// Declared outside namespace noise, because the definitions sit in namespaces at global scope.
NOISE_LANES_DECLARE(noise_avx2)
NOISE_LANES_DECLARE(noise_avx512)
#undef NOISE_LANES_DECLARE

namespace noise {

namespace {

// Asked during static initialisation.
int widest() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  // Both tests matter: without the build flag the lane functions are empty stubs that would leave
  // out unwritten.
  if (!noiseAvx2Built || !__builtin_cpu_supports("avx2")) return 1;
  if (!noiseAvx512Built || !__builtin_cpu_supports("avx512f")) return 4;
  return 8;
#else
  return 1;
#endif
}

}  // namespace

const int noiseLanesWidest = widest();
// Must follow noiseLanesWidest, which initialises it. Values other than 8 and 4 take the scalar
// loops; one above the widest would reach stubs or unsupported instructions.
int noiseLanes = noiseLanesWidest;

void valueMany(const double* xs, const double* ys, int count, double period, uint32_t seed, double* out) {
  if (noiseLanes == 8) return noise_avx512::value(xs, ys, count, period, seed, out);
  if (noiseLanes == 4) return noise_avx2::value(xs, ys, count, period, seed, out);
  for (int k = 0; k < count; k++) out[k] = value(xs[k], ys[k], period, seed);
}

void fbmMany(const double* xs, const double* ys, int count, double period, int octaves, double gain, uint32_t seed,
             double* out, int wrap) {
  // The lanes take x mod wrap in doubles, exact for wraps below 2^20.
  int64_t widest = wrap;
  // fbm doubles wrap each octave, so the last octave's wrap decides. A wrap of 1000 reaches
  // 1,024,000 with 11 octaves and keeps the lanes; a twelfth makes 2,048,000 and falls to the
  // scalar loop. Zero stays zero and passes.
  for (int i = 1; i < octaves && widest < (1 << 20); i++) widest *= 2;
  if (widest < (1 << 20)) {
    if (noiseLanes == 8) return noise_avx512::fbm(xs, ys, count, period, octaves, gain, seed, out, wrap);
    if (noiseLanes == 4) return noise_avx2::fbm(xs, ys, count, period, octaves, gain, seed, out, wrap);
  }
  for (int k = 0; k < count; k++) out[k] = fbm(xs[k], ys[k], period, octaves, gain, seed, wrap);
}

// No wrap is passed on here, so the lanes need no limit check.
void ridgedMany(const double* xs, const double* ys, int count, double period, int octaves, uint32_t seed, double* out) {
  if (noiseLanes == 8) return noise_avx512::ridged(xs, ys, count, period, octaves, seed, out);
  if (noiseLanes == 4) return noise_avx2::ridged(xs, ys, count, period, octaves, seed, out);
  for (int k = 0; k < count; k++) out[k] = ridged(xs[k], ys[k], period, octaves, seed);
}

}  // namespace noise
