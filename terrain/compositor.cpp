// One frame: the overlay kept at the window's size, then the screens'
// overlay presented alone, or the race view. The race view is drawn a block
// of 16 columns at a time into a local buffer, row by row: the terrain walk
// (render_walk_*.cpp), then the sky above it; eight blocks side by side then
// go to the frame buffer together, a row at a time, with the overlay
// composited on the way (or into the window's own picture instead, when the
// frame loop has it): each buffered word carries, in its top byte, the
// highest overlay depth byte that shows in front of it, so the overlay is
// read once, a row at a time.
#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "shell/platform/be_kernel.h"
#include "terrain/ghost.h"
#include "terrain/overlay_marks.h"
#include "terrain/render_internal.h"
#include "terrain/render_state.h"
#include "terrain/renderer.h"
#include "terrain/view_shape.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

namespace {

const int32 ROWS_AHEAD = 16;  // rows of frame buffer and overlay fetched ahead by the row copy

// Per thread: the blocks' output pixels, row by row (BLOCK_COLUMNS words per
// row, GROUP_BLOCKS blocks), and the rows of the runs of bands.
struct BlockScratch {
  uint32* out = nullptr;
  int32 rows = 0;
  int32* runRow = nullptr;
  int32 runs = 0;
  // Rows start on cache lines: the vector walk fills and copies them whole.
  static constexpr std::align_val_t LINE{64};
  ~BlockScratch() {
    release();
    delete[] runRow;
  }
  void release() {
    if (out) ::operator delete[](out, LINE);
    out = nullptr;
  }
  bool reserve(int32 H, int32 bands) {
    const int32 need = bands / RUN_BANDS + 1;
    if (runs < need) {
      delete[] runRow;
      runRow = new (std::nothrow) int32[need];
      runs = runRow ? need : 0;
      if (!runRow) return false;
    }
    if (rows >= H) return true;
    release();
    out = static_cast<uint32*>(
        ::operator new[](sizeof(uint32) * GROUP_BLOCKS * BLOCK_COLUMNS * (H + FILL_SPARE), LINE, std::nothrow));
    rows = out ? H : 0;
    return rows != 0;
  }
};
thread_local BlockScratch scratch;

// Words of the overlay where the writers put nothing: transparent. A row of
// them is as long as the widest window.
alignas(64) const uint32 clearRow[MAX_VIEW_W] = {};

// The overlay words of up to GROUP_BLOCKS blocks of one row, scaled to the
// frame's columns (per thread, like the scratch).
alignas(64) thread_local uint32 scaledOverlay[GROUP_BLOCKS * BLOCK_COLUMNS];
// Per overlay row (and one past them, none), the waiting blocks that show it.
thread_local uint8 groupShows[SCREEN_H + 1];
static_assert(GROUP_BLOCKS <= 8, "a block's bit in a byte");

// The overlay row of each frame row of a scaled frame, found once per frame
// height rather than by a division on every row of every group.
struct ScaledRows {
  int32 H = 0;                  // the frame height the table is for; 0 none
  int16 row[MAX_VIEW_W] = {};   // rows past MAX_VIEW_W are found as they come
  static_assert(SCREEN_H < 32768, "an overlay row in 16 bits");
  void fit(const ViewShape& shape) {
    if (H == shape.H) return;
    H = shape.H;
    for (int32 j = 0; j < std::min(H, MAX_VIEW_W); j++) row[j] = (int16)overlayRowOf(shape, j);
  }
  int32 at(const ViewShape& shape, int32 j) const { return j < MAX_VIEW_W ? row[j] : overlayRowOf(shape, j); }
};
thread_local ScaledRows scaledRows;

// Row j of the overlay as every writer lays it out: SCREEN_W words a row,
// SCREEN_H rows, whatever the window's size. Past them nothing shows.
inline const uint32* overlayRow(const GameWindow* w, int32 j) {
  return j < SCREEN_H ? w->overlay + (size_t)j * SCREEN_W : clearRow;
}

// The sky of a block scaled to the window's pixels: each row's panorama row
// once, then the block's columns from it (rc->skyColumn).
void scaledSkyBlock(const voxel* v, const RenderCache* rc, int32 c, int32 n, const int32* top, uint32* out) {
  const int32 H = rc->H, step = rc->step;
  const uint32 depth = rc->carView ? 0xFF000000u : 0;
  int32 lowest = H, u[BLOCK_COLUMNS], from[BLOCK_COLUMNS];
  for (int32 i = 0; i < n; i++) {
    from[i] = std::max(top[i], 0);
    lowest = std::min(lowest, from[i]);
    u[i] = rc->skyColumn[c + i * step];
  }
  if (!rc->panorama) {
    const uint32 fog = (rc->fogColour & 0x00FFFFFFu) | depth;
    for (int32 j = lowest; j < H; j++)
      for (int32 i = 0; i < n; i++)
        if (j >= from[i]) out[j * BLOCK_COLUMNS + i] = fog;
    return;
  }
  const int64 h = rc->skyHorizon;
  for (int32 j = lowest; j < H; j++) {
    const int32 r = j >= h ? (int32)std::min<int64>((j - h) * SKY_H / H, SKY_H - 1) : 0;
    uint32* o = out + j * BLOCK_COLUMNS;
    if (rc->skyRows) {
      const uint32* row = rc->skyRows + (size_t)r * SKY_ROW_WORDS;
      for (int32 i = 0; i < n; i++)
        if (j >= from[i]) o[i] = row[u[i]] | depth;
    } else {
      for (int32 i = 0; i < n; i++)
        if (j >= from[i]) o[i] = (v->skyImage[(size_t)u[i] * SKY_H + r] & 0x00FFFFFFu) | depth;
    }
  }
}

// Everything above the terrain in one block's output columns; with the
// car view on, every overlay word that is not transparent shows there.
void skyBlock(const voxel* v, const RenderCache* rc, int32 c, int32 n, const int32* top, uint32* out) {
  const int32 H = rc->H, step = rc->step;
  const uint32 depth = rc->carView ? 0xFF000000u : 0;
  for (int32 i = 0; i < n; i++) {
    const int32 t = std::max(top[i], 0);
    if (t >= H) continue;
    uint32* o = out + i;
    if (!rc->panorama) {
      const uint32 fog = (rc->fogColour & 0x00FFFFFFu) | depth;
      for (int32 j = t; j < H; j++) o[j * BLOCK_COLUMNS] = fog;
      continue;
    }
    // Below the horizon the panorama's bottom row continues; a horizon far
    // below the window keeps showing the panorama's top row.
    const uint32* sky = v->skyImage + (size_t)((rc->skyU0 + c + i * step) % SKY_W) * SKY_H;
    const int32 h = rc->skyHorizon;
    const int32 below = std::min(H, std::max(t, h));               // rows t..below-1 show row 0
    const int32 inside = std::min(H, std::max(below, h + SKY_H));  // rows below..inside-1 show j - h
    int32 j = t;
    for (const uint32 word = (sky[0] & 0x00FFFFFFu) | depth; j < below; j++) o[j * BLOCK_COLUMNS] = word;
    for (; j < inside; j++) o[j * BLOCK_COLUMNS] = (sky[j - h] & 0x00FFFFFFu) | depth;
    for (const uint32 word = (sky[SKY_H - 1] & 0x00FFFFFFu) | depth; j < H; j++) o[j * BLOCK_COLUMNS] = word;
  }
}

// A pixel of the output: the overlay word shows when its depth byte k is
// not 0 and at most the one the terrain or sky left in the output word.
inline uint32 composite(uint32 pixel, uint32 word, uint32 overlay) {
  const uint32 k = overlay >> 24;
  const uint32 rgb = (k - 1u) < (word >> 24) ? overlay : word;
  return (pixel & 0xFF000000u) | (rgb & 0x00FFFFFFu);
}

// One row of a whole block into the frame buffer, the overlay composited
// and the fourth byte kept.
inline void copyRow(uint32* __restrict p, const uint32* __restrict src, const uint32* __restrict ov) {
#ifdef __SSE2__
  const __m128i keep = _mm_set1_epi32((int)0xFF000000u), zero = _mm_setzero_si128();
  for (int32 i = 0; i < BLOCK_COLUMNS; i += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ov + i));
    const __m128i k = _mm_srli_epi32(o, 24);  // depth bytes are 0..255: signed compares are exact
    const __m128i show = _mm_andnot_si128(_mm_cmpgt_epi32(k, _mm_srli_epi32(s, 24)), _mm_cmpgt_epi32(k, zero));
    const __m128i rgb = _mm_or_si128(_mm_and_si128(show, o), _mm_andnot_si128(show, s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_or_si128(_mm_and_si128(d, keep), _mm_andnot_si128(keep, rgb)));
  }
#else
  for (int32 i = 0; i < BLOCK_COLUMNS; i++) p[i] = composite(p[i], src[i], ov[i]);
#endif
}

// The drawn columns in [first, end), in blocks: terrain, sky, and the
// blocks' rows into the frame buffer, or instead into the copy at copyBase
// (laid out as the frame buffer from its pixel (0, 0), copyWords words a
// row) when given: the caller gives it only when every block is a whole one.
void renderBlocks(GameWindow* w, RenderCache* rc, int32 first, int32 end, uint32* copyBase = nullptr,
                  int32 copyWords = 0) {
  const int32 H = rc->H, step = rc->step, bpr = rc->bytesPerRow;
  end = std::min(end, rc->W);
  first = std::max(first, 0);
  int32 c = first + ((rc->phase - first) % step + step) % step;  // first drawn column >= first
  if (c >= end || !scratch.reserve(H, rc->count)) return;
  const voxel* v = w->world;
  int32* const columnTop = w->world->columnTop;
  const size_t blockWords = (size_t)BLOCK_COLUMNS * (H + FILL_SPARE);
  // Whole blocks waiting to be copied: the first at column `held`.
  int32 waiting = 0, held = 0;
  // Per row, the blocks whose overlay words can show (from the overlay's
  // marks when the blocks start on their segments); only those are read.
  const uint64* marks = overlayMarksOf(w);
  const bool scaled = rc->scaled;
  // At the window's pixels row j shows overlay row overlayRowOf(j), and a
  // block shows when a marked segment of that row feeds one of its columns.
  const ViewShape shape = viewShapeOf(w);
  // Per overlay row, found once for the waiting blocks (scaled only).
  auto showsOfRow = [&](int32 oj) -> uint32 {
    const uint64 m = marks ? marks[oj] : ~0ull;
    const uint64* segments = rc->blockSegments + held / BLOCK_COLUMNS;
    uint32 bits = 0;
    for (int32 g = 0; g < waiting; g++) bits |= (uint32)((m & segments[g]) != 0) << g;
    return bits;
  };
  auto overlayShows = [&](int32 j) -> uint32 {
    if (!marks || held % MARK_WORDS) return 0xFF;
    return j < SCREEN_H ? (uint32)(marks[j] >> (held / MARK_WORDS)) & 0xFF : 0;
  };
  // The row's overlay words for the waiting blocks that show, scaled; kept
  // for the next frame rows that show the same overlay row.
  int32 scaledRow = -1;
  uint32 scaledShows = 0;
  auto scaleRow = [&](int32 oj, uint32 shows) -> const uint32* {
    if (oj == scaledRow && shows == scaledShows) return scaledOverlay;
    scaledRow = oj;
    scaledShows = shows;
    const uint32* from = overlayRow(w, oj);
    if (renderVectorWalk) {
      vectorScaleOverlay(from, rc->overlayColumn + held, waiting, shows, scaledOverlay);
      return scaledOverlay;
    }
    for (int32 g = 0; g < waiting; g++) {
      if (!((shows >> g) & 1)) continue;
      const int32* col = rc->overlayColumn + held + g * BLOCK_COLUMNS;
      uint32* to = scaledOverlay + g * BLOCK_COLUMNS;
      for (int32 i = 0; i < BLOCK_COLUMNS; i++) to[i] = col[i] >= 0 ? from[col[i]] : 0;
    }
    return scaledOverlay;
  };
  if (scaled) scaledRows.fit(shape);
  // The rows of the waiting blocks; the scaled overlay's loop compiled apart.
  auto copyRows = [&](auto scaledRowsType) {
    constexpr bool Scaled = decltype(scaledRowsType)::value;
    if (Scaled) {
      if (renderWalk512 && held / BLOCK_COLUMNS + 8 <= MAX_VIEW_W / 16)
        groupShows512(marks, rc->blockSegments + held / BLOCK_COLUMNS, (1u << waiting) - 1, groupShows);
      else
        for (int32 oj = 0; oj < SCREEN_H; oj++) groupShows[oj] = (uint8)showsOfRow(oj);
      groupShows[SCREEN_H] = 0;
    }
    uint8* pixelRow = rc->base + 4 * (intptr_t)held;
    // Scaled, the overlay row fetched ahead last; a row shown again is not fetched again.
    int32 aheadRow = -1;
    for (int32 j = 0; j < H; j++, pixelRow -= bpr) {
      const int32 oj = Scaled ? scaledRows.at(shape, j) : j;
      const uint32 shows = Scaled ? (uint32)groupShows[oj] : overlayShows(j);
      const uint32* ov = Scaled ? scaleRow(oj, shows) : overlayRow(w, j) + held;
      if (j + ROWS_AHEAD < H) {
        if (!copyBase)
          for (int32 g = 0; g < waiting; g++)
            __builtin_prefetch(pixelRow - ROWS_AHEAD * (intptr_t)bpr + 4 * BLOCK_COLUMNS * g, 1);
        const int32 ojAhead = Scaled ? scaledRows.at(shape, j + ROWS_AHEAD) : j + ROWS_AHEAD;
        if (!Scaled || ojAhead != aheadRow) {
          aheadRow = ojAhead;
          const uint32 showsAhead = Scaled ? (uint32)groupShows[ojAhead] : overlayShows(ojAhead);
          const uint32* ovAhead = Scaled ? overlayRow(w, ojAhead) : overlayRow(w, ojAhead) + held;
          for (int32 g = 0; g < waiting; g++)
            if ((showsAhead >> g) & 1)
              __builtin_prefetch(Scaled ? ovAhead + std::max(rc->overlayColumn[held + g * BLOCK_COLUMNS], 0)
                                        : ovAhead + BLOCK_COLUMNS * g);
        }
      }
      if (renderVectorWalk) {
        uint32* copyRow = copyBase ? copyBase + held - (intptr_t)j * copyWords : nullptr;
        (renderWalk512 ? vectorCopyRow512 : vectorCopyRow)(copyBase ? nullptr : reinterpret_cast<uint32*>(pixelRow),
                                                            scratch.out + (size_t)j * BLOCK_COLUMNS, blockWords,
                                                            waiting, ov, shows, copyRow);
        continue;
      }
      for (int32 g = 0; g < waiting; g++)
        copyRow(reinterpret_cast<uint32*>(pixelRow) + BLOCK_COLUMNS * g,
                scratch.out + g * blockWords + (size_t)j * BLOCK_COLUMNS,
                (shows >> g) & 1 ? ov + BLOCK_COLUMNS * g : clearRow);
    }
  };
  auto copyWaiting = [&] {
    if (scaled) copyRows(std::true_type{});
    else copyRows(std::false_type{});
    waiting = 0;
    scaledRow = -1;
  };

  for (; c < end; c += BLOCK_COLUMNS * step) {
    const int32 n = std::min(BLOCK_COLUMNS, (end - c + step - 1) / step);
    // A whole block of adjacent columns within the overlay's width joins
    // the waiting ones.
    const bool joins = step == 1 && n == BLOCK_COLUMNS && (scaled || c + BLOCK_COLUMNS <= SCREEN_W);
    if (joins && !waiting) held = c;
    uint32* const out = scratch.out + (joins ? waiting : 0) * blockWords;
    if (!joins && waiting) copyWaiting();
    int32 top[BLOCK_COLUMNS];
    for (int32 i = 0; i < n; i++) top[i] = 0;
    const bool walk512 = rc->narrow && rc->colour && renderVectorWalk && renderWalk512;
    if (rc->narrow) (walk512 ? runRows512 : runRows)(rc, c, c + (n - 1) * step, scratch.runRow);
    if (rc->narrow && rc->colour && renderVectorWalk)
      walk512 ? vectorBlock512(v, rc, c, n, top, out, scratch.runRow)
              : vectorBlock(v, rc, c, n, top, out, scratch.runRow);
    else
      scalarBlock(v, rc, c, n, top, out, scratch.runRow);
    for (int32 i = 0; i < n; i++) columnTop[c + i * step] = top[i];
    if (scaled && rc->panorama && rc->skyRows && renderVectorWalk && step == 1 && n == BLOCK_COLUMNS)
      vectorScaledSkyBlock(rc, c, top, out);
    else if (scaled && rc->panorama)
      scaledSkyBlock(v, rc, c, n, top, out);
    else if (rc->panorama && rc->skyRows && renderVectorWalk && step == 1 && n == BLOCK_COLUMNS)
      vectorSkyBlock(rc, (rc->skyU0 + c) % SKY_W, top, out);
    else
      skyBlock(v, rc, c, n, top, out);
    drawGhostBlock(c, n, step, H, out, BLOCK_COLUMNS);  // behind the overlay
    if (joins) {
      if (++waiting == GROUP_BLOCKS) copyWaiting();
      continue;
    }
    // Back into the frame buffer row by row, the overlay composited; the
    // fourth byte is kept. Columns past the overlay's width have no words.
    const int32 inside = std::clamp((SCREEN_W - c + step - 1) / step, 0, n);
    uint8* pixelRow = rc->base + 4 * (intptr_t)c;
    const uint32* src = out;
    for (int32 j = 0; j < H; j++, pixelRow -= bpr, src += BLOCK_COLUMNS) {
      uint32* p = reinterpret_cast<uint32*>(pixelRow);
      if (scaled) {
        const uint32* from = overlayRow(w, overlayRowOf(shape, j));
        for (int32 i = 0; i < n; i++) {
          const int32 oc = rc->overlayColumn[c + i * step];
          p[i * step] = composite(p[i * step], src[i], oc >= 0 ? from[oc] : 0);
        }
        continue;
      }
      const uint32* ov = overlayRow(w, j) + c;
      for (int32 i = 0; i < n; i++) p[i * step] = composite(p[i * step], src[i], i < inside ? ov[i * step] : 0);
    }
  }
  if (waiting) copyWaiting();
#ifdef __SSE2__
  if (copyBase) _mm_sfence();  // the copy's stores past the caches, before it is handed on
#endif
}

// Whether a whole race frame can go into the copy instead of the frame
// buffer: every block whole and within the overlay, a row copy that writes
// the copy, and the copy's rows aligned to 64 bytes like the blocks.
bool copyFits(const GameWindow* w, const RenderCache* rc) {
  return w->frameCopy && renderVectorWalk && rc->step == 1 && rc->W % BLOCK_COLUMNS == 0 && (rc->W <= SCREEN_W || rc->scaled) &&
         w->frameCopyWords >= rc->W && w->frameCopyWords % 16 == 0 && w->fbLeft % 16 == 0 &&
         ((uintptr_t)w->frameCopy & 63) == 0;
}

// Before a frame drawn into the frame buffer once frames have gone only
// into the copy: the last of them back into the frame buffer (the fourth
// bytes kept), where the frame can take the copy; false when it cannot.
bool catchUp(GameWindow* w) {
  if (!w->frameCopy || w->frameCopyWords < w->fbRight - w->fbLeft + 1) return false;
  for (int32 r = w->fbTop; r <= w->fbBottom; r++) {
    uint32* p = reinterpret_cast<uint32*>(w->fbBits + (intptr_t)w->fbBytesPerRow * r) + w->fbLeft;
    const uint32* q = w->frameCopy + (intptr_t)w->frameCopyWords * r + w->fbLeft;
    for (int32 c = 0; c <= w->fbRight - w->fbLeft; c++) p[c] = (p[c] & 0xFF000000u) | (q[c] & 0x00FFFFFFu);
  }
  return true;
}

}  // namespace

void prepareSky(GameWindow* w, RenderCache* rc) {
  const ViewShape shape = viewShapeOf(w);
  rc->scaled = shape.scaled;
  rc->pictureW = shape.pictureW;
  rc->left = shape.left;
  rc->panorama = !w->plainSky && ((rc->W == SCREEN_W && rc->H == SCREEN_H) || shape.scaled);
  rc->skyU0 = ((ANGLE_STEPS - rc->camAngle) * SKY_W) / ANGLE_STEPS;
  int64 g1 = w->lastDistance, g2 = w->stopDistance;
  int64 S = 0;
  if (g1 >= 1) S = (((g2 * (int64)w->tanTable[rc->camPitch]) >> 16) * rc->H) / (2 * g1);
  rc->skyHorizon = (int32)std::clamp<int64>(S + (shape.scaled ? rc->H / 2 : 240), -(1 << 30), 1 << 30);
  if (!shape.scaled) return;
  // 640 panorama columns and overlay words across the picture's width.
  for (int32 c = 0; c < rc->W; c++) {
    const int64 x = (int64)(c - shape.left) * SKY_W / 4;
    const int64 u = rc->skyU0 + (x >= 0 ? x / shape.pictureW : -((-x + shape.pictureW - 1) / shape.pictureW));
    rc->skyColumn[c] = (int32)(((u % SKY_W) + SKY_W) % SKY_W);
    rc->overlayColumn[c] = overlayColumnOf(shape, c);
  }
  for (int32 b = 0; b * BLOCK_COLUMNS < rc->W; b++) {
    uint64 segments = 0;
    for (int32 c = b * BLOCK_COLUMNS; c < std::min(rc->W, (b + 1) * BLOCK_COLUMNS); c++)
      if (rc->overlayColumn[c] >= 0) segments |= 1ull << (rc->overlayColumn[c] / MARK_WORDS);
    rc->blockSegments[b] = segments;
  }
}

bool sizeOverlay(GameWindow* w) {
  const int32 fbW = w->fbRight - w->fbLeft + 1, fbH = w->fbBottom - w->fbTop + 1;
  // At the window's pixels the overlay keeps its 640 x 480 words, scaled
  // as it is drawn: a window changing size loses none of it.
  const int32 W = w->atWindowPixels ? SCREEN_W : fbW, H = w->atWindowPixels ? SCREEN_H : fbH;
  // The roll term's columns are the picture's.
  if (w->atWindowPixels) {
    const int32 pictureW = viewShapeOf(w).pictureW;
    w->columnScale = pictureW > 0 ? 65536 / pictureW : 0x7FFFFFFF;
  }
  if (W != w->overlayWidth || H != w->overlayHeight || !w->overlay) {
    releaseOverlay(w);
    w->overlayWidth = w->overlayHeight = 0;
    if (!w->atWindowPixels) w->columnScale = W > 0 ? 65536 / W : 0x7FFFFFFF;
    if ((int64)W * H > 16 * 1024 * 1024) return false;
    // The screens and the text writer address 640 x 480 words whatever the
    // window's size.
    int64 words = std::max<int64>((int64)std::max(W, 0) * std::max(H, 0), SCREEN_WORDS);
    // In huge pages where the system has them, as the frame buffer is: every
    // race frame reads the whole overlay. Both ways it starts transparent.
    w->overlayBlock = static_cast<uint32*>(allocateLarge(sizeof(uint32) * words));
    w->overlayBlockBytes = w->overlayBlock ? sizeof(uint32) * words : 0;
    w->overlay = w->overlayBlock ? w->overlayBlock : new (std::nothrow) uint32[words]();
    if (!w->overlay) return false;
    w->overlayWidth = W;
    w->overlayHeight = H;
  }
  return true;
}

void releaseOverlay(GameWindow* w) {
  if (w->overlay && overlayMarks.overlay == w->overlay) forgetOverlayMarks();
  // An overlay that a caller put in place of the renderer's is its new[]
  // block, as before there was a large one.
  if (w->overlay != w->overlayBlock) delete[] w->overlay;
  freeLarge(w->overlayBlock, w->overlayBlockBytes);
  w->overlay = w->overlayBlock = nullptr;
  w->overlayBlockBytes = 0;
}

void presentOverlay(GameWindow* w) {
  const int32 W = w->fbRight - w->fbLeft + 1, H = w->fbBottom - w->fbTop + 1;
  const int32 rows = std::min(H, SCREEN_H), words = std::min(W, SCREEN_W);
  if (rows <= 0 || words <= 0 || !w->overlay) return;
  uint8* base = w->fbBits + (intptr_t)w->fbBytesPerRow * w->fbBottom + 4 * (intptr_t)w->fbLeft;
  const ViewShape shape = viewShapeOf(w);
  if (shape.scaled && W <= MAX_VIEW_W) {
    // The screen's picture scaled into the 4:3 place, black beside it.
    int32 column[MAX_VIEW_W];
    for (int32 c = 0; c < W; c++) column[c] = overlayColumnOf(shape, c);
    for (int32 k = 0; k < H; k++) {
      uint32* p = reinterpret_cast<uint32*>(base - (intptr_t)w->fbBytesPerRow * k);
      const uint32* from = w->overlay + (size_t)overlayRowOf(shape, k) * SCREEN_W;
      for (int32 c = 0; c < W; c++) p[c] = column[c] >= 0 ? from[column[c]] : 0;
    }
    return;
  }
  for (int32 k = 0; k < rows; k++)
    memcpy(base - (intptr_t)w->fbBytesPerRow * k, w->overlay + k * SCREEN_W, 4 * (size_t)words);
}

bool renderFramePrepare(GameWindow* w) {
  w->frameCopied = false;  // until a whole frame has gone there
  if (!sizeOverlay(w)) return false;
  if (w->menuMode) {
    presentOverlay(w);
    w->frameBehind = false;
    forgetOverlayMarks();  // the screens write the overlay unmarked
    invalidateTerrainCache(w);  // a track may be loaded while the screens show
    // The screens always show before a race: the renderer's tables and this
    // thread's scratch are sized now, so that race frames allocate nothing.
    const int32 H = w->fbBottom - w->fbTop + 1;
    if (H >= 1 && reserveRenderCache(w)) scratch.reserve(H, w->renderCache->capacity);
    return false;
  }
  RenderCache* rc = renderCacheOf(w);
  if (!rc) return false;
  // The columns a frame can draw, and at least those the store always had.
  const int32 columns = std::clamp(w->fbRight - w->fbLeft + 1, 2048, MAX_VIEW_W);
  for (int32 i = 0; i < columns; i++) w->world->columnTop[i] = 0;
  if (!prepareRaceFrame(w, rc)) return false;
  prepareSky(w, rc);
  prepareGhost(w);
  return true;
}

void renderColumns(GameWindow* w, int32 first, int32 end) {
  renderBlocks(w, w->renderCache, first, end);
}

void renderFrameFinish(GameWindow* w) {
  int32 step = w->columnStep >= 1 ? w->columnStep : 1;
  int32 phase = ((w->interlacePhase % step) + step) % step + 1;
  w->interlacePhase = phase >= step ? 0 : phase;
}

void renderFrame(GameWindow* w) {
  if (!renderFramePrepare(w)) {
    // Nothing drawn: the copy still holds the newest picture if the frame
    // buffer is behind it.
    w->frameCopied = w->frameBehind && w->frameCopy;
    return;
  }
  RenderCache* rc = w->renderCache;
  if (copyFits(w, rc)) {
    // Every pixel goes to the copy: the frame buffer is left behind.
    renderBlocks(w, rc, 0, rc->W, w->frameCopy + (intptr_t)w->frameCopyWords * w->fbBottom + w->fbLeft,
                 w->frameCopyWords);
    w->frameCopied = true;
    w->frameBehind = true;
  } else {
    // An interlaced frame keeps the columns it does not draw: they must be
    // the last frame's, or else it draws them all this once.
    if (w->frameBehind && !catchUp(w) && rc->step > 1) {
      rc->step = 1;
      rc->phase = 0;
    }
    w->frameBehind = false;
    renderColumns(w, 0, rc->W);
  }
  renderFrameFinish(w);
}
