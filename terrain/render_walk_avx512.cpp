// The column walk of a whole block at once, band by band, all sixteen
// columns in one AVX-512 register: the AVX2 walk's algorithm and arithmetic
// widths, with lane masks in place of blends and the rows filled by masked
// stores, so one sample and one shading per band serve the whole block.
// This file alone is compiled for AVX-512, and the walk is taken only when
// the processor has it (renderWalk512, asked at start); so it calls no
// inline function that other files share (their AVX-512 copy could be the
// one linked), only the intrinsics and helpers of its own.
#include "terrain/render_internal.h"
#include "terrain/render_state.h"
#include "terrain/voxel.h"

#ifdef __AVX512F__
// GCC 12's AVX-512 header seeds the intrinsics' unused lanes with a
// deliberately undefined value, which -Wuninitialized and
// -Wmaybe-uninitialized report.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

extern const bool vectorWalk512Built = true;

namespace {

inline int32 lesser(int32 a, int32 b) { return a < b ? a : b; }

// Sixteen 32-bit loads, one per lane, at the lanes' indices into 16-bit
// cells (two neighbouring cells a lane) or into words: plain loads beat a
// gather here. The indices go through memory and are read back as scalars,
// four lanes at a time: the empty asm keeps the compiler from reading all
// sixteen first, which leaves too few registers and shuttles the indices
// through vector registers. Every index must be a valid cell: lanes that
// need no value carry cell 0.
template <typename Load>
inline __m512i sixteenLoads(__m512i index, Load load) {
  alignas(64) uint32 at[16];
  _mm512_store_si512(at, index);
  __m128i q[4];
  for (int32 i = 0; i < 4; i++) {
    __asm__("" : "+m"(at));
    __m128i v = _mm_cvtsi32_si128((int)load(at[4 * i]));
    v = _mm_insert_epi32(v, (int)load(at[4 * i + 1]), 1);
    v = _mm_insert_epi32(v, (int)load(at[4 * i + 2]), 2);
    q[i] = _mm_insert_epi32(v, (int)load(at[4 * i + 3]), 3);
  }
  const __m256i lo = _mm256_inserti128_si256(_mm256_castsi128_si256(q[0]), q[1], 1);
  const __m256i hi = _mm256_inserti128_si256(_mm256_castsi128_si256(q[2]), q[3], 1);
  return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
}

inline __m512i loads2(const uint16* base, __m512i index) {
  return sixteenLoads(index, [base](uint32 i) __attribute__((always_inline)) {
    uint32 v;
    __builtin_memcpy(&v, base + i, 4);
    return v;
  });
}

inline __m512i loads4(const uint32* base, __m512i index) {
  return sixteenLoads(index, [base](uint32 i) __attribute__((always_inline)) { return base[i]; });
}

// The coarse grid's 32-bit values at the lanes' cells, for the lanes in m
// only: its lines mostly stay in the caches, and there one gather takes
// less time than sixteen loads. (For the heights and colours, which come
// from memory after the frame's sleep, the loads are faster.)
inline __m512i gatherGrid(const uint16* grid, __m512i index, __mmask16 m) {
  return _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), m, index, grid, 2);
}

// Low 32 bits of (a * b) >> 19 per lane, the product in 64 bits.
inline __m512i rowTerm(__m512i a, __m512i b) {
  const __m512i even = _mm512_srli_epi64(_mm512_mul_epi32(a, b), 19);
  const __m512i odd = _mm512_slli_epi64(_mm512_mul_epi32(_mm512_srli_epi64(a, 32), _mm512_srli_epi64(b, 32)), 13);
  return _mm512_mask_blend_epi32(0xAAAA, even, odd);
}

// What the first pass of a run leaves for its second, per band and column:
// the sample's top row (INT32_MIN where it cannot show), its cell and its
// filter weights.
struct RunSamples {
  alignas(64) int32 E[RUN_BANDS][BLOCK_COLUMNS];
  alignas(64) int32 cell[RUN_BANDS][BLOCK_COLUMNS];
  alignas(64) uint32 weight[RUN_BANDS][4][BLOCK_COLUMNS];
  __mmask16 edge[RUN_BANDS];  // columns at the map's far edges, unfiltered
};

// One band's samples in the block's columns, against the tops t that the
// columns had when the run began (a column's top only rises, so a sample
// that cannot clear them cannot show).
template <bool Filter>
inline void sampleBand(const NarrowBand& bd, __m512i col, __m512i t, __m512i lift, const uint16* hm,
                       const uint16* grid, RunSamples& rs, int32 k) {
  const __m512i X = _mm512_add_epi32(_mm512_set1_epi32(bd.X0), _mm512_mullo_epi32(col, _mm512_set1_epi32(bd.DX)));
  const __m512i Y = _mm512_add_epi32(_mm512_set1_epi32(bd.Y0), _mm512_mullo_epi32(col, _mm512_set1_epi32(bd.DY)));
  const __m512i limit = _mm512_set1_epi32(MAP_SIZE << 16), minus1 = _mm512_set1_epi32(-1);
  __mmask16 onMap = _mm512_cmpgt_epi32_mask(X, minus1);
  onMap = _mm512_mask_cmpgt_epi32_mask(onMap, limit, X);
  onMap = _mm512_mask_cmpgt_epi32_mask(onMap, Y, minus1);
  onMap = _mm512_mask_cmpgt_epi32_mask(onMap, limit, Y);
  const __m512i B = _mm512_set1_epi32(bd.B), HQ = _mm512_set1_epi32(bd.HQ);
  const __m512i low16 = _mm512_set1_epi32(0xFFFF), low14 = _mm512_set1_epi32(0x3FFF);
  // The block's highest terrain first: most samples end there.
  const __m512i gi = _mm512_maskz_or_epi32(onMap, _mm512_slli_epi32(_mm512_srli_epi32(X, 16 + GRID_SHIFT), 8),
                                          _mm512_srli_epi32(Y, 16 + GRID_SHIFT));
  const __m512i highest = _mm512_and_si512(gatherGrid(grid, gi, onMap), low16);
  const __m512i reach = _mm512_add_epi32(B, rowTerm(_mm512_add_epi32(highest, lift), HQ));
  const __mmask16 pass = _mm512_mask_cmpgt_epi32_mask(onMap, reach, t);
  // Often no lane clears the bound: no heights to load. The second pass
  // reads nothing but the top rows of lanes that cannot show.
  if (!pass) {
    _mm512_store_si512(rs.E[k], _mm512_set1_epi32(INT32_MIN));
    return;
  }
  const __m512i xi = _mm512_srli_epi32(X, 16), yi = _mm512_srli_epi32(Y, 16);
  // The heights are fetched at the cell of every lane on the map, not only
  // of those that clear the grid: then the fetches need not wait for the
  // grid's values and are in flight with them. Two neighbouring cells
  // (y, y + 1) come in one 32-bit load; lanes off the map load cell 0, and
  // lanes that cannot show drop what they loaded.
  const __m512i onCell = _mm512_maskz_add_epi32(onMap, _mm512_mullo_epi32(xi, _mm512_set1_epi32(MAP_SIZE)), yi);
  const __m512i cell = _mm512_maskz_mov_epi32(pass, onCell);
  const __m512i row0 = _mm512_maskz_mov_epi32(pass, loads2(hm, onCell));
  __m512i height;
  if (Filter) {
    const __m512i last = _mm512_set1_epi32(MAP_SIZE - 2);
    const __mmask16 atEdge = _mm512_cmpgt_epi32_mask(xi, last) | _mm512_cmpgt_epi32_mask(yi, last);
    const __mmask16 inside = (__mmask16)~atEdge;
    // A sample at the map's far edges is unfiltered: all its weight on its cell.
    const __m512i fx = _mm512_maskz_and_epi32(inside, X, low16);
    const __m512i fy = _mm512_maskz_and_epi32(inside, Y, low16);
    const __m512i vv = _mm512_srli_epi32(_mm512_mullo_epi32(fx, fy), 16);
    const __m512i w00 = _mm512_add_epi32(_mm512_sub_epi32(_mm512_sub_epi32(_mm512_set1_epi32(65536), fx), fy), vv);
    const __m512i w10 = _mm512_sub_epi32(fx, vv), w01 = _mm512_sub_epi32(fy, vv), w11 = vv;
    const __m512i next = _mm512_maskz_add_epi32(onMap, onCell, _mm512_maskz_mov_epi32(inside, _mm512_set1_epi32(MAP_SIZE)));
    const __m512i row1 = _mm512_maskz_mov_epi32(pass, loads2(hm, next));
    const __m512i sum = _mm512_add_epi32(
        _mm512_add_epi32(_mm512_mullo_epi32(w00, _mm512_and_si512(row0, low14)),
                         _mm512_mullo_epi32(w01, _mm512_and_si512(_mm512_srli_epi32(row0, 16), low14))),
        _mm512_add_epi32(_mm512_mullo_epi32(w10, _mm512_and_si512(row1, low14)),
                         _mm512_mullo_epi32(w11, _mm512_and_si512(_mm512_srli_epi32(row1, 16), low14))));
    height = _mm512_srli_epi32(sum, 16);
    _mm512_store_si512(rs.weight[k][0], w00);
    _mm512_store_si512(rs.weight[k][1], w10);
    _mm512_store_si512(rs.weight[k][2], w01);
    _mm512_store_si512(rs.weight[k][3], w11);
    rs.edge[k] = atEdge;
  } else {
    height = _mm512_and_si512(row0, low14);
  }
  const __m512i top = _mm512_add_epi32(B, rowTerm(_mm512_add_epi32(height, lift), HQ));
  _mm512_store_si512(rs.E[k], _mm512_mask_mov_epi32(_mm512_set1_epi32(INT32_MIN), pass, top));
  _mm512_store_si512(rs.cell[k], cell);
}

// The colours of one band's shown samples in the block's columns, from the
// first pass's cells and weights, fog included, with the band's overlay
// depth limit in the top byte: the same arithmetic as filteredColour and fogged.
template <bool Filter>
inline __m512i shadeBand(const RunSamples& rs, int32 k, __mmask16 show, const uint32* colour, const RenderBand& bd) {
  const __m512i low8 = _mm512_set1_epi32(0xFF);
  // A lane not shown may hold an older sample's cell: a cell of the map all
  // the same, and its colour goes nowhere.
  const __m512i cell = _mm512_load_si512(rs.cell[k]);
  const __m512i zero = _mm512_setzero_si512();
  __m512i rgb = loads4(colour, cell);
  if (Filter) {
    // Lanes at the map's far edges have all their weight on their cell and
    // load no neighbours (the cell at y + 1 may lie past the map).
    const __mmask16 need = (__mmask16)(show & ~rs.edge[k]);
    const __m512i at = _mm512_maskz_mov_epi32(need, cell);
    const __m512i c[4] = {rgb, loads4(colour, _mm512_add_epi32(at, _mm512_set1_epi32(MAP_SIZE))),
                          loads4(colour, _mm512_add_epi32(at, _mm512_set1_epi32(1))),
                          loads4(colour, _mm512_add_epi32(at, _mm512_set1_epi32(MAP_SIZE + 1)))};
    __m512i wt[4];
    for (int32 q = 0; q < 4; q++) wt[q] = _mm512_load_si512(rs.weight[k][q]);
    rgb = zero;
    for (int32 shift = 0; shift < 24; shift += 8) {
      __m512i sum = zero;
      for (int32 q = 0; q < 4; q++)
        sum = _mm512_add_epi32(sum, _mm512_mullo_epi32(wt[q], _mm512_and_si512(_mm512_srli_epi32(c[q], shift), low8)));
      rgb = _mm512_or_si512(rgb, _mm512_slli_epi32(_mm512_srli_epi32(sum, 16), shift));
    }
  }
  if (bd.fog) {
    const __m512i keep = _mm512_set1_epi32(bd.fogKeep);
    __m512i fogged = _mm512_setzero_si512();
    for (int32 q = 0; q < 3; q++) {
      const __m512i a = _mm512_and_si512(_mm512_srli_epi32(rgb, 8 * q), low8);
      const __m512i f = _mm512_srli_epi32(_mm512_add_epi32(_mm512_mullo_epi32(a, keep), _mm512_set1_epi32((int)bd.fogAdd[q])), 8);
      fogged = _mm512_or_si512(fogged, _mm512_slli_epi32(f, 8 * q));
    }
    rgb = fogged;
  }
  return _mm512_or_si512(rgb, _mm512_set1_epi32((int)(bd.kmax << 24)));
}

inline int32 lowestOf(__m512i a) {
  __m256i m = _mm256_min_epi32(_mm512_castsi512_si256(a), _mm512_extracti64x4_epi64(a, 1));
  __m128i h = _mm_min_epi32(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1));
  h = _mm_min_epi32(h, _mm_shuffle_epi32(h, 0x4E));
  h = _mm_min_epi32(h, _mm_shuffle_epi32(h, 0xB1));
  return _mm_cvtsi128_si32(h);
}

// Bitwise not reverses the order of 32-bit integers exactly.
inline int32 highestOf(__m512i a) { return ~lowestOf(_mm512_xor_si512(a, _mm512_set1_epi32(-1))); }

// A block of up to 16 columns over the narrow bands. Each run of bands is
// walked twice: first every sample's row without a branch (the height loads
// of all its bands in flight together), then band by band the shown ones:
// their colours fetched and blended, their rows filled, the columns' tops raised.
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
  // The roll term in 64 bits exactly as the one-column walk has it, eight
  // columns to a register.
  alignas(64) int64 rollBase[BLOCK_COLUMNS];
  for (int32 i = 0; i < BLOCK_COLUMNS; i++) rollBase[i] = (int64)(c + i * step - (W >> 1)) * rc->M;
  const __m512i rollLo = _mm512_load_si512(rollBase), rollHi = _mm512_load_si512(rollBase + 8);
  const __m512i sinRollV = _mm512_set1_epi64(rc->sinRoll);
  const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i col = _mm512_add_epi32(_mm512_set1_epi32(c), _mm512_mullo_epi32(lanes, _mm512_set1_epi32(step)));
  // Lanes past the block's last column start finished.
  const __mmask16 live = (__mmask16)((1u << n) - 1);
  __m512i t = _mm512_mask_mov_epi32(_mm512_set1_epi32(INT32_MAX), live, _mm512_setzero_si512());
  static thread_local RunSamples rs;
  const uint32* colour = rc->colour;
  const __m512i none = _mm512_set1_epi32(INT32_MAX), rows = _mm512_set1_epi32(H);
  for (int32 b = bFirst; b < bEnd;) {
    const int32 runEnd = lesser(bEnd, (b | (RUN_BANDS - 1)) + 1);
    const int32 lowest = lowestOf(t);
    if (lowest >= bands[b].reach) break;
    if (runRow[b / RUN_BANDS] <= lowest) {
      b = runEnd;
      continue;
    }
    const int32 count = runEnd - b;
    for (int32 k = 0; k < count; k++) {
      const NarrowBand& bd = bands[b + k];
      __m512i lift = _mm512_set1_epi32(bd.P);
      if (Rolled) {
        const __m512i m = _mm512_set1_epi64(rc->bandM[b + k]);
        auto term = [&](__m512i base) {
          const __m512i q = _mm512_srai_epi64(_mm512_mullo_epi64(base, m), 16);
          return _mm512_cvtepi64_epi32(_mm512_srai_epi64(_mm512_mullo_epi64(q, sinRollV), 13));
        };
        lift = _mm512_add_epi32(lift, _mm512_inserti64x4(_mm512_castsi256_si512(term(rollLo)), term(rollHi), 1));
      }
      if (b + k < filterEnd) sampleBand<true>(bd, col, t, lift, hm, grid, rs, k);
      else sampleBand<false>(bd, col, t, lift, hm, grid, rs, k);
    }
    for (int32 k = 0; k < count; k++) {
      const __m512i e = _mm512_load_si512(rs.E[k]);
      const __mmask16 show = _mm512_cmpgt_epi32_mask(e, t);
      if (!show) continue;
      const int32 band = b + k;
      const RenderBand& cold = rc->bands[band];
      const __m512i word = band < filterEnd ? shadeBand<true>(rs, k, show, colour, cold)
                                            : shadeBand<false>(rs, k, show, colour, cold);
      // Rows from the old top up to the new one (at most H) in the shown
      // lanes, a whole row of the block at a time.
      const __m512i from = _mm512_mask_mov_epi32(none, show, t);
      const __m512i to = _mm512_min_epi32(e, rows);
      const int32 lo = lowestOf(from);
      const int32 hi = highestOf(_mm512_maskz_mov_epi32(show, to));
      auto fillRows = [&](int32 j0, int32 j1) __attribute__((always_inline)) {
        for (int32 j = j0; j < j1; j++) {
          const __m512i row = _mm512_set1_epi32(j);
          const __mmask16 in = _mm512_mask_cmpgt_epi32_mask(_mm512_cmple_epi32_mask(from, row), to, row);
          _mm512_mask_storeu_epi32(out + (size_t)j * BLOCK_COLUMNS, in, word);
        }
      };
      // With every column shown, the rows that all of them fill take the
      // word whole (near the car most rows are such).
      const int32 fullLo = show == 0xFFFF ? highestOf(from) : hi;
      const int32 fullHi = show == 0xFFFF ? lowestOf(to) : hi;
      if (fullLo < fullHi) {
        fillRows(lo, fullLo);
        for (int32 j = fullLo; j < fullHi; j++) _mm512_storeu_si512(out + (size_t)j * BLOCK_COLUMNS, word);
        fillRows(fullHi, hi);
      } else {
        fillRows(lo, hi);
      }
      t = _mm512_max_epi32(t, e);
    }
    b = runEnd;
  }
  alignas(64) int32 tops[16];
  _mm512_store_si512(tops, t);
  for (int32 i = 0; i < n; i++) top[i] = tops[i];
}
}  // namespace

void vectorCopyRow512(uint32* p, const uint32* src, size_t blockWords, int32 blocks, const uint32* ov,
                      uint32 shows, uint32* copy) {
  // The fourth byte is kept by a store that leaves it out, so the frame
  // buffer is never read: its rows are far out of the caches by now.
  const __mmask64 colourBytes = 0x7777777777777777ull;
  const __m512i zero = _mm512_setzero_si512(), colour = _mm512_set1_epi32(0x00FFFFFF);
  for (int32 g = 0; g < blocks; g++, src += blockWords, ov += BLOCK_COLUMNS) {
    const __m512i w = _mm512_load_si512(src);
    const __m512i o = (shows >> g) & 1 ? _mm512_loadu_si512(ov) : zero;
    // The overlay shows where its depth byte k is not 0 and at most the word's.
    const __m512i k = _mm512_srli_epi32(o, 24);
    const __mmask16 show = _mm512_mask_cmple_epu32_mask(_mm512_cmpgt_epu32_mask(k, zero), k, _mm512_srli_epi32(w, 24));
    const __m512i word = _mm512_mask_blend_epi32(show, w, o);
    if (p) _mm512_mask_storeu_epi8(p + (size_t)g * BLOCK_COLUMNS, colourBytes, word);
    if (copy) _mm512_stream_si512(reinterpret_cast<__m512i*>(copy + (size_t)g * BLOCK_COLUMNS), _mm512_and_si512(word, colour));
  }
}

void groupShows512(const uint64* marks, const uint64* segments, uint32 keep, uint8* shows) {
  const __m512i blocks = _mm512_loadu_si512(segments);
  for (int32 oj = 0; oj < SCREEN_H; oj++)
    shows[oj] = (uint8)(_mm512_test_epi64_mask(_mm512_set1_epi64((long long)(marks ? marks[oj] : ~0ull)), blocks) & keep);
}

void runRows512(const RenderCache* rc, int32 c0, int32 c1, int32* rows) {
  // runRows sixteen runs to a register: the same bounds, the same rows.
  static_assert(sizeof(NarrowBand) == 8 * sizeof(int32), "a band is eight words");
  const int32* words = reinterpret_cast<const int32*>(rc->narrowBands);
  const int32 count = rc->count, runs = (count + RUN_BANDS - 1) / RUN_BANDS;
  const __m512i slack = _mm512_set1_epi32(2 * rc->W + 4), zero = _mm512_setzero_si512();
  const __m512i C0 = _mm512_set1_epi32(c0), C1 = _mm512_set1_epi32(c1);
  const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i lastCell = _mm512_set1_epi32(MAP_SIZE - 1), lowest = _mm512_set1_epi32(INT32_MIN);
  alignas(64) int32 levelAt[16] = {};
  for (int32 L = 0; L < GRID_LEVELS; L++) levelAt[L] = (int32)(rc->pyramid[L] - rc->grid);
  const __m512i levels = _mm512_load_si512(levelAt);
  const int64 sinRoll = rc->sinRoll;
  const __m512i roll0 = _mm512_set1_epi64((int64)(c0 - (rc->W >> 1)) * rc->M);
  const __m512i roll1 = _mm512_set1_epi64((int64)(c1 - (rc->W >> 1)) * rc->M);
  const __m512i sinRollV = _mm512_set1_epi64(sinRoll);
  for (int32 r0 = 0; r0 < runs; r0 += 16) {
    const __m512i r = _mm512_add_epi32(_mm512_set1_epi32(r0), lanes);
    const __mmask16 live = _mm512_cmpgt_epi32_mask(_mm512_set1_epi32(runs), r);
    const __m512i first = _mm512_slli_epi32(r, 3);
    const __m512i last = _mm512_min_epi32(_mm512_add_epi32(first, _mm512_set1_epi32(RUN_BANDS - 1)),
                                          _mm512_set1_epi32(count - 1));
    const __m512i atS = _mm512_slli_epi32(first, 3), atF = _mm512_slli_epi32(last, 3);
    auto field = [&](__m512i at, int32 k) {
      return _mm512_mask_i32gather_epi32(zero, live, _mm512_add_epi32(at, _mm512_set1_epi32(k)), words, 4);
    };
    // The run's ray positions at its first and last band, in the two end columns.
    auto range = [&](int32 start, int32 step, __m512i* lo, __m512i* hi) {
      const __m512i s0 = field(atS, start), sd = field(atS, step), f0 = field(atF, start), fd = field(atF, step);
      const __m512i a = _mm512_add_epi32(s0, _mm512_mullo_epi32(C0, sd)), b = _mm512_add_epi32(s0, _mm512_mullo_epi32(C1, sd));
      const __m512i c = _mm512_add_epi32(f0, _mm512_mullo_epi32(C0, fd)), d = _mm512_add_epi32(f0, _mm512_mullo_epi32(C1, fd));
      const __m512i least = _mm512_min_epi32(_mm512_min_epi32(a, b), _mm512_min_epi32(c, d));
      const __m512i most = _mm512_max_epi32(_mm512_max_epi32(a, b), _mm512_max_epi32(c, d));
      *lo = _mm512_max_epi32(_mm512_srai_epi32(_mm512_sub_epi32(least, slack), 16), zero);
      *hi = _mm512_min_epi32(_mm512_srai_epi32(_mm512_add_epi32(most, slack), 16), lastCell);
    };
    __m512i x0, x1, y0, y1;
    range(0, 2, &x0, &x1);
    range(1, 3, &y0, &y1);
    const __mmask16 on = _mm512_mask_cmple_epi32_mask(_mm512_mask_cmple_epi32_mask(live, x0, x1), y0, y1);
    // highestIn: the level whose blocks are large enough that two of them
    // cover the box (at most the coarsest), its four blocks.
    const __m512i span = _mm512_srli_epi32(_mm512_max_epi32(_mm512_sub_epi32(x1, x0), _mm512_sub_epi32(y1, y0)), GRID_SHIFT);
    __m512i L = zero;  // the bits of span, at most GRID_LEVELS - 1
    for (int32 i = 0; i < GRID_LEVELS - 1; i++)
      L = _mm512_mask_add_epi32(L, _mm512_cmpge_epi32_mask(span, _mm512_set1_epi32(1 << i)), L, _mm512_set1_epi32(1));
    const __m512i shift = _mm512_add_epi32(L, _mm512_set1_epi32(GRID_SHIFT));
    const __m512i S = _mm512_srlv_epi32(_mm512_set1_epi32(GRID_STRIDE), L);
    const __m512i base = _mm512_permutexvar_epi32(L, levels);
    const __m512i bx0 = _mm512_add_epi32(base, _mm512_mullo_epi32(_mm512_srav_epi32(x0, shift), S));
    const __m512i bx1 = _mm512_add_epi32(base, _mm512_mullo_epi32(_mm512_srav_epi32(x1, shift), S));
    const __m512i by0 = _mm512_srav_epi32(y0, shift), by1 = _mm512_srav_epi32(y1, shift);
    // 32-bit reads of 16-bit words, as the walk's: the grid lies in the
    // colour copy's block, which runs on past its last level.
    auto block = [&](__m512i at) { return _mm512_and_si512(gatherGrid(rc->grid, at, on), _mm512_set1_epi32(0xFFFF)); };
    const __m512i top = _mm512_max_epi32(_mm512_max_epi32(block(_mm512_add_epi32(bx0, by0)), block(_mm512_add_epi32(bx0, by1))),
                                         _mm512_max_epi32(block(_mm512_add_epi32(bx1, by0)), block(_mm512_add_epi32(bx1, by1))));
    const __m512i topLo = _mm512_cvtepi32_epi64(_mm512_castsi512_si256(top));
    const __m512i topHi = _mm512_cvtepi32_epi64(_mm512_extracti64x4_epi64(top, 1));
    __m512i row = lowest;
    for (int32 k = 0; k < RUN_BANDS; k++) {
      const __m512i band = _mm512_add_epi32(first, _mm512_set1_epi32(k));
      const __mmask16 in = _mm512_mask_cmple_epi32_mask(on, band, last);
      if (!in) break;
      const __m512i at = _mm512_slli_epi32(band, 3);
      auto get = [&](int32 f) { return _mm512_mask_i32gather_epi32(zero, in, _mm512_add_epi32(at, _mm512_set1_epi32(f)), words, 4); };
      const __m512i B = get(4), HQ = get(5), P = get(6);
      __m512i liftLo = _mm512_cvtepi32_epi64(_mm512_castsi512_si256(P));
      __m512i liftHi = _mm512_cvtepi32_epi64(_mm512_extracti64x4_epi64(P, 1));
      if (sinRoll) {
        const __m512i m = _mm512_mask_i32gather_epi32(zero, in, band, rc->bandM, 4);
        auto term = [&](__m512i roll, __m512i m64) {
          return _mm512_srai_epi64(_mm512_mullo_epi64(_mm512_srai_epi64(_mm512_mullo_epi64(roll, m64), 16), sinRollV), 13);
        };
        const __m512i mLo = _mm512_cvtepi32_epi64(_mm512_castsi512_si256(m));
        const __m512i mHi = _mm512_cvtepi32_epi64(_mm512_extracti64x4_epi64(m, 1));
        liftLo = _mm512_add_epi64(liftLo, _mm512_max_epi64(term(roll0, mLo), term(roll1, mLo)));
        liftHi = _mm512_add_epi64(liftHi, _mm512_max_epi64(term(roll0, mHi), term(roll1, mHi)));
      }
      const __m512i hqLo = _mm512_cvtepi32_epi64(_mm512_castsi512_si256(HQ));
      const __m512i hqHi = _mm512_cvtepi32_epi64(_mm512_extracti64x4_epi64(HQ, 1));
      const __m256i lo = _mm512_cvtepi64_epi32(_mm512_srai_epi64(_mm512_mullo_epi64(_mm512_add_epi64(topLo, liftLo), hqLo), 19));
      const __m256i hi = _mm512_cvtepi64_epi32(_mm512_srai_epi64(_mm512_mullo_epi64(_mm512_add_epi64(topHi, liftHi), hqHi), 19));
      const __m512i value = _mm512_add_epi32(B, _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1));
      row = _mm512_mask_max_epi32(row, in, row, value);
    }
    _mm512_mask_storeu_epi32(rows + r0, live, row);
  }
}

void vectorBlock512(const voxel* v, const RenderCache* rc, int32 c, int32 n, int32* top, uint32* out,
                    const int32* runRow) {
  if (rc->sinRoll) walkBlock<true>(v, rc, c, n, top, out, runRow);
  else walkBlock<false>(v, rc, c, n, top, out, runRow);
}

#else
// Built without AVX-512: renderWalk512 stays off, and a call takes the
// AVX2 walk.
extern const bool vectorWalk512Built = false;

void vectorBlock512(const voxel* v, const RenderCache* rc, int32 c, int32 n, int32* top, uint32* out,
                    const int32* runRow) {
  vectorBlock(v, rc, c, n, top, out, runRow);
}

void vectorCopyRow512(uint32* p, const uint32* src, size_t blockWords, int32 blocks, const uint32* ov,
                      uint32 shows, uint32* copy) {
  vectorCopyRow(p, src, blockWords, blocks, ov, shows, copy);
}

void runRows512(const RenderCache* rc, int32 c0, int32 c1, int32* rows) { runRows(rc, c0, c1, rows); }
void groupShows512(const uint64*, const uint64*, uint32, uint8*) {}
#endif
