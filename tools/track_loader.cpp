// Track preparation for the tools (see track_loader.h).
#include "tools/track_loader.h"

#include <cstdio>

#include "terrain/resource_check.h"
#include "terrain/track_info.h"
#include "terrain/voxel.h"

// Loads one numbered track into a voxel store for the tools. prepareTrack checks the file, opens
// its first track and moves forward one track at a time; releaseTrack frees what it handed out.
// Both maintain these two globals, which point into the caller's track and do not own it.
const int32* lastTrackInfo = nullptr;
int32 lastTrackInfoCount = 0;

static void prepareTerrain(voxel* world) {
  world->load(td.lightY, td.lightX, td.lightZ, td.smoothRadius, td.smoothWeight, td.ambient,
              td.normalSpan);
}

bool prepareTrack(const char* file, int track, PreparedTrack* out, std::string* error) {
  *out = PreparedTrack();
  if (track < 1) {
    *error = std::string(file) + ": track " + std::to_string(track) + ": tracks are counted from 1";
    return false;
  }
  if (!checkResourceFile(file, error)) return false;
  resourceFileName = file;
  char* info = nullptr;
  voxel* world = new voxel(&td, &info);
  // Track 3 takes two passes, each freeing the info array of the track left behind. If loadFront
  // fails at k = 2, the file has two tracks.
  for (int k = 1; k < track; k++) {
    prepareTerrain(world);
    delete[] info;
    info = nullptr;
    if (!world->loadFront(&td, &info)) {
      *error = std::string(file) + ": track " + std::to_string(track) + ": the file has only " +
               std::to_string(k) + (k == 1 ? " track" : " tracks");
      delete world;
      return false;
    }
  }
  prepareTerrain(world);
  world->loadProgress = 100;
  out->world = world;
  out->info = reinterpret_cast<int32*>(info);
  // The checker has made sure every info array holds the base entries.
  out->infoCount = INFO_BASE_ENTRIES;
  lastTrackInfo = out->info;
  lastTrackInfoCount = out->infoCount;
  return true;
}

void releaseTrack(PreparedTrack* track) {
  // Releasing an older track leaves the globals of a newer one alone.
  if (lastTrackInfo == track->info) {
    lastTrackInfo = nullptr;
    lastTrackInfoCount = 0;
  }
  // The array was handed out as char*, so it is deleted as that type.
  delete[] reinterpret_cast<char*>(track->info);
  delete track->world;
  *track = PreparedTrack();
}
