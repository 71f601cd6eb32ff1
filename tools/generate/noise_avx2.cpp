// The landscape's value noise four samples at a time (AVX2). Every lane does
// noise.h's arithmetic for its sample, operation for operation in the same
// order and without fused multiply-adds, so the values are the same to the
// bit. This file alone is compiled for AVX2 and is called only where the
// processor has it (noiseVector); so it calls none of noise.h's inline
// functions (their AVX2 copy could be the one linked), only intrinsics and
// helpers of its own.
#include <cstdint>

#include "tools/generate/noise.h"

#ifdef __AVX2__
#include <immintrin.h>

extern const bool noiseAvx2Built = true;

namespace {

// noise.h's gradients (a table, no code), x and y in turn.
const double* const GRADIENTS = &noise::GRAD[0][0];

inline __m256d mul(__m256d a, __m256d b) { return _mm256_mul_pd(a, b); }
inline __m256d add(__m256d a, __m256d b) { return _mm256_add_pd(a, b); }
inline __m256d sub(__m256d a, __m256d b) { return _mm256_sub_pd(a, b); }
inline __m256d splat(double v) { return _mm256_set1_pd(v); }

// t^3 (t (6t - 15) + 10), grouped as noise.h writes it.
inline __m256d fade(__m256d t) {
  return mul(mul(mul(t, t), t), add(mul(t, sub(mul(t, splat(6)), splat(15))), splat(10)));
}

// The hash's mixing after the three terms are combined, on eight lanes.
inline __m256i mix(__m256i h) {
  h = _mm256_xor_si256(h, _mm256_srli_epi32(h, 15));
  h = _mm256_mullo_epi32(h, _mm256_set1_epi32((int)0x2C1B3C6Du));
  h = _mm256_xor_si256(h, _mm256_srli_epi32(h, 12));
  h = _mm256_mullo_epi32(h, _mm256_set1_epi32((int)0x297A2D39u));
  return _mm256_xor_si256(h, _mm256_srli_epi32(h, 15));
}

// g.x dx + g.y dy for the gradients picked by the top four bits of h.
inline __m256d corner(__m128i h, __m256d dx, __m256d dy) {
  __m128i at = _mm_slli_epi32(_mm_srli_epi32(h, 28), 1);
  // The masked form with every lane on: the plain one leaves GCC 12 warning
  // of an unset source.
  const __m256d none = _mm256_setzero_pd(), all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  __m256d gx = _mm256_mask_i32gather_pd(none, GRADIENTS, at, all, 8);
  __m256d gy = _mm256_mask_i32gather_pd(none, GRADIENTS + 1, at, all, 8);
  return add(mul(gx, dx), mul(gy, dy));
}

inline __m256d value4(__m256d x, __m256d y, __m256d period, uint32_t seed) {
  __m256d fx = _mm256_div_pd(x, period), fy = _mm256_div_pd(y, period);
  __m256d ix = _mm256_floor_pd(fx), iy = _mm256_floor_pd(fy);
  __m256d dx = sub(fx, ix), dy = sub(fy, iy);
  __m256d tx = fade(dx), ty = fade(dy);
  __m128i x0 = _mm256_cvttpd_epi32(ix), y0 = _mm256_cvttpd_epi32(iy);
  // The hash's terms; (x + 1) * k is x * k + k in 32-bit arithmetic.
  __m128i ax0 = _mm_mullo_epi32(x0, _mm_set1_epi32((int)0x85EBCA77u));
  __m128i ax1 = _mm_add_epi32(ax0, _mm_set1_epi32((int)0x85EBCA77u));
  __m128i by0 = _mm_mullo_epi32(y0, _mm_set1_epi32((int)0xC2B2AE3Du));
  __m128i by1 = _mm_add_epi32(by0, _mm_set1_epi32((int)0xC2B2AE3Du));
  __m256i s = _mm256_set1_epi32((int)(seed * 0x9E3779B1u));
  __m256i ax = _mm256_xor_si256(s, _mm256_setr_m128i(ax0, ax1));
  __m256i low = mix(_mm256_xor_si256(ax, _mm256_setr_m128i(by0, by0)));   // (x0, y0), (x1, y0)
  __m256i high = mix(_mm256_xor_si256(ax, _mm256_setr_m128i(by1, by1)));  // (x0, y1), (x1, y1)
  __m256d one = splat(1), dx1 = sub(dx, one), dy1 = sub(dy, one);
  __m256d a = corner(_mm256_castsi256_si128(low), dx, dy);
  __m256d b = corner(_mm256_extracti128_si256(low, 1), dx1, dy);
  __m256d c = corner(_mm256_castsi256_si128(high), dx, dy1);
  __m256d d = corner(_mm256_extracti128_si256(high, 1), dx1, dy1);
  __m256d top = add(a, mul(sub(b, a), tx)), bottom = add(c, mul(sub(d, c), tx));
  __m256d v = mul(add(top, mul(sub(bottom, top), ty)), splat(1.5));
  // noise.h's v > -1 ? v : -1, then v < 1 ? v : 1.
  v = _mm256_max_pd(v, splat(-1));
  return _mm256_min_pd(v, one);
}

// The next octave's turn: rx = 0.8 x - 0.6 y, ry = 0.6 x + 0.8 y, moved on.
inline void turn(__m256d& x, __m256d& y) {
  __m256d rx = sub(mul(splat(0.8), x), mul(splat(0.6), y));
  __m256d ry = add(mul(splat(0.6), x), mul(splat(0.8), y));
  x = add(rx, splat(17.0));
  y = sub(ry, splat(31.0));
}

inline __m256d fbm4(__m256d x, __m256d y, double period, int octaves, double gain, uint32_t seed) {
  __m256d sum = _mm256_setzero_pd();
  double amp = 1, norm = 0;
  for (int i = 0; i < octaves; i++) {
    sum = add(sum, mul(splat(amp), value4(x, y, splat(period), seed + 101u * i)));
    norm += amp;
    amp *= gain;
    period *= 0.5;
    turn(x, y);
  }
  return _mm256_div_pd(sum, splat(norm));
}

inline __m256d ridged4(__m256d x, __m256d y, double period, int octaves, uint32_t seed) {
  __m256d sum = _mm256_setzero_pd();
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  double amp = 1, norm = 0;
  for (int i = 0; i < octaves; i++) {
    __m256d v = sub(splat(1), _mm256_and_pd(value4(x, y, splat(period), seed + 211u * i), magnitude));
    sum = add(sum, mul(mul(splat(amp), v), v));
    norm += amp;
    amp *= 0.5;
    period *= 0.5;
    turn(x, y);
  }
  return _mm256_div_pd(sum, splat(norm));
}

// Whole vectors, then the last few samples in a padded one.
template <class F>
void each(const double* xs, const double* ys, int count, double* out, F f) {
  int k = 0;
  for (; k + 4 <= count; k += 4) _mm256_storeu_pd(out + k, f(_mm256_loadu_pd(xs + k), _mm256_loadu_pd(ys + k)));
  if (k < count) {
    alignas(32) double x[4] = {0, 0, 0, 0}, y[4] = {0, 0, 0, 0}, v[4];
    for (int j = 0; k + j < count; j++) x[j] = xs[k + j], y[j] = ys[k + j];
    _mm256_store_pd(v, f(_mm256_load_pd(x), _mm256_load_pd(y)));
    for (int j = 0; k + j < count; j++) out[k + j] = v[j];
  }
}

}  // namespace

namespace noise_avx2 {

void value(const double* xs, const double* ys, int count, double period, uint32_t seed, double* out) {
  const __m256d p = splat(period);
  each(xs, ys, count, out, [&](__m256d x, __m256d y) { return value4(x, y, p, seed); });
}

void fbm(const double* xs, const double* ys, int count, double period, int octaves, double gain, uint32_t seed,
         double* out) {
  each(xs, ys, count, out, [&](__m256d x, __m256d y) { return fbm4(x, y, period, octaves, gain, seed); });
}

void ridged(const double* xs, const double* ys, int count, double period, int octaves, uint32_t seed, double* out) {
  each(xs, ys, count, out, [&](__m256d x, __m256d y) { return ridged4(x, y, period, octaves, seed); });
}

}  // namespace noise_avx2

#else

extern const bool noiseAvx2Built = false;

// Never called: noiseVector stays false.
namespace noise_avx2 {
void value(const double*, const double*, int, double, uint32_t, double*) {}
void fbm(const double*, const double*, int, double, int, double, uint32_t, double*) {}
void ridged(const double*, const double*, int, double, int, uint32_t, double*) {}
}  // namespace noise_avx2

#endif
