// A track's info array: the row of 32-bit entries that follows its record in
// the resource file (N bytes, N / 4 entries). The file layout is fixed; this
// names the entries so that the game step, lap timing, the screens and the
// tools read the same ones.
#pragma once
#include "terrain/voxel.h"

// Entry numbers, in file order. A file may hold more entries than these;
// later ones are appended after the qualifying time.
enum TrackInfoEntry : int32 {
  INFO_START_X = 0,    // start camera: camX, 8.8 fixed point cells
  INFO_START_Y,        // camY
  INFO_START_HEIGHT,   // camZ
  INFO_START_HEADING,  // camAngle, 0..2879
  INFO_START_PITCH,    // camPitch, 1440 level
  INFO_START_ROLL,     // camRoll, 721..2159
  INFO_LAP_X_HIGH,     // lap box on camX >> 8: upper bound (exclusive)
  INFO_LAP_X_LOW,      //   lower bound (exclusive)
  INFO_LAP_Y_LOW,      // lap box on camY >> 8: lower bound (exclusive)
  INFO_LAP_Y_HIGH,     //   upper bound (exclusive)
  INFO_QUALIFYING,     // qualifying time in tenths of a second, unsigned
  INFO_BASE_ENTRIES    // 11: the entries every track must have
};

// The readers always hand out at least this many bytes, and the check
// refuses a track whose array is shorter.
const int32 TRACK_INFO_MIN_BYTES = INFO_BASE_ENTRIES * 4;

// A view of the current track's array (not owned).
struct TrackInfo {
  const int32* entry;

  // The start camera's six values in the store's camera order.
  int32 startCamera(int32 k) const { return entry[INFO_START_X + k]; }
  void placeCamera(voxel* world) const {
    world->camX = entry[INFO_START_X];
    world->camY = entry[INFO_START_Y];
    world->camZ = entry[INFO_START_HEIGHT];
    world->camAngle = entry[INFO_START_HEADING];
    world->camPitch = entry[INFO_START_PITCH];
    world->camRoll = entry[INFO_START_ROLL];
  }
  // Cell (x, y) lies strictly inside the lap box (signed comparisons).
  bool insideLapBox(int32 x, int32 y) const {
    return entry[INFO_LAP_X_LOW] < x && x < entry[INFO_LAP_X_HIGH] && entry[INFO_LAP_Y_LOW] < y &&
           y < entry[INFO_LAP_Y_HIGH];
  }
  uint32 qualifyingTenths() const { return (uint32)entry[INFO_QUALIFYING]; }
};
