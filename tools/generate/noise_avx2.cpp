// The landscape's noise four samples at a time (AVX2): noise_lanes.h for
// this width. This file alone is compiled for AVX2, without fused
// multiply-adds, and is called only where the processor has it
// (noise::noiseLanes); so it calls none of noise.h's inline functions (their
// AVX2 copy could be the one linked), only intrinsics and helpers of its own.
#include <cstdint>

#include "tools/generate/noise.h"

#ifdef __AVX2__
#include <immintrin.h>

#include "tools/generate/noise_lanes.h"

extern const bool noiseAvx2Built = true;

namespace {

struct Avx2 {
  using D = __m256d;
  static constexpr int WIDTH = 4;
  static D splat(double v) { return _mm256_set1_pd(v); }
  static D load(const double* p) { return _mm256_loadu_pd(p); }
  static void store(double* p, D v) { _mm256_storeu_pd(p, v); }
  static D floor(D v) { return _mm256_floor_pd(v); }
  static D min(D a, D b) { return _mm256_min_pd(a, b); }
  static D max(D a, D b) { return _mm256_max_pd(a, b); }
  static D abs(D v) { return _mm256_and_pd(v, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll))); }

  // The hash's mixing after its three terms are combined, on eight lanes.
  static __m256i mix(__m256i h) {
    h = _mm256_xor_si256(h, _mm256_srli_epi32(h, 15));
    h = _mm256_mullo_epi32(h, _mm256_set1_epi32((int)0x2C1B3C6Du));
    h = _mm256_xor_si256(h, _mm256_srli_epi32(h, 12));
    h = _mm256_mullo_epi32(h, _mm256_set1_epi32((int)0x297A2D39u));
    return _mm256_xor_si256(h, _mm256_srli_epi32(h, 15));
  }

  // The gradient table's x column in four registers of four entries. Entry
  // 4q + j is quarter q's j-th; its y is entry (4q + j + 12) mod 16's x,
  // quarter q - 1's j-th.
  static __m256 quarter(int q) {
    const double* g = &noise::GRAD[4 * q][0];
    return _mm256_castpd_ps(_mm256_setr_pd(g[0], g[2], g[4], g[6]));
  }

  static void gradient(__m128i h, D& gx, D& gy) {
    __m256i k = _mm256_cvtepu32_epi64(_mm_srli_epi32(h, 28));
    // Each 64-bit lane picks the two 32-bit halves of its quarter's j-th entry.
    __m256i j2 = _mm256_slli_epi64(_mm256_and_si256(k, _mm256_set1_epi64x(3)), 1);
    __m256i pick = _mm256_or_si256(j2, _mm256_slli_epi64(_mm256_add_epi64(j2, _mm256_set1_epi64x(1)), 32));
    D p0 = _mm256_castps_pd(_mm256_permutevar8x32_ps(quarter(0), pick));
    D p1 = _mm256_castps_pd(_mm256_permutevar8x32_ps(quarter(1), pick));
    D p2 = _mm256_castps_pd(_mm256_permutevar8x32_ps(quarter(2), pick));
    D p3 = _mm256_castps_pd(_mm256_permutevar8x32_ps(quarter(3), pick));
    // The quarter's two bits in the sign position, where blendv reads them.
    D bit0 = _mm256_castsi256_pd(_mm256_slli_epi64(k, 61)), bit1 = _mm256_castsi256_pd(_mm256_slli_epi64(k, 60));
    gx = _mm256_blendv_pd(_mm256_blendv_pd(p0, p1, bit0), _mm256_blendv_pd(p2, p3, bit0), bit1);
    // Quarter q - 1: 0 takes 3, 1 takes 0, 2 takes 1, 3 takes 2.
    gy = _mm256_blendv_pd(_mm256_blendv_pd(p3, p0, bit0), _mm256_blendv_pd(p1, p2, bit0), bit1);
  }

  struct Gradients {
    D x[4], y[4];
  };

  static Gradients gradients(D ix, D iy, uint32_t seed, int wrap) {
    __m128i x0 = _mm256_cvttpd_epi32(ix), y0 = _mm256_cvttpd_epi32(iy);
    // The hash's terms; (x + 1) k is x k + k in 32-bit arithmetic.
    __m128i ax0 = _mm_mullo_epi32(x0, _mm_set1_epi32((int)0x85EBCA77u));
    __m128i ax1 = _mm_add_epi32(ax0, _mm_set1_epi32((int)0x85EBCA77u));
    // Wrapped: x1 is 0 where x0 is the last cell (whose hash term is 0).
    if (wrap > 0)
      ax1 = _mm_andnot_si128(_mm_cmpeq_epi32(_mm_add_epi32(x0, _mm_set1_epi32(1)), _mm_set1_epi32(wrap)), ax1);
    __m128i by0 = _mm_mullo_epi32(y0, _mm_set1_epi32((int)0xC2B2AE3Du));
    __m128i by1 = _mm_add_epi32(by0, _mm_set1_epi32((int)0xC2B2AE3Du));
    __m256i ax = _mm256_xor_si256(_mm256_set1_epi32((int)(seed * 0x9E3779B1u)), _mm256_setr_m128i(ax0, ax1));
    __m256i low = mix(_mm256_xor_si256(ax, _mm256_setr_m128i(by0, by0)));   // (x0, y0), (x1, y0)
    __m256i high = mix(_mm256_xor_si256(ax, _mm256_setr_m128i(by1, by1)));  // (x0, y1), (x1, y1)
    Gradients g;
    gradient(_mm256_castsi256_si128(low), g.x[0], g.y[0]);
    gradient(_mm256_extracti128_si256(low, 1), g.x[1], g.y[1]);
    gradient(_mm256_castsi256_si128(high), g.x[2], g.y[2]);
    gradient(_mm256_extracti128_si256(high, 1), g.x[3], g.y[3]);
    return g;
  }
};

using Noise = lanes::Noise<Avx2>;

}  // namespace

namespace noise_avx2 {

void value(const double* xs, const double* ys, int count, double period, uint32_t seed, double* out) {
  Noise::values(xs, ys, count, period, seed, out);
}

void fbm(const double* xs, const double* ys, int count, double period, int octaves, double gain, uint32_t seed,
         double* out, int wrap) {
  Noise::octaves<false>(xs, ys, count, period, octaves, gain, seed, wrap, out);
}

void ridged(const double* xs, const double* ys, int count, double period, int octaves, uint32_t seed, double* out) {
  Noise::octaves<true>(xs, ys, count, period, octaves, 0.5, seed, 0, out);
}

}  // namespace noise_avx2

#else

extern const bool noiseAvx2Built = false;

// Never called: noise::noiseLanes is 1.
namespace noise_avx2 {
void value(const double*, const double*, int, double, uint32_t, double*) {}
void fbm(const double*, const double*, int, double, int, double, uint32_t, double*, int) {}
void ridged(const double*, const double*, int, double, int, uint32_t, double*) {}
}  // namespace noise_avx2

#endif
