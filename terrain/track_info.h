// A track's info array: the row of 32-bit entries that follows its record in
// the resource file (N bytes, N / 4 entries). The file layout is fixed; this
// names the entries so that the game step, lap timing, the screens and the
// tools read the same ones.
#pragma once
#include <cstdint>
#include <string>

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
  INFO_BASE_ENTRIES,   // 11: the entries every track must have
  INFO_GATE_COUNT = INFO_BASE_ENTRIES,  // G, 0..MAX_GATES: gates a lap must take in order
  INFO_FIRST_GATE      // 12: gate g's box at 12 + 4g .. 15 + 4g, ordered as the lap box's
};

// Most gates a track may have.
const int32 MAX_GATES = 32;

// The readers always hand out at least this many bytes, and the check
// refuses a track whose array is shorter.
const int32 TRACK_INFO_MIN_BYTES = INFO_BASE_ENTRIES * 4;

// Bytes an array needs for G gates (the count entry and four per gate).
inline int32 gateInfoBytes(int32 gates) { return (INFO_FIRST_GATE + 4 * gates) * 4; }

// A view of the current track's array (not owned). bytes is the array's
// length as read; an array of the 44-byte minimum has no gates.
struct TrackInfo {
  const int32* entry;
  int32 bytes = TRACK_INFO_MIN_BYTES;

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

  // Gates of the lap: 0 when the array has no count entry, or a count the
  // check refuses (above MAX_GATES, negative, or more than the array holds).
  int32 gateCount() const {
    if (bytes < gateInfoBytes(0)) return 0;
    int32 g = entry[INFO_GATE_COUNT];
    if (g < 0 || g > MAX_GATES || bytes < gateInfoBytes(g)) return 0;
    return g;
  }
  // Gate g's box in the lap box's order: x high, x low, y low, y high.
  const int32* gateBox(int32 g) const { return entry + INFO_FIRST_GATE + 4 * g; }
  // Cell (x, y) lies strictly inside gate g's box (the lap box's comparisons).
  bool insideGate(int32 g, int32 x, int32 y) const {
    const int32* b = gateBox(g);
    return b[1] < x && x < b[0] && b[2] < y && y < b[3];
  }
};

// What is wrong with the gates of an info array of `bytes` bytes (its
// entries little-endian), in the start-up check's words: "8 gates need 176
// bytes, 120 given", "gate 3: x 480..500 holds no cell"; "" when they are
// sound or there are none. Gates are numbered from 1 in every message.
std::string checkGates(const uint8_t* info, int32 bytes);
