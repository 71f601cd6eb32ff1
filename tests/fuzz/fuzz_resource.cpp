// Any bytes as game2.dat, taken the way the game takes them before a run:
// the whole-file check, and when it passes, the world store's constructor
// (shared pictures, font, first track's front part), then every track's
// terrain preparation and the next track's front part, to the end of the
// file. A file the check lets through must never trip a sanitizer.
#include <cstdlib>
#include <string>

#include "terrain/resource_check.h"
#include "terrain/voxel.h"
#include "tests/fuzz/common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzScratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzzScratch() + "/game2.dat";
  if (!writeWholeFile(path, data, size)) abort();
  std::string error;
  bool sound = checkResourceFile(path.c_str(), &error);
  if (!sound) {
    // A refused file is named in one line.
    if (error.empty() || error.find('\n') != std::string::npos) abort();
    return 0;
  }
  resourceFileName = path.c_str();
  _trackData record{};
  char* info = nullptr;
  voxel* world = new voxel(&record, &info);
  if (!info) abort();  // the check promised at least one track
  for (int track = 0; info; track++) {
    world->load(record.lightY, record.lightX, record.lightZ, record.smoothRadius,
                record.smoothWeight, record.ambient, record.normalSpan);
    delete[] info;
    info = nullptr;
    if (!world->loadFront(&record, &info)) break;
  }
  delete world;
  return 0;
}
