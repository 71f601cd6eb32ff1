// The world store: the current track's terrain, its sky, the screen pictures,
// the font strip, the renderer's column buffer, the camera, and the reader of
// the resource file. One object, every array embedded.
#pragma once
#include <atomic>
#include "shell/platform/be_types.h"

class BFile;

const int32 MAP_SIZE = 2000;                 // cells along each side of the height map
const int32 MAP_CELLS = MAP_SIZE * MAP_SIZE;
const int32 SCREEN_W = 640, SCREEN_H = 480;  // every screen picture and the overlay
const int32 SCREEN_WORDS = SCREEN_W * SCREEN_H;
const int32 SKY_W = 2560, SKY_H = 480;       // sky panorama: one full turn
const int32 FONT_W = 1725, FONT_H = 36;      // font strip: 75 glyphs of 23 columns
const int32 MAX_VIEW_W = 4096;               // widest frame the race view is drawn at

// One track's record, read whole from the resource file (same layout).
struct _trackData {
  double worldWidth;   // metres across the 2000 cells of the map
  double eyeHeight;    // metres of the eye above the ground
  double lightY;       // light direction along y (the maps' fast index)
  double lightX;       // light direction along x (the slow index)
  double lightZ;       // light direction, vertical
  int32 smoothRadius;  // half-width of the colour smoothing box in cells; <= 0: none
  int32 smoothWeight;  // extra weight of the centre cell in the smoothing
  int32 ambient;       // light factor of unlit faces, 65536 = full
  int32 normalSpan;    // cells between the lighting's height samples; <= 0: none
};
static_assert(sizeof(_trackData) == 56, "_trackData must match the file layout");

extern _trackData td;                // the current track's record
extern const char* resourceFileName;  // path of the resource file, "game2.dat" unless start-up finds it elsewhere
extern int32 firstTrackIndex;         // track the store's constructor reads first (from 0); start-up sets it

class voxel {
public:
  uint16 heightMap[MAP_CELLS];  // cell (x, y) at x * 2000 + y: bits 0..13 height in 1/8 cell, 14..15 surface code
  uint8 redPlane[MAP_CELLS];    // lit and smoothed colour planes, same indexing
  uint8 greenPlane[MAP_CELLS];
  uint8 bluePlane[MAP_CELLS];
  uint32 skyImage[SKY_W * SKY_H];     // column-major: (u, v) at u * 480 + v, v = 0 the bottom row
  uint32 frontImage[SCREEN_WORDS];    // pictures in overlay layout: row 0 at the bottom, 0x00RRGGBB
  uint32 frontHelpImage[SCREEN_WORDS];
  uint32 setupImage[SCREEN_WORDS];
  uint32 setupHelpImage[SCREEN_WORDS];
  uint32 splashImage[SCREEN_WORDS];
  uint32 carImage[SCREEN_WORDS];      // non-black pixels carry depth byte 1
  uint8 fontBitmap[FONT_H * FONT_W];  // row g at g * 1725, row 0 the bottom; > 35 is ink
  int32 columnTop[MAX_VIEW_W];              // rows each screen column's terrain covers so far this frame
  int32 camX, camY;                   // camera position, 8.8 fixed point cells; cell kept in 0..1999
  int32 camZ;                         // eye height, 8.8 fixed point cells (ground height h is 32 * h)
  int32 camAngle;                     // heading, 0..2879 (2880 per turn); 0 looks along +y
  int32 camPitch;                     // tanTable index, 1440 level, larger tilts down
  int32 camRoll;                      // bank, 1440 level, kept within 721..2159
  int32 recordSize[5];                // byte counts of the current track's five pictures
  BFile* resourceFile;                // open for the whole run; readers continue where the last stopped
  const char* resourcePath;           // the file resourceFile reads (resourceFileName, or an add-on's)
  std::atomic<int32> loadProgress;    // 0..100 while a track is read and prepared
  int32 infoBytes;                    // N of the info array loadFront last read (0 none)
  int32 trackIndex;                   // track loadFront last read, from 0 in file order; -1 none

  // An empty store with nothing read (tools and tests fill it directly).
  voxel();
  // Opens resourceFileName, reads the shared pictures, the font and the first
  // track's record (into *record), info array (into *info) and front pages.
  voxel(_trackData* record, char** info);
  ~voxel();
  voxel(const voxel&) = delete;
  voxel& operator=(const voxel&) = delete;
  // A store lives in a mapping of its own, in huge pages where the system
  // has them: the renderer reads its maps all over every frame.
  static void* operator new(size_t bytes);
  static void operator delete(void* block, size_t bytes);

  // Reads the next track's front part; false at the end of the file.
  bool loadFront(_trackData* record, char** info);
  // Moves the file position to track `index`'s entry (from 0), so that the
  // next loadFront reads it: the tracks before it are skipped by their size
  // words, nothing of them is read or prepared. False (position unchanged)
  // when the file has no such track. Never while a load runs.
  bool seekTrack(int32 index);
  // Reads from the resource file at path from now on (an add-on track's, or
  // resourceFileName again); false, the current one kept, when it cannot be
  // opened. path must outlive the store's use of it. Never while a load runs.
  bool openTrackFile(const char* path);
  // Reads the current track's colour map, height map and sky, then lights and smooths.
  void load(double lightY, double lightX, double lightZ, int smoothRadius, int smoothWeight,
            int ambient, int normalSpan);
};
