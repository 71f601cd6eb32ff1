// The resource file's structure, shared by the game's check and the tools:
// a walk that finds every part without decoding anything, a reader of the
// raw parts, and the writer that puts them back together.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "terrain/voxel.h"

// Names of the picture records as messages and the tools show them.
extern const char* const headerPictureNames[5];  // "splash", "setup", "setup help", "font", "car"
extern const char* const trackPictureNames[5];   // "front page", ..., "colour map", "height map", "sky"
// Decoded width and height each record must have.
extern const int32 headerPictureSize[5][2];
extern const int32 trackPictureSize[5][2];

struct ResourceRecord {
  int64_t offset = 0;  // of the first byte in the file
  int32 size = 0;      // the size word
};

struct ResourceTrack {
  int64_t offset = 0;           // start of the entry (its track record)
  _trackData record{};
  int32 infoSize = 0;           // N
  std::vector<uint8_t> info;    // the N bytes of the info array
  int64_t sizesOffset = 0;      // of the five size words
  ResourceRecord pictures[5];
  int64_t end = 0;              // one past the sky record
};

struct ResourceLayout {
  int64_t fileSize = 0;
  ResourceRecord header[5];
  std::vector<ResourceTrack> tracks;
};

// Walks the file front to back: every size word and N must fit in what is
// left of the file, and the file ends exactly where a track would begin. No
// picture is decoded and no minimum is checked (that is checkResourceFile's
// job). On failure false, error = "NAME: track 2: info array: ..." with NAME
// as given; layout then holds the parts found before the fault.
bool walkResourceFile(const char* path, ResourceLayout* layout, std::string* error);

// The parts of a file as bytes: what unpack takes apart and pack rebuilds.
struct ResourceTrackContent {
  _trackData record{};
  std::vector<uint8_t> info;
  std::vector<uint8_t> pictures[5];
};
struct ResourceContent {
  std::vector<uint8_t> header[5];
  std::vector<ResourceTrackContent> tracks;
};

// Walks the file and reads every part.
bool readResourceContent(const char* path, ResourceContent* content, std::string* error);
// The file's bytes; size words and N come from the vectors' sizes.
std::vector<uint8_t> serializeResource(const ResourceContent& content);

// What the whole-file check found for one picture.
struct PictureCheck {
  const char* encoding = "unknown";  // by the record's first bytes
  int32 width = 0, height = 0;        // size from the picture's own header, 0 x 0 when unreadable
  bool whole = false;                 // the header was read and the picture is complete
  std::string problem;                // why not whole (from the header reader)
  bool decoded = false;               // decoded, to the size its record must hold
  bool checked = false;               // reached by the check (it stops at the first fault)
};
struct ResourceInspection {
  ResourceLayout layout;
  PictureCheck header[5];
  std::vector<std::vector<PictureCheck>> tracks;  // five per track
};
// checkResourceFile with everything it found (used by `ravolt-tool info`).
bool inspectResourceFile(const char* path, ResourceInspection* inspection, std::string* error);
