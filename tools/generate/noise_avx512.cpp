// The landscape's noise eight samples at a time (AVX-512): noise_lanes.h for
// this width. This file alone is compiled for AVX-512, without fused
// multiply-adds, and is called only where the processor has it
// (noise::noiseLanes); so it calls none of noise.h's inline functions, only
// intrinsics and helpers of its own.
#include <cstdint>

#include "tools/generate/noise.h"

#ifdef __AVX512F__
// GCC 12's AVX-512 header seeds the intrinsics' unused lanes with a
// deliberately undefined value, which -Wuninitialized and
// -Wmaybe-uninitialized report.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include "tools/generate/noise_lanes.h"

extern const bool noiseAvx512Built = true;

namespace {

struct Avx512 {
  using D = __m512d;
  static constexpr int WIDTH = 8;
  static D splat(double v) { return _mm512_set1_pd(v); }
  static D load(const double* p) { return _mm512_loadu_pd(p); }
  static void store(double* p, D v) { _mm512_storeu_pd(p, v); }
  static D floor(D v) { return _mm512_roundscale_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
  static D min(D a, D b) { return _mm512_min_pd(a, b); }
  static D max(D a, D b) { return _mm512_max_pd(a, b); }
  static D abs(D v) {
    return _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(v), _mm512_set1_epi64(0x7FFFFFFFFFFFFFFFll)));
  }

  // The hash's mixing after its three terms are combined, on sixteen lanes.
  static __m512i mix(__m512i h) {
    h = _mm512_xor_si512(h, _mm512_srli_epi32(h, 15));
    h = _mm512_mullo_epi32(h, _mm512_set1_epi32((int)0x2C1B3C6Du));
    h = _mm512_xor_si512(h, _mm512_srli_epi32(h, 12));
    h = _mm512_mullo_epi32(h, _mm512_set1_epi32((int)0x297A2D39u));
    return _mm512_xor_si512(h, _mm512_srli_epi32(h, 15));
  }

  // The gradient table's x and y columns, entries 0-7 and 8-15.
  static D column(int axis, int half) {
    const double* g = &noise::GRAD[8 * half][axis];
    return _mm512_setr_pd(g[0], g[2], g[4], g[6], g[8], g[10], g[12], g[14]);
  }

  struct Gradients {
    D x[4], y[4];
  };

  static void gradient(__m256i h, D& gx, D& gy) {
    // The index's low four bits pick one of the two registers' sixteen entries.
    __m512i k = _mm512_cvtepu32_epi64(_mm256_srli_epi32(h, 28));
    gx = _mm512_permutex2var_pd(column(0, 0), k, column(0, 1));
    gy = _mm512_permutex2var_pd(column(1, 0), k, column(1, 1));
  }

  static Gradients gradients(D ix, D iy, uint32_t seed, int wrap) {
    __m256i x0 = _mm512_cvttpd_epi32(ix), y0 = _mm512_cvttpd_epi32(iy);
    // The hash's terms; (x + 1) k is x k + k in 32-bit arithmetic.
    __m256i ax0 = _mm256_mullo_epi32(x0, _mm256_set1_epi32((int)0x85EBCA77u));
    __m256i ax1 = _mm256_add_epi32(ax0, _mm256_set1_epi32((int)0x85EBCA77u));
    // Wrapped: x1 is 0 where x0 is the last cell (whose hash term is 0).
    if (wrap > 0) {
      __m256i last = _mm256_cmpeq_epi32(_mm256_add_epi32(x0, _mm256_set1_epi32(1)), _mm256_set1_epi32(wrap));
      ax1 = _mm256_andnot_si256(last, ax1);
    }
    __m256i by0 = _mm256_mullo_epi32(y0, _mm256_set1_epi32((int)0xC2B2AE3Du));
    __m256i by1 = _mm256_add_epi32(by0, _mm256_set1_epi32((int)0xC2B2AE3Du));
    __m512i ax = _mm512_xor_si512(_mm512_set1_epi32((int)(seed * 0x9E3779B1u)),
                                  _mm512_inserti64x4(_mm512_castsi256_si512(ax0), ax1, 1));
    __m512i b0 = _mm512_inserti64x4(_mm512_castsi256_si512(by0), by0, 1);
    __m512i b1 = _mm512_inserti64x4(_mm512_castsi256_si512(by1), by1, 1);
    __m512i low = mix(_mm512_xor_si512(ax, b0));   // (x0, y0), (x1, y0)
    __m512i high = mix(_mm512_xor_si512(ax, b1));  // (x0, y1), (x1, y1)
    Gradients g;
    gradient(_mm512_castsi512_si256(low), g.x[0], g.y[0]);
    gradient(_mm512_extracti64x4_epi64(low, 1), g.x[1], g.y[1]);
    gradient(_mm512_castsi512_si256(high), g.x[2], g.y[2]);
    gradient(_mm512_extracti64x4_epi64(high, 1), g.x[3], g.y[3]);
    return g;
  }
};

using Noise = lanes::Noise<Avx512>;

}  // namespace

namespace noise_avx512 {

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

}  // namespace noise_avx512

#else

extern const bool noiseAvx512Built = false;

// Never called: noise::noiseLanes is below 8.
namespace noise_avx512 {
void value(const double*, const double*, int, double, uint32_t, double*) {}
void fbm(const double*, const double*, int, double, int, double, uint32_t, double*, int) {}
void ridged(const double*, const double*, int, double, int, uint32_t, double*) {}
}  // namespace noise_avx512

#endif
