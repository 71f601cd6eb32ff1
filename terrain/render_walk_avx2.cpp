// The column walk of a whole block at once, band by band, eight columns to
// a vector register (AVX2). Every lane does the one-column walk's
// arithmetic in the same widths, so the picture is the same. This file
// alone is compiled for AVX2, and the walk is taken only when the processor
// has it (renderVectorWalk, asked at start); so it calls no inline function
// that other files share (their AVX2 copy could be the one linked), only
// the intrinsics and helpers of its own.
#include "terrain/render_internal.h"
#include "terrain/render_state.h"
#include "terrain/voxel.h"

#ifdef __AVX2__
#include <immintrin.h>

extern const bool vectorWalkBuilt = true;

namespace {

inline int32 lesser(int32 a, int32 b) { return a < b ? a : b; }

// Eight 32-bit loads, one per lane, at the lanes' indices into 16-bit
// cells (two neighbouring cells a lane) or into words. Eight plain loads
// take about two thirds of a gather's time on the processors measured (and
// far less where gathers are slowed by a microcode fix). Every index must
// be a valid cell: lanes that need no value carry cell 0.
inline __m256i loads2(const uint16* base, __m256i index) {
  alignas(32) int32 at[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
  uint32 v[8];
  for (int32 i = 0; i < 8; i++) __builtin_memcpy(&v[i], base + at[i], 4);
  return _mm256_setr_epi32((int)v[0], (int)v[1], (int)v[2], (int)v[3], (int)v[4], (int)v[5], (int)v[6], (int)v[7]);
}

inline __m256i loads4(const uint32* base, __m256i index) {
  alignas(32) int32 at[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
  return _mm256_setr_epi32((int)base[at[0]], (int)base[at[1]], (int)base[at[2]], (int)base[at[3]], (int)base[at[4]],
                           (int)base[at[5]], (int)base[at[6]], (int)base[at[7]]);
}

// Low 32 bits of (a * b) >> 19 per lane, the product in 64 bits.
inline __m256i rowTerm(__m256i a, __m256i b) {
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epi32(a, b), 19);
  const __m256i odd = _mm256_slli_epi64(_mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32)), 13);
  return _mm256_blend_epi32(even, odd, 0xAA);
}

// What the first pass of a run leaves for its second, per band and column:
// the sample's top row (INT32_MIN where it cannot show), its cell and its
// filter weights.
struct RunSamples {
  alignas(32) int32 E[RUN_BANDS][BLOCK_COLUMNS];
  alignas(32) int32 cell[RUN_BANDS][BLOCK_COLUMNS];
  alignas(32) uint32 weight[RUN_BANDS][4][BLOCK_COLUMNS];
  uint32 edge[RUN_BANDS];  // columns at the map's far edges, unfiltered
};

// One band's samples in eight columns, against the tops t that the columns
// had when the run began (a column's top only rises, so a sample that
// cannot clear them cannot show).
template <bool Filter>
inline void vectorSample(const NarrowBand& bd, __m256i col, __m256i t, __m256i lift, const uint16* hm,
                                   const uint16* grid, RunSamples& rs, int32 k, int32 lane0) {
  const __m256i X = _mm256_add_epi32(_mm256_set1_epi32(bd.X0), _mm256_mullo_epi32(col, _mm256_set1_epi32(bd.DX)));
  const __m256i Y = _mm256_add_epi32(_mm256_set1_epi32(bd.Y0), _mm256_mullo_epi32(col, _mm256_set1_epi32(bd.DY)));
  const __m256i limit = _mm256_set1_epi32(MAP_SIZE << 16), minus1 = _mm256_set1_epi32(-1);
  const __m256i onMap = _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(X, minus1), _mm256_cmpgt_epi32(limit, X)),
                                         _mm256_and_si256(_mm256_cmpgt_epi32(Y, minus1), _mm256_cmpgt_epi32(limit, Y)));
  const __m256i B = _mm256_set1_epi32(bd.B), HQ = _mm256_set1_epi32(bd.HQ);
  const __m256i low16 = _mm256_set1_epi32(0xFFFF), low14 = _mm256_set1_epi32(0x3FFF);
  // The block's highest terrain first: most samples end there.
  const __m256i gi = _mm256_and_si256(
      _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(X, 16 + GRID_SHIFT), 8), _mm256_srli_epi32(Y, 16 + GRID_SHIFT)),
      onMap);
  const __m256i highest = _mm256_and_si256(loads2(grid, gi), low16);
  const __m256i reach = _mm256_add_epi32(B, rowTerm(_mm256_add_epi32(highest, lift), HQ));
  const __m256i pass = _mm256_and_si256(onMap, _mm256_cmpgt_epi32(reach, t));
  // In about two calls in five no lane clears the bound: no heights to load.
  // The second pass reads nothing but the top rows of lanes that cannot show.
  if (_mm256_testz_si256(pass, pass)) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(&rs.E[k][lane0]), _mm256_set1_epi32(INT32_MIN));
    return;
  }
  const __m256i xi = _mm256_srli_epi32(X, 16), yi = _mm256_srli_epi32(Y, 16);
  const __m256i cell = _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(xi, _mm256_set1_epi32(MAP_SIZE)), yi), pass);
  // Two neighbouring cells (y, y + 1) come in one 32-bit load; the lanes
  // that cannot show load cell 0 and drop it.
  const __m256i row0 = _mm256_and_si256(loads2(hm, cell), pass);
  __m256i height;
  if (Filter) {
    const __m256i last = _mm256_set1_epi32(MAP_SIZE - 2);
    const __m256i atEdge = _mm256_or_si256(_mm256_cmpgt_epi32(xi, last), _mm256_cmpgt_epi32(yi, last));
    // A sample at the map's far edges is unfiltered: all its weight on its cell.
    const __m256i fx = _mm256_andnot_si256(atEdge, _mm256_and_si256(X, low16));
    const __m256i fy = _mm256_andnot_si256(atEdge, _mm256_and_si256(Y, low16));
    const __m256i vv = _mm256_srli_epi32(_mm256_mullo_epi32(fx, fy), 16);
    const __m256i w00 = _mm256_add_epi32(_mm256_sub_epi32(_mm256_sub_epi32(_mm256_set1_epi32(65536), fx), fy), vv);
    const __m256i w10 = _mm256_sub_epi32(fx, vv), w01 = _mm256_sub_epi32(fy, vv), w11 = vv;
    const __m256i next = _mm256_add_epi32(cell, _mm256_andnot_si256(atEdge, _mm256_set1_epi32(MAP_SIZE)));
    const __m256i row1 = _mm256_and_si256(loads2(hm, _mm256_and_si256(next, pass)), pass);
    const __m256i sum = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(w00, _mm256_and_si256(row0, low14)),
                         _mm256_mullo_epi32(w01, _mm256_and_si256(_mm256_srli_epi32(row0, 16), low14))),
        _mm256_add_epi32(_mm256_mullo_epi32(w10, _mm256_and_si256(row1, low14)),
                         _mm256_mullo_epi32(w11, _mm256_and_si256(_mm256_srli_epi32(row1, 16), low14))));
    height = _mm256_srli_epi32(sum, 16);
    _mm256_store_si256(reinterpret_cast<__m256i*>(&rs.weight[k][0][lane0]), w00);
    _mm256_store_si256(reinterpret_cast<__m256i*>(&rs.weight[k][1][lane0]), w10);
    _mm256_store_si256(reinterpret_cast<__m256i*>(&rs.weight[k][2][lane0]), w01);
    _mm256_store_si256(reinterpret_cast<__m256i*>(&rs.weight[k][3][lane0]), w11);
    rs.edge[k] |= (uint32)_mm256_movemask_ps(_mm256_castsi256_ps(atEdge)) << lane0;
  } else {
    height = _mm256_and_si256(row0, low14);
  }
  const __m256i top = _mm256_add_epi32(B, rowTerm(_mm256_add_epi32(height, lift), HQ));
  _mm256_store_si256(reinterpret_cast<__m256i*>(&rs.E[k][lane0]),
                     _mm256_blendv_epi8(_mm256_set1_epi32(INT32_MIN), top, pass));
  _mm256_store_si256(reinterpret_cast<__m256i*>(&rs.cell[k][lane0]), cell);
}

// The colours of one band's shown samples in eight columns, from the first
// pass's cells and weights, fog included, with the band's overlay depth
// limit in the top byte: the same arithmetic as filteredColour and fogged.
template <bool Filter>
inline __m256i shadeLanes(const RunSamples& rs, int32 k, int32 lane0, __m256i show, const uint32* colour,
                                    const RenderBand& bd) {
  const __m256i low8 = _mm256_set1_epi32(0xFF);
  // A lane not shown may hold an older sample's cell: a cell of the map all
  // the same, and its colour goes nowhere.
  const __m256i cell = _mm256_load_si256(reinterpret_cast<const __m256i*>(&rs.cell[k][lane0]));
  const __m256i zero = _mm256_setzero_si256();
  __m256i rgb = loads4(colour, cell);
  if (Filter) {
    // Lanes at the map's far edges have all their weight on their cell and
    // load no neighbours (the cell at y + 1 may lie past the map).
    const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i edge = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32((int)(rs.edge[k] >> lane0)), bits), bits);
    const __m256i need = _mm256_andnot_si256(edge, show);
    const __m256i at = _mm256_and_si256(cell, need);
    const __m256i c[4] = {rgb, loads4(colour, _mm256_add_epi32(at, _mm256_set1_epi32(MAP_SIZE))),
                          loads4(colour, _mm256_add_epi32(at, _mm256_set1_epi32(1))),
                          loads4(colour, _mm256_add_epi32(at, _mm256_set1_epi32(MAP_SIZE + 1)))};
    __m256i wt[4];
    for (int32 q = 0; q < 4; q++) wt[q] = _mm256_load_si256(reinterpret_cast<const __m256i*>(&rs.weight[k][q][lane0]));
    rgb = zero;
    for (int32 shift = 0; shift < 24; shift += 8) {
      __m256i sum = zero;
      for (int32 q = 0; q < 4; q++)
        sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(wt[q], _mm256_and_si256(_mm256_srli_epi32(c[q], shift), low8)));
      rgb = _mm256_or_si256(rgb, _mm256_slli_epi32(_mm256_srli_epi32(sum, 16), shift));
    }
  }
  if (bd.fog) {
    const __m256i keep = _mm256_set1_epi32(bd.fogKeep);
    __m256i fogged = _mm256_setzero_si256();
    for (int32 q = 0; q < 3; q++) {
      const __m256i a = _mm256_and_si256(_mm256_srli_epi32(rgb, 8 * q), low8);
      const __m256i f = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(a, keep), _mm256_set1_epi32((int)bd.fogAdd[q])), 8);
      fogged = _mm256_or_si256(fogged, _mm256_slli_epi32(f, 8 * q));
    }
    rgb = fogged;
  }
  return _mm256_or_si256(rgb, _mm256_set1_epi32((int)(bd.kmax << 24)));
}

inline int32 lowestOf(__m256i a, __m256i b) {
  __m256i m = _mm256_min_epi32(a, b);
  __m128i h = _mm_min_epi32(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1));
  h = _mm_min_epi32(h, _mm_shuffle_epi32(h, 0x4E));
  h = _mm_min_epi32(h, _mm_shuffle_epi32(h, 0xB1));
  return _mm_cvtsi128_si32(h);
}

// Bitwise not reverses the order of 32-bit integers exactly.
inline int32 highestOf(__m256i a, __m256i b) {
  const __m256i ones = _mm256_set1_epi32(-1);
  return ~lowestOf(_mm256_xor_si256(a, ones), _mm256_xor_si256(b, ones));
}

// A block of up to 16 columns over the narrow bands. Each run of bands is
// walked twice: first every sample's row without a branch (the height loads
// of all its bands in flight together), then band by band the shown ones,
// sixteen columns at a time: their colours fetched and blended, their rows
// filled, the columns' tops raised.
template <bool Rolled>
void walkBlock(const voxel* v, const RenderCache* rc, int32 c, int32 n, int32* top, uint32* out,
               const int32* runRow) {
  const int32 H = rc->H, W = rc->W, step = rc->step;
  const uint16* hm = v->heightMap;
  const uint16* grid = rc->grid;
  const NarrowBand* bands = rc->narrowBands;
  const int32 filterEnd = rc->filterEnd;
  int32 bFirst, bEnd;
  blockBandsOnMap(rc, c, n, &bFirst, &bEnd);
  const int64 sinRoll = rc->sinRoll;
  int64 rollBase[BLOCK_COLUMNS];
  bool rollFits = true;  // the roll term's products in the widths the vector lanes have
  for (int32 i = 0; i < BLOCK_COLUMNS; i++) {
    rollBase[i] = (int64)(c + i * step - (W >> 1)) * rc->M;
    rollFits = rollFits && rollBase[i] >= -65536 && rollBase[i] <= 65536;
  }
  // Even and odd columns of each half in 64-bit lanes, so that the two
  // products' low words interleave back into column order.
  const __m256i rollEvenA = _mm256_setr_epi64x(rollBase[0], rollBase[2], rollBase[4], rollBase[6]);
  const __m256i rollOddA = _mm256_setr_epi64x(rollBase[1], rollBase[3], rollBase[5], rollBase[7]);
  const __m256i rollEvenB = _mm256_setr_epi64x(rollBase[8], rollBase[10], rollBase[12], rollBase[14]);
  const __m256i rollOddB = _mm256_setr_epi64x(rollBase[9], rollBase[11], rollBase[13], rollBase[15]);
  const __m256i sinRollV = _mm256_set1_epi64x(sinRoll);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i colA = _mm256_add_epi32(_mm256_set1_epi32(c), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(step)));
  const __m256i colB = _mm256_add_epi32(colA, _mm256_set1_epi32(8 * step));
  // Lanes past the block's last column start finished.
  const __m256i nv = _mm256_set1_epi32(n);
  __m256i tA = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_add_epi32(lanes, _mm256_set1_epi32(1)), nv),
                                _mm256_set1_epi32(INT32_MAX));
  __m256i tB = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_add_epi32(lanes, _mm256_set1_epi32(9)), nv),
                                _mm256_set1_epi32(INT32_MAX));
  static thread_local RunSamples rs;
  const uint32* colour = rc->colour;
  for (int32 b = bFirst; b < bEnd;) {
    const int32 runEnd = lesser(bEnd, (b | (RUN_BANDS - 1)) + 1);
    const int32 lowest = lowestOf(tA, tB);
    if (lowest >= bands[b].reach) break;
    if (runRow[b / RUN_BANDS] <= lowest) {
      b = runEnd;
      continue;
    }
    const int32 count = runEnd - b;
    const bool doA = runRow[b / RUN_BANDS] > lowestOf(tA, tA);
    const bool doB = n > 8 && runRow[b / RUN_BANDS] > lowestOf(tB, tB);
    for (int32 k = 0; k < count; k++) {
      const NarrowBand& bd = bands[b + k];
      __m256i liftA = _mm256_set1_epi32(bd.P), liftB = liftA;
      if (Rolled && rollFits) {
        // The roll term as the one-column walk has it: with |rollBase| at
        // most 2^16 and m below 2^30, (rollBase * m) >> 16 fits in 32 bits,
        // so each product's low word, shifted, is the 64-bit result's.
        const __m256i m = _mm256_set1_epi64x(rc->bandM[b + k]);
        auto term = [&](__m256i base) {
          const __m256i q = _mm256_srli_epi64(_mm256_mul_epi32(base, m), 16);
          return _mm256_srli_epi64(_mm256_mul_epi32(q, sinRollV), 13);
        };
        liftA = _mm256_add_epi32(liftA, _mm256_blend_epi32(term(rollEvenA), _mm256_slli_epi64(term(rollOddA), 32), 0xAA));
        liftB = _mm256_add_epi32(liftB, _mm256_blend_epi32(term(rollEvenB), _mm256_slli_epi64(term(rollOddB), 32), 0xAA));
      } else if (Rolled) {
        // The roll term in 64 bits, as the one-column walk has it.
        alignas(32) int32 lifts[BLOCK_COLUMNS];
        const int64 m = rc->bandM[b + k];
        for (int32 i = 0; i < BLOCK_COLUMNS; i++) lifts[i] = bd.P + (int32)((((rollBase[i] * m) >> 16) * sinRoll) >> 13);
        liftA = _mm256_load_si256(reinterpret_cast<const __m256i*>(lifts));
        liftB = _mm256_load_si256(reinterpret_cast<const __m256i*>(lifts + 8));
      }
      rs.edge[k] = 0;
      if (b + k < filterEnd) {
        if (doA) vectorSample<true>(bd, colA, tA, liftA, hm, grid, rs, k, 0);
        if (doB) vectorSample<true>(bd, colB, tB, liftB, hm, grid, rs, k, 8);
      } else {
        if (doA) vectorSample<false>(bd, colA, tA, liftA, hm, grid, rs, k, 0);
        if (doB) vectorSample<false>(bd, colB, tB, liftB, hm, grid, rs, k, 8);
      }
      // A half whose columns all stand above the run shows nothing.
      if (!doA) _mm256_store_si256(reinterpret_cast<__m256i*>(&rs.E[k][0]), _mm256_set1_epi32(INT32_MIN));
      if (!doB) _mm256_store_si256(reinterpret_cast<__m256i*>(&rs.E[k][8]), _mm256_set1_epi32(INT32_MIN));
    }
    for (int32 k = 0; k < count; k++) {
      const __m256i eA = _mm256_load_si256(reinterpret_cast<const __m256i*>(&rs.E[k][0]));
      const __m256i eB = _mm256_load_si256(reinterpret_cast<const __m256i*>(&rs.E[k][8]));
      const __m256i showA = _mm256_cmpgt_epi32(eA, tA), showB = _mm256_cmpgt_epi32(eB, tB);
      uint32 mask = (uint32)_mm256_movemask_ps(_mm256_castsi256_ps(showA));
      if (n > 8) mask |= (uint32)_mm256_movemask_ps(_mm256_castsi256_ps(showB)) << 8;
      if (!mask) continue;
      const int32 band = b + k;
      const RenderBand& cold = rc->bands[band];
      // A half with nothing to show keeps a word that no row stores.
      __m256i wordA = _mm256_setzero_si256(), wordB = wordA;
      if (band < filterEnd) {
        if (mask & 0xFF) wordA = shadeLanes<true>(rs, k, 0, showA, colour, cold);
        if (mask >> 8) wordB = shadeLanes<true>(rs, k, 8, showB, colour, cold);
      } else {
        if (mask & 0xFF) wordA = shadeLanes<false>(rs, k, 0, showA, colour, cold);
        if (mask >> 8) wordB = shadeLanes<false>(rs, k, 8, showB, colour, cold);
      }
      // Rows from the old top up to the new one (at most H) in the shown
      // lanes, a whole row of the block at a time.
      const __m256i none = _mm256_set1_epi32(INT32_MAX), rows = _mm256_set1_epi32(H);
      const __m256i fromA = _mm256_blendv_epi8(none, tA, showA), fromB = _mm256_blendv_epi8(none, tB, showB);
      const __m256i toA = _mm256_min_epi32(eA, rows), toB = _mm256_min_epi32(eB, rows);
      const int32 lo = lowestOf(fromA, fromB);
      const int32 hi = highestOf(_mm256_blendv_epi8(_mm256_setzero_si256(), toA, showA),
                                 _mm256_blendv_epi8(_mm256_setzero_si256(), toB, showB));
      // A blend and a whole store: masked stores are slow on some processors.
      auto blendRows = [&](int32 j0, int32 j1) __attribute__((always_inline)) {
        for (int32 j = j0; j < j1; j++) {
          const __m256i row = _mm256_set1_epi32(j);
          __m256i* o = reinterpret_cast<__m256i*>(out + (size_t)j * BLOCK_COLUMNS);
          const __m256i inA = _mm256_andnot_si256(_mm256_cmpgt_epi32(fromA, row), _mm256_cmpgt_epi32(toA, row));
          const __m256i inB = _mm256_andnot_si256(_mm256_cmpgt_epi32(fromB, row), _mm256_cmpgt_epi32(toB, row));
          _mm256_storeu_si256(o, _mm256_blendv_epi8(_mm256_loadu_si256(o), wordA, inA));
          _mm256_storeu_si256(o + 1, _mm256_blendv_epi8(_mm256_loadu_si256(o + 1), wordB, inB));
        }
      };
      // With every column shown, the rows that all of them fill take the
      // words whole (near the car most rows are such).
      const int32 fullLo = mask == 0xFFFF ? highestOf(fromA, fromB) : hi;
      const int32 fullHi = mask == 0xFFFF ? lowestOf(toA, toB) : hi;
      if (fullLo < fullHi) {
        blendRows(lo, fullLo);
        for (int32 j = fullLo; j < fullHi; j++) {
          __m256i* o = reinterpret_cast<__m256i*>(out + (size_t)j * BLOCK_COLUMNS);
          _mm256_storeu_si256(o, wordA);
          _mm256_storeu_si256(o + 1, wordB);
        }
        blendRows(fullHi, hi);
      } else {
        blendRows(lo, hi);
      }
      tA = _mm256_max_epi32(tA, eA);
      tB = _mm256_max_epi32(tB, eB);
    }
    b = runEnd;
  }
  alignas(32) int32 tops[16];
  _mm256_store_si256(reinterpret_cast<__m256i*>(tops), tA);
  _mm256_store_si256(reinterpret_cast<__m256i*>(tops + 8), tB);
  for (int32 i = 0; i < n; i++) top[i] = tops[i];
}
}  // namespace

void vectorCopyRow(uint32* p, const uint32* src, size_t blockWords, int32 blocks, const uint32* ov, uint32 shows,
                   uint32* copy) {
  const __m256i keep = _mm256_set1_epi32((int)0xFF000000u), zero = _mm256_setzero_si256();
  for (int32 g = 0; g < blocks; g++, src += blockWords, ov += BLOCK_COLUMNS)
    for (int32 i = 0; i < BLOCK_COLUMNS; i += 8) {
      const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
      const __m256i o = (shows >> g) & 1 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ov + i)) : zero;
      // The overlay shows where its depth byte k is not 0 and at most the
      // word's (both 0..255: signed compares are exact).
      const __m256i k = _mm256_srli_epi32(o, 24);
      const __m256i show = _mm256_andnot_si256(_mm256_cmpgt_epi32(k, _mm256_srli_epi32(w, 24)), _mm256_cmpgt_epi32(k, zero));
      const __m256i rgb = _mm256_blendv_epi8(w, o, show);
      if (p) {
        uint32* at = p + (size_t)g * BLOCK_COLUMNS + i;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_blendv_epi8(rgb, d, keep));
      }
      if (copy)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(copy + (size_t)g * BLOCK_COLUMNS + i), _mm256_andnot_si256(keep, rgb));
    }
}

const int32 SKY_ROWS_AHEAD = 8;  // panorama rows the vector sky fetches ahead

void vectorSkyBlock(const RenderCache* rc, int32 u0, const int32* top, uint32* out) {
  const int32 H = rc->H, h = rc->skyHorizon;
  const __m256i depth = _mm256_set1_epi32(rc->carView ? (int)0xFF000000u : 0), zero = _mm256_setzero_si256();
  const __m256i topA = _mm256_max_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(top)), zero);
  const __m256i topB = _mm256_max_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + 8)), zero);
  // From the lowest top up; from the highest one every column shows sky.
  const int32 lo = lowestOf(topA, topB), all = highestOf(topA, topB);
  // Below the horizon the panorama's bottom row continues, above it its top row.
  auto skyRow = [&](int32 j) { return rc->skyRows + (size_t)(j - h < 0 ? 0 : (j - h >= SKY_H ? SKY_H - 1 : j - h)) * SKY_ROW_WORDS + u0; };
  for (int32 j = lo; j < H; j++) {
    const uint32* sky = skyRow(j);
    // The rows are far apart and out of the caches after the frame's sleep:
    // fetched a few rows ahead, both lines of the block's sixteen words.
    const uint32* ahead = skyRow(j + SKY_ROWS_AHEAD);
    __builtin_prefetch(ahead);
    __builtin_prefetch(ahead + 15);
    const __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sky)), depth);
    const __m256i b = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sky + 8)), depth);
    __m256i* o = reinterpret_cast<__m256i*>(out + (size_t)j * BLOCK_COLUMNS);
    if (j >= all) {
      _mm256_storeu_si256(o, a);
      _mm256_storeu_si256(o + 1, b);
    } else {
      const __m256i row = _mm256_set1_epi32(j);
      _mm256_storeu_si256(o, _mm256_blendv_epi8(_mm256_loadu_si256(o), a, _mm256_cmpgt_epi32(_mm256_add_epi32(row, _mm256_set1_epi32(1)), topA)));
      _mm256_storeu_si256(o + 1, _mm256_blendv_epi8(_mm256_loadu_si256(o + 1), b, _mm256_cmpgt_epi32(_mm256_add_epi32(row, _mm256_set1_epi32(1)), topB)));
    }
  }
}

void vectorScaledSkyBlock(const RenderCache* rc, int32 c, const int32* top, uint32* out) {
  const int32 H = rc->H;
  const int64 h = rc->skyHorizon;
  const __m256i depth = _mm256_set1_epi32(rc->carView ? (int)0xFF000000u : 0), zero = _mm256_setzero_si256();
  const __m256i topA = _mm256_max_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(top)), zero);
  const __m256i topB = _mm256_max_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + 8)), zero);
  const __m256i columnA = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rc->skyColumn + c));
  const __m256i columnB = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rc->skyColumn + c + 8));
  const int32 lo = lowestOf(topA, topB), all = highestOf(topA, topB);
  auto rowOf = [&](int32 j) -> int32 {
    if (j < h) return 0;
    const int64 r = (j - h) * SKY_H / H;
    return r < SKY_H - 1 ? (int32)r : SKY_H - 1;
  };
  // Neighbouring frame rows mostly share a panorama row: gathered once.
  int32 last = -1;
  __m256i a = zero, b = zero;
  for (int32 j = lo; j < H; j++) {
    const int32 r = rowOf(j);
    if (r != last) {
      const int* sky = reinterpret_cast<const int*>(rc->skyRows + (size_t)r * SKY_ROW_WORDS);
      a = _mm256_or_si256(_mm256_i32gather_epi32(sky, columnA, 4), depth);
      b = _mm256_or_si256(_mm256_i32gather_epi32(sky, columnB, 4), depth);
      const uint32* ahead = rc->skyRows + (size_t)rowOf(j + SKY_ROWS_AHEAD) * SKY_ROW_WORDS;
      __builtin_prefetch(ahead + rc->skyColumn[c]);
      __builtin_prefetch(ahead + rc->skyColumn[c + 15]);
      last = r;
    }
    __m256i* o = reinterpret_cast<__m256i*>(out + (size_t)j * BLOCK_COLUMNS);
    if (j >= all) {
      _mm256_storeu_si256(o, a);
      _mm256_storeu_si256(o + 1, b);
    } else {
      const __m256i row = _mm256_set1_epi32(j + 1);
      _mm256_storeu_si256(o, _mm256_blendv_epi8(_mm256_loadu_si256(o), a, _mm256_cmpgt_epi32(row, topA)));
      _mm256_storeu_si256(o + 1, _mm256_blendv_epi8(_mm256_loadu_si256(o + 1), b, _mm256_cmpgt_epi32(row, topB)));
    }
  }
}

void vectorScaleOverlay(const uint32* from, const int32* columns, int32 blocks, uint32 shows, uint32* to) {
  const __m256i none = _mm256_set1_epi32(-1), zero = _mm256_setzero_si256();
  for (int32 g = 0; g < blocks; g++) {
    if (!((shows >> g) & 1)) continue;
    for (int32 i = 0; i < BLOCK_COLUMNS; i += 8) {
      const int32* col = columns + g * BLOCK_COLUMNS + i;
      const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col));
      __m256i words;
      // Eight columns from at most eight adjacent words (a scale of 2 or
      // more; the columns only grow, so both ends inside the picture put all
      // eight there): one load and a shuffle in place of the gather.
      if (col[0] >= 0 && col[7] >= col[0] && col[7] - col[0] < 8 && col[0] + 8 <= SCREEN_W) {
        const __m256i row = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + col[0]));
        words = _mm256_permutevar8x32_epi32(row, _mm256_sub_epi32(at, _mm256_set1_epi32(col[0])));
      } else {
        words = _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(from), at, _mm256_cmpgt_epi32(at, none), 4);
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + g * BLOCK_COLUMNS + i), words);
    }
  }
}

void vectorBlock(const voxel* v, const RenderCache* rc, int32 c, int32 n, int32* top, uint32* out,
                 const int32* runRow) {
  if (rc->sinRoll) walkBlock<true>(v, rc, c, n, top, out, runRow);
  else walkBlock<false>(v, rc, c, n, top, out, runRow);
}

#else
// Built without AVX2: renderVectorWalk stays off, and a call draws the
// block one column at a time.
extern const bool vectorWalkBuilt = false;

void vectorBlock(const voxel* v, const RenderCache* rc, int32 c, int32 n, int32* top, uint32* out,
                 const int32* runRow) {
  scalarBlock(v, rc, c, n, top, out, runRow);
}

void vectorCopyRow(uint32*, const uint32*, size_t, int32, const uint32*, uint32, uint32*) {}
void vectorSkyBlock(const RenderCache*, int32, const int32*, uint32*) {}
void vectorScaledSkyBlock(const RenderCache*, int32, const int32*, uint32*) {}
void vectorScaleOverlay(const uint32*, const int32*, int32, uint32, uint32*) {}
#endif
