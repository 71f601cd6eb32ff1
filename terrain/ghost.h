// The ghost: the car of the track's best lap, drawn in the race view as a
// small half-transparent picture scaled by its distance, hidden where
// terrain nearer than it stands in front, behind the overlay (car picture,
// needle, texts). With no ghost shown the renderer draws exactly what it
// drew before.
#pragma once
#include <string>
#include <vector>

#include "shell/platform/be_types.h"

class GameWindow;

// The picture: ghost.png beside game2.dat, 0xAARRGGBB words, row 0 at the
// bottom like every stored picture. Empty: no ghost at all.
// A picture at least four times as wide as high is a sheet of the car from
// GHOST_HEADINGS headings, 8 frames a row in 2 rows (frame k turned k / 16
// of a turn to the left from the rear view, read from the top left); any
// other is the one rear view.
struct GhostSprite {
  int32 width = 0, height = 0;
  std::vector<uint32> pixels;
  int32 frames = 1;  // 1, or GHOST_HEADINGS for a sheet
};
extern GhostSprite ghostSprite;

// Where the ghost is, in the camera block's units: x and y 8.8 fixed point
// cells, z the eye height as camZ holds it (the car stands eyeHeight below
// it), angle in 2880ths. Set between frames on the frame-loop thread.
struct GhostPose {
  bool shown = false;
  int32 x = 0, y = 0, z = 0, angle = 0;
};
extern GhostPose ghostPose;

// The car's size in metres, the picture stretched to it.
const double GHOST_CAR_WIDTH = 1.9;
const double GHOST_CAR_HEIGHT = 1.1;
// A sheet's frame spans more, for the car seen from the side: its width and
// height in metres, the ground this far above its bottom edge.
const int32 GHOST_HEADINGS = 16, GHOST_SHEET_COLUMNS = 8, GHOST_SHEET_ROWS = 2;
constexpr double GHOST_SHEET_WIDTH = 4.4, GHOST_SHEET_HEIGHT = 2.75, GHOST_SHEET_GROUND = 0.5;
// The frame of a sheet that shows a car heading `angle` seen along
// `bearing` (both 2880ths): 0 when it drives straight away from the eye.
int32 ghostHeadingFrame(int32 angle, int32 bearing);

// Reads and decodes path (a PNG with alpha of at most 256 x 256, or a sheet
// of at most 1024 x 256 whose sides divide into its frames); false with
// error = "PATH: what is wrong", the sprite then empty.
bool loadGhostSprite(const std::string& path, std::string* error);

// The renderer's two hooks. Once per race frame, before the columns: where
// the picture lands on the screen and, for each column it spans, the lowest
// row that terrain nearer than the ghost leaves free (the height map marched
// from the camera out to the ghost, as the terrain pass samples it). Then,
// for each block of n columns from c, step apart, after terrain and sky and
// before the overlay: the picture blended into the block's output words
// (BLOCK_COLUMNS words a row), their top byte kept.
void prepareGhost(const GameWindow* window);
void drawGhostBlock(int32 c, int32 n, int32 step, int32 H, uint32* out, int32 rowWords);
// Whether this frame draws any ghost pixel (set by prepareGhost).
bool ghostInFrame();
