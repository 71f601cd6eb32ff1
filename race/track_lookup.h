// Finding a track by its content hash (the FNV-1a 64 hash of its entry's
// bytes, race/records.h) wherever it stands: at any position of game2.dat or
// in a file of its own among the add-on tracks. Replays name their track by
// number and hash; the hash is what makes it the same track.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "shell/platform/be_types.h"

struct TrackPlace {
  std::string file;
  int32 number = 0;  // from 1 in that file
};

// The resource files a data folder offers, in search order: FOLDER/game2.dat,
// then FOLDER/tracks/*.dat by name (regular files only).
std::vector<std::string> trackFilesOf(const std::string& folder);
// The add-on tracks' files: $XDG_DATA_HOME/ravolt/tracks/*.dat by name.
std::vector<std::string> addOnTrackFiles();

// The first place among files (in their order, then by position) whose
// track has this hash; false when none has. A file that cannot be walked is
// passed over, its fault appended to *skipped when given.
bool findTrackByHash(const std::vector<std::string>& files, uint64_t hash, TrackPlace* place,
                     std::vector<std::string>* skipped = nullptr);

// The add-on tracks the game offers after the campaign's: each file of
// addOnTrackFiles() whose structure and values are sound, every track of it.
struct AddOnTrack {
  std::string file;
  int32 number = 0;  // from 1 in that file
};
extern std::vector<AddOnTrack> addOnTracks;
// Finds them, names each damaged file on stderr (and leaves it out), and
// appends their hashes to the records' tracks (addAddOnTracks).
void findAddOnTracks();
// The add-on at track index (from 0, after the campaign's); null for the campaign's.
const AddOnTrack* addOnTrackAt(int32 index);
