// A track's info array: the row of 32-bit entries that follows its record in
// the resource file (N bytes, N / 4 entries). The file layout is fixed; this
// names the entries so that the game step, lap timing, the screens and the
// tools read the same ones.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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
  INFO_EXTENSION_TAG = INFO_BASE_ENTRIES,  // INFO_TAG when the extension block follows
  INFO_FIRST_SECTION   // 12: the block's first section
};

// The extension block: entry 11 holds INFO_TAG (the bytes "RVX1" in the
// file), then sections follow to the array's end, each an id, a count n and
// n entries. Without the tag the entries after 10 mean nothing, whatever
// they hold: older files may carry anything there.
const uint32 INFO_TAG = 0x31585652;       // "RVX1"
const uint32 SECTION_GATE = 0x45544147;   // "GATE": G, then G boxes of four
const uint32 SECTION_MEDALS = 0x4C44454D; // "MEDL": gold, silver, bronze in tenths
const uint32 SECTION_NAME = 0x454D414E;   // "NAME": UTF-8, little-endian in the entries, zero-padded

// Most gates a track may have.
const int32 MAX_GATES = 32;

// The readers always hand out at least this many bytes, and the check
// refuses a track whose array is shorter.
const int32 TRACK_INFO_MIN_BYTES = INFO_BASE_ENTRIES * 4;

// Most bytes a NAME section may hold.
const int32 MAX_NAME_BYTES = 64;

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

  // Section `id` of the extension block and its entry count; nullptr when
  // the array has no tag, no such section, or a block that runs past its end
  // (which the start-up check refuses). The first of two alike wins.
  const int32* section(uint32 id, int32* count) const {
    int32 total = bytes / 4;
    if (total <= INFO_EXTENSION_TAG || (uint32)entry[INFO_EXTENSION_TAG] != INFO_TAG) return nullptr;
    for (int32 i = INFO_FIRST_SECTION; i + 2 <= total;) {
      int32 n = entry[i + 1];
      if (n < 0 || n > total - i - 2) return nullptr;
      if ((uint32)entry[i] == id) {
        *count = n;
        return entry + i + 2;
      }
      i += 2 + n;
    }
    return nullptr;
  }
  // Gates of the lap: 0 without a GATE section or with one the check refuses
  // (a count above MAX_GATES or negative, or not 1 + 4 G entries).
  int32 gateCount() const {
    int32 n;
    const int32* s = section(SECTION_GATE, &n);
    if (!s || n < 1 || s[0] < 0 || s[0] > MAX_GATES || n != 1 + 4 * s[0]) return 0;
    return s[0];
  }
  // Gate g's box in the lap box's order: x high, x low, y low, y high.
  const int32* gateBox(int32 g) const {
    int32 n;
    return section(SECTION_GATE, &n) + 1 + 4 * g;
  }
  // Cell (x, y) lies strictly inside gate g's box (the lap box's comparisons).
  bool insideGate(int32 g, int32 x, int32 y) const {
    const int32* b = gateBox(g);
    return b[1] < x && x < b[0] && b[2] < y && y < b[3];
  }
  // The MEDL section's gold, silver and bronze tenths; false without one.
  bool medals(uint32 out[3]) const {
    int32 n;
    const int32* s = section(SECTION_MEDALS, &n);
    if (!s || n != 3) return false;
    for (int k = 0; k < 3; k++) out[k] = (uint32)s[k];
    return true;
  }
  // The medal times the game shows, in tenths: gold, silver, bronze.
  // Bronze is the qualifying time; gold and silver come from MEDL when it
  // holds 0 < gold <= silver <= bronze, else they are 92 % and 96 % of it.
  void medalTimes(uint32 out[3]) const;
  // The NAME section's text, NUL-terminated in out (cut to fit); "" without one.
  void name(char* out, int32 capacity) const;
};

// Medal of a lap of `tenths` against medalTimes' three: 3 gold, 2 silver,
// 1 bronze, 0 none (at or under a time wins it).
int32 medalFor(uint32 tenths, const uint32 medals[3]);
// "Gold", "Silver", "Bronze" for 3, 2, 1; "" else.
const char* medalName(int32 medal);

// What is wrong with the extension block of an info array of `bytes` bytes
// (its entries little-endian), in the start-up check's words: "section GATE:
// 9 entries, 3 left in the array", "gate 3: x 480..500 holds no cell"; ""
// when it is sound or there is none. Gates are numbered from 1.
std::string checkExtensions(const uint8_t* info, int32 bytes);

// Appends a section to an info array of entries, with the tag first when
// the array has the base entries only.
void addInfoSection(std::vector<int32>* info, uint32 id, const std::vector<int32>& entries);
// A NAME section's entries for a text (zero-padded to whole entries).
std::vector<int32> nameEntries(const std::string& text);
// A section id as its four letters ("GATE"); unprintable bytes as '?'.
std::string sectionName(uint32 id);
