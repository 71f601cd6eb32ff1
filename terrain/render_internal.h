// What the renderer's parts share: render_bands.cpp (the band values of a
// frame), render_grid.cpp (the coarse height grid and the ray bounds),
// render_walk_scalar.cpp, render_walk_avx2.cpp and render_walk_avx512.cpp
// (the column walks) and compositor.cpp (sky, overlay and the frame
// buffer). Not for other callers.
//
// render_walk_avx2.cpp and render_walk_avx512.cpp are compiled for AVX2 and
// AVX-512: they may use the types and constants here but must not call the
// inline functions, or the linker could keep their copy for every caller.
#pragma once
#include <algorithm>

#include "shell/platform/be_types.h"
#include "terrain/render_state.h"
#include "terrain/voxel.h"

const int32 BLOCK_COLUMNS = 16;  // one cache line of frame buffer per row
static_assert(BLOCK_COLUMNS == 16, "the row copy works on 16 words");
const int32 FILL_SPARE = 3;      // rows a fill may write beyond its end
// Whole blocks drawn before their rows go to the frame buffer together: the
// terrain walk pushes the frame buffer's and overlay's page translations
// out, and each row's translation then serves this many blocks.
const int32 GROUP_BLOCKS = 8;
const int64 E_LIMIT = 1 << 30;  // rows beyond this mean the same as infinitely far
// Band tables made while the screens show cover this many bands: every view
// the game's distance settings allow (at most one band per distance).
const int32 RESERVED_BANDS = 1024;

// a / b truncated toward zero; a 64-bit division is several times slower
// than a 32-bit one, and the band values mostly fit in 32 bits.
inline int64 quot(int64 a, int64 b) {
  if (a > INT32_MIN && a <= INT32_MAX && b >= INT32_MIN && b <= INT32_MAX) return (int32)a / (int32)b;
  return a / b;
}

inline int32 clampRow(int64 e) { return (int32)std::clamp<int64>(e, -E_LIMIT, E_LIMIT); }

// The step from distance g to the next band: 1, plus one for each level of
// detail threshold that g is beyond.
inline int32 bandStep(int32 g, const int32 lod[4]) {
  int32 step = 1;
  for (int32 k = 0; k < 4; k++) step += g > lod[k];
  return step;
}

// The largest roll term (in eighths of a cell) that any column of a band
// of width m can get: the term grows with the distance from the middle column.
inline int64 rollReach(int64 m, int32 W, int32 M, int32 sinRoll) {
  const int64 absM = m < 0 ? -m : m, absSin = sinRoll < 0 ? -(int64)sinRoll : sinRoll;
  return ((((int64)(W / 2 + 1) * absM * M) >> 16) * absSin) >> 13;
}

// The coarse grid, its pyramid and (for the vector walk) the colour copy
// allocated, once; false when the grid could not be.
bool reserveGrid(RenderCache* rc);
// Their contents for the terrain as it is now; on failure gridValid stays false.
void buildGrid(const voxel* v, RenderCache* rc);
// For each run of RUN_BANDS narrow bands, the highest row any of its samples
// in the columns c0 .. c1 can reach (INT32_MIN: wholly off the map).
void runRows(const RenderCache* rc, int32 c0, int32 c1, int32* rows);
// The narrow bands [*first, *end) whose samples in column c can lie on the map.
void bandsOnMap(const RenderCache* rc, int32 c, int32* first, int32* end);
// The same for a block's n columns from c together: every band that is on
// the map in one of them (first >= end when none is).
void blockBandsOnMap(const RenderCache* rc, int32 c, int32 n, int32* first, int32* end);

// The terrain of one block: n columns from c, rc->step apart, their pixels
// into out (column i at out + i, BLOCK_COLUMNS words per row) and their
// tops into top. runRow comes from runRows when the bands are narrow.
void scalarBlock(const voxel* v, const RenderCache* rc, int32 c, int32 n, int32* top, uint32* out,
                 const int32* runRow);
// The same block eight columns to a register; needs narrow bands and the
// colour copy, and a processor with AVX2 (renderVectorWalk).
void vectorBlock(const voxel* v, const RenderCache* rc, int32 c, int32 n, int32* top, uint32* out,
                 const int32* runRow);
// One row of `blocks` whole blocks side by side into the frame buffer at p,
// from the scratch (block g's row at src + g * blockWords) with the overlay
// row ov composited and the fourth byte kept: the row copy eight words to a
// register (needs AVX2, like vectorBlock). Only the overlay words of blocks
// whose bit is set in `shows` are read; the others are transparent. With
// `copy` (aligned to 64 bytes) the same row goes there too, the fourth byte
// 0, past the caches (the caller fences); p null then leaves the frame
// buffer alone.
void vectorCopyRow(uint32* p, const uint32* src, size_t blockWords, int32 blocks, const uint32* ov, uint32 shows,
                   uint32* copy);
// The panorama above the terrain of a whole block of adjacent columns (the
// first at panorama column u0), from rc->skyRows, sixteen columns a row:
// what skyBlock does a column at a time (needs AVX2, like vectorBlock).
void vectorSkyBlock(const RenderCache* rc, int32 u0, const int32* top, uint32* out);
// The same at the window's pixels, the panorama's columns from
// rc->skyColumn (needs AVX2 and rc->skyRows).
void vectorScaledSkyBlock(const RenderCache* rc, int32 c, const int32* top, uint32* out);
// The overlay words of the blocks whose bit is set in `shows`, each of its
// BLOCK_COLUMNS columns' word from the overlay row `from` at `columns`
// (-1: transparent), into `to`, BLOCK_COLUMNS words a block (needs AVX2).
void vectorScaleOverlay(const uint32* from, const int32* columns, int32 blocks, uint32 shows, uint32* to);
// Whether vectorBlock was built with AVX2 (not on other processors).
extern const bool vectorWalkBuilt;
// The same block sixteen columns to a register (needs AVX-512 F, BW, VL and
// DQ besides vectorBlock's needs: renderWalk512); the same picture.
void vectorBlock512(const voxel* v, const RenderCache* rc, int32 c, int32 n, int32* top, uint32* out,
                    const int32* runRow);
// vectorCopyRow with AVX-512 (renderWalk512): the frame buffer is written
// and never read.
void vectorCopyRow512(uint32* p, const uint32* src, size_t blockWords, int32 blocks, const uint32* ov,
                      uint32 shows, uint32* copy);
// runRows with AVX-512 (renderWalk512), sixteen runs at a time; needs the
// grid in the colour copy's block (as the vector walks have it).
void runRows512(const RenderCache* rc, int32 c0, int32 c1, int32* rows);
// Per overlay row, the bits of the eight blocks of `segments` whose segments
// its marks (none: every segment) touch, within `keep` (renderWalk512).
void groupShows512(const uint64* marks, const uint64* segments, uint32 keep, uint8* shows);
// Whether vectorBlock512 was built with AVX-512 (else it calls vectorBlock).
extern const bool vectorWalk512Built;
