// Prepares one track of a resource file the way the game does, for the
// tools. The tracks before it are skipped with a seek to its entry.
#pragma once
#include <string>
#include "shell/platform/be_types.h"

class voxel;

struct PreparedTrack {
  voxel* world = nullptr;  // owned by the caller (delete it)
  int32* info = nullptr;   // the track's info array (delete[] as char*)
  int32 infoCount = 0;     // its int32 entries
};

// Checks FILE, then prepares track number `track` (from 1): true with *out
// filled, or false with *error naming the file and what is wrong.
bool prepareTrack(const char* file, int track, PreparedTrack* out, std::string* error);
// The same without the check (the caller has made it): the store opened on
// track number `track` with its terrain prepared, or null when the file has
// fewer tracks. *info receives the track's info array (delete[]).
voxel* openTrackWorld(const char* file, int track, char** info);
void releaseTrack(PreparedTrack* track);

// The info array of the track last prepared here (null before), for tools
// that only receive the world store.
extern const int32* lastTrackInfo;
extern int32 lastTrackInfoCount;
