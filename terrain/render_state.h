// What the race-view renderer keeps per window: the values of every distance
// band of the current frame (computed once per frame), the frame's constants,
// and a coarse table of the highest terrain per map block.
#pragma once
#include "shell/platform/be_types.h"
#include "terrain/voxel.h"

class GameWindow;

struct RenderBand {
  int64 X0, Y0;      // ray position of column 0, 16.16 cells
  int64 DX, DY;      // ray step per column
  int64 m;           // view width in cells (roll term)
  int64 HQ;          // H * Q: rows per height unit, << 19
  int64 P;           // pitch lift in eighths of a cell
  int32 g;           // distance
  int32 B;           // row of height 0
  int32 fogKeep;     // 256 - F, or 256 without fog
  uint32 fogAdd[3];  // fog component * F for blue, green, red (0 without fog)
  uint32 kmax;       // overlay depth bytes 1..kmax show in front (0: none)
  int32 reach;       // a column whose top is here or above is finished (H at most)
  bool filter;       // bilinear at this distance
  bool fog;
};

const int32 GRID_SHIFT = 3;                     // map blocks of 8 x 8 cells
const int32 GRID_SIZE = MAP_SIZE >> GRID_SHIFT;  // 250 blocks per side
const int32 GRID_STRIDE = 256;                  // grid row length: the index is two shifts
const int32 GRID_LEVELS = 8;                    // blocks of 8 up to 1024 cells
const int32 RUN_BANDS = 8;                      // bands tested together against the coarse grid
// Words of the grid and all its coarser levels together.
constexpr size_t gridWords() {
  size_t words = 0;
  for (int32 L = 0; L < GRID_LEVELS; L++) words += (size_t)(GRID_STRIDE >> L) * (GRID_STRIDE >> L);
  return words;
}
// The colour copy's block, with room after the copy for the grid's levels:
// the copy alone leaves most of its last huge page unused.
const size_t COLOUR_BLOCK_BYTES = sizeof(uint32) * MAP_CELLS + sizeof(uint16) * gridWords();
const int32 SKY_ROW_WORDS = SKY_W + 16;         // a panorama row and one block's worth again

// The per-sample values of one band in 32 bits, packed so that every band of
// a frame stays in the first-level cache while a column walks them.
struct NarrowBand {
  int32 X0, Y0;   // ray position of column 0, 16.16 cells
  int32 DX, DY;   // ray step per column
  int32 B;        // row of height 0
  int32 HQ;       // rows per height unit, << 19
  int32 P;        // pitch lift
  int32 reach;    // as RenderBand::reach
};

struct RenderCache {
  RenderBand* bands = nullptr;
  int32 capacity = 0;  // bands, narrowBands and bandM hold this many
  int32 count = 0;
  // Frame constants.
  int32 W = 0, H = 0, M = 0;
  int32 phase = 0, step = 1;
  int32 camAngle = 0, camPitch = 1440, camRoll = 1440;
  int32 sinRoll = 0;  // 0 when level: no roll term
  bool carView = false;
  bool panorama = false;
  int32 skyU0 = 0;       // panorama column of window column 0
  int32 skyHorizon = 240;  // window row of the panorama's bottom row
  uint32 fogColour = 0;
  uint8* base = nullptr;   // pixel (0, 0) of the window, row 0 at the bottom
  int32 bytesPerRow = 0;
  // Highest terrain in each block, its neighbour row and column included
  // (what a filtered sample can reach); valid until a menu-mode frame.
  bool gridValid = false;
  uint16* grid = nullptr;
  // Coarser levels of the grid: level L holds the highest of 2^L x 2^L
  // blocks, (GRID_STRIDE >> L) per row; level 0 is the grid itself.
  uint16* pyramid[GRID_LEVELS] = {};
  bool gridInColour = false;  // the grid's levels lie in the colour copy's block, not their own
  int32 mapMax = 0;
  // The three colour planes in one word per cell (blue lowest), for the
  // vector walk, which fetches a sample's colour with its height; null when
  // it could not be allocated (the one-column walk reads the planes).
  uint32* colour = nullptr;  // COLOUR_BLOCK_BYTES of huge pages, the grid's levels after the copy
  // The panorama row by row (colour only), for the vector sky: SKY_ROW_WORDS
  // words a row, its first columns again past the end so that no block's
  // row wraps; null without it (the sky is drawn a column at a time).
  uint32* skyRows = nullptr;
  // Every band's top rows fit comfortably in 32 bits: no clamping needed.
  bool rowsFit = false;
  // Every ray position, step and lift of this frame fits in 32 bits (with
  // rowsFit): the columns walk the narrow bands.
  bool narrow = false;
  NarrowBand* narrowBands = nullptr;
  int32* bandM = nullptr;   // m of each band, for the roll term
  int32 filterEnd = 0;      // bands before this one are filtered
  // Map bounds of the rays: how far each band's ray reaches, as a linear
  // function of m (position = base + m * slope, within a few units).
  double slopeX0 = 0, slopeY0 = 0, slopeDX = 0, slopeDY = 0;
  double rayX = 0, rayY = 0;  // the camera, 16.16
  // Drawn at the window's pixels at another size than the overlay's: the
  // picture's place (view_shape.h), and per frame column the overlay's
  // column (-1 none) and the panorama's; per block of 16 columns the
  // overlay's marked segments its columns come from.
  bool scaled = false;
  int32 pictureW = 0, left = 0;
  int32 overlayColumn[MAX_VIEW_W] = {};
  int32 skyColumn[MAX_VIEW_W] = {};
  uint64 blockSegments[MAX_VIEW_W / 16] = {};
};

// Whether the columns are walked eight at a time in vector registers (set
// at start when the processor can; the tests turn it off to check the
// one-column walk, which gives the same picture).
extern bool renderVectorWalk;
// Whether that vector walk takes a whole block of sixteen columns in one
// AVX-512 register (set at start when the processor can and renderVectorWalk
// is on; the tests turn it off to check the eight-lane walk).
extern bool renderWalk512;

// The window's cache, made on first use.
RenderCache* renderCacheOf(GameWindow* window);
// The cache with every table sized for the window's settings (band tables
// for at least RESERVED_BANDS bands), the grid and the colour copy; false
// when something could not be allocated (the race frames try again).
bool reserveRenderCache(GameWindow* window);
// Band values and frame constants of this frame; false when the frame
// cannot be drawn (a window outside 1..MAX_VIEW_W x 1.., no distance to draw).
bool prepareRaceFrame(GameWindow* window, RenderCache* cache);
// Panorama placement from the distances of this frame's terrain pass.
void prepareSky(GameWindow* window, RenderCache* cache);
// Camera block brought into the renderer's preconditions.
void normaliseCamera(int32* angle, int32* pitch, int32* roll);
// Overlay kept at the window's size (at least 640 x 480 words, as every
// writer addresses that much); false when it could not be allocated.
bool sizeOverlay(GameWindow* window);
// Menu mode: the overlay copied to the window, 640 words per row.
void presentOverlay(GameWindow* window);
