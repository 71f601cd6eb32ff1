// The many-sample noise for one vector width, written once for the AVX2 and
// AVX-512 files that include it: L gives the width's vector of doubles (GCC
// vectors, whose operators are the lane-wise IEEE operations), its floor,
// min and max, its loads and stores, and the gradients of a cell's four
// corners (the integer hash and the table lookup). Each lane does noise.h's
// arithmetic for its sample, written as noise.h writes it, so in the same
// order; the files that include this are built without fused multiply-adds,
// so the values are the same to the bit. Not for other files: those two are
// compiled for their instruction sets and must not share inline functions
// with the rest.
#pragma once
#include <cstdint>

namespace lanes {

template <class L>
struct Noise {
  using D = typename L::D;
  static constexpr int W = L::WIDTH;
  // Samples taken octave by octave: the vectors of one octave are
  // independent, so the processor overlaps their long chains of arithmetic.
  static constexpr int BLOCK = 8 * W;

  // wrap > 0: the noise repeats every wrap cells along x.
  static D value(D x, D y, D period, uint32_t seed, int wrap) {
    const D one = L::splat(1), six = L::splat(6), fifteen = L::splat(15), ten = L::splat(10);
    D fx = x / period, fy = y / period;
    D ix = L::floor(fx), iy = L::floor(fy);
    D dx = fx - ix, dy = fy - iy;
    D tx = dx * dx * dx * (dx * (dx * six - fifteen) + ten);
    D ty = dy * dy * dy * (dy * (dy * six - fifteen) + ten);
    // x0 mod wrap, in doubles: exact for whole numbers below 2^31 over a
    // wrap below 2^20 (the quotient rounds to no other whole number).
    D cellX = ix;
    if (wrap > 0) cellX = ix - L::floor(ix / L::splat(wrap)) * L::splat(wrap);
    // Corners (x0, y0), (x1, y0), (x0, y1), (x1, y1).
    typename L::Gradients g = L::gradients(cellX, iy, seed, wrap);
    D dx1 = dx - one, dy1 = dy - one;
    D a = g.x[0] * dx + g.y[0] * dy, b = g.x[1] * dx1 + g.y[1] * dy;
    D c = g.x[2] * dx + g.y[2] * dy1, d = g.x[3] * dx1 + g.y[3] * dy1;
    D top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    D v = (top + (bottom - top) * ty) * L::splat(1.5);
    // v > -1 ? v : -1, then v < 1 ? v : 1.
    v = L::max(v, L::splat(-1));
    return L::min(v, one);
  }

  // The next octave's turn.
  static void turn(D& x, D& y) {
    D rx = L::splat(0.8) * x - L::splat(0.6) * y, ry = L::splat(0.6) * x + L::splat(0.8) * y;
    x = rx + L::splat(17.0), y = ry - L::splat(31.0);
  }

  // A block's samples (the last block padded with zeros); returns how many.
  static int load(const double* xs, const double* ys, int count, D* x, D* y) {
    int n = count < BLOCK ? count : BLOCK;
    if (n == BLOCK) {
      for (int v = 0; v < BLOCK / W; v++) x[v] = L::load(xs + W * v), y[v] = L::load(ys + W * v);
    } else {
      double px[BLOCK] = {}, py[BLOCK] = {};
      for (int k = 0; k < n; k++) px[k] = xs[k], py[k] = ys[k];
      for (int v = 0; v < BLOCK / W; v++) x[v] = L::load(px + W * v), y[v] = L::load(py + W * v);
    }
    return n;
  }

  static void store(const D* v, int n, double* out) {
    if (n == BLOCK) {
      for (int k = 0; k < BLOCK / W; k++) L::store(out + W * k, v[k]);
    } else {
      double part[BLOCK];
      for (int k = 0; k < BLOCK / W; k++) L::store(part + W * k, v[k]);
      for (int k = 0; k < n; k++) out[k] = part[k];
    }
  }

  static void values(const double* xs, const double* ys, int count, double period, uint32_t seed, double* out) {
    const D p = L::splat(period);
    for (int at = 0; at < count; at += BLOCK) {
      D x[BLOCK / W], y[BLOCK / W], v[BLOCK / W];
      int n = load(xs + at, ys + at, count - at, x, y);
      for (int k = 0; k < BLOCK / W; k++) v[k] = value(x[k], y[k], p, seed, 0);
      store(v, n, out + at);
    }
  }

  // Sums of octaves as noise.h's fbm (ridge false) and ridged (true) add
  // them: each octave half the period, its amp times gain, turned after (or
  // its wrap doubled, when there is one).
  template <bool ridge>
  static void octaves(const double* xs, const double* ys, int count, double period0, int octaves, double gain,
                      uint32_t seed0, int wrap0, double* out) {
    const uint32_t seedStep = ridge ? 211u : 101u;
    for (int at = 0; at < count; at += BLOCK) {
      D x[BLOCK / W], y[BLOCK / W], sum[BLOCK / W];
      int n = load(xs + at, ys + at, count - at, x, y);
      for (int v = 0; v < BLOCK / W; v++) sum[v] = L::splat(0);
      double amp = 1, norm = 0, period = period0;
      int wrap = wrap0;
      for (int i = 0; i < octaves; i++) {
        const D p = L::splat(period), a = L::splat(amp);
        const uint32_t seed = seed0 + seedStep * i;
        for (int v = 0; v < BLOCK / W; v++) {
          D s = value(x[v], y[v], p, seed, wrap);
          if (ridge) {
            s = L::splat(1) - L::abs(s);
            sum[v] += a * s * s;
          } else {
            sum[v] += a * s;
          }
          if (wrap == 0) turn(x[v], y[v]);
        }
        if (wrap > 0) wrap *= 2;
        norm += amp;
        amp *= gain;
        period *= 0.5;
      }
      for (int v = 0; v < BLOCK / W; v++) sum[v] = sum[v] / L::splat(norm);
      store(sum, n, out + at);
    }
  }
};

}  // namespace lanes
