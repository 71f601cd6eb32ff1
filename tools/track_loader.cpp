// Track preparation for the tools (see track_loader.h).
#include "tools/track_loader.h"

#include <cstdio>

#include "terrain/resource_check.h"
#include "shell/platform/be_storage.h"
#include "terrain/resource_format.h"
#include "terrain/track_info.h"
#include "terrain/voxel.h"

// Loads one numbered track into a voxel store for the tools. prepareTrack checks the file, opens
// its first track and moves forward one track at a time; releaseTrack frees what it handed out.
// Both maintain these two globals, which point into the caller's track and do not own it.
const int32* lastTrackInfo = nullptr;
int32 lastTrackInfoCount = 0;

voxel* openTrackWorld(const char* file, int track, char** info) {
  ResourceLayout layout;
  std::string error;
  if (track < 1 || !walkResourceFile(file, &layout, &error) || track > (int)layout.tracks.size())
    return nullptr;
  voxel* world = new voxel(&td, info);
  if (track > 1) {
    // The store reads front to back: the tracks before are passed over by
    // moving its cursor to the track's entry, never by preparing them.
    delete[] *info;
    *info = nullptr;
    off_t entry = (off_t)layout.tracks[(size_t)track - 1].offset;
    if (world->resourceFile->Seek(entry, SEEK_SET) != entry || !world->loadFront(&td, info)) {
      delete world;
      return nullptr;
    }
  }
  world->load(td.lightY, td.lightX, td.lightZ, td.smoothRadius, td.smoothWeight, td.ambient,
              td.normalSpan);
  return world;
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
  voxel* world = openTrackWorld(file, track, &info);
  if (!world) {
    ResourceLayout layout;
    std::string ignored;
    size_t count = walkResourceFile(file, &layout, &ignored) ? layout.tracks.size() : 0;
    *error = std::string(file) + ": track " + std::to_string(track) + ": the file has only " +
             std::to_string(count) + (count == 1 ? " track" : " tracks");
    return false;
  }
  world->loadProgress = 100;
  out->world = world;
  out->info = reinterpret_cast<int32*>(info);
  // The checker has made sure every info array holds the base entries; the
  // whole array is kept, so that the extension block (gates, medals) reads.
  out->infoCount = world->infoBytes / 4 > INFO_BASE_ENTRIES ? world->infoBytes / 4 : INFO_BASE_ENTRIES;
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
