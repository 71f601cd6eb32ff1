// Whole-file validation of a resource file, so that a damaged file is
// reported before the game opens its window.
#pragma once
#include <string>

// True when the file is sound: every size word and info size fits what is
// left of the file, every info array has at least 44 bytes, every picture
// decodes to its exact size, and at least one track follows the header.
// Otherwise false, with error set to one line naming the file, the track
// (from 1) and the record, e.g.
// "game2.dat: track 2: height map: decoded 1999 × 2000, expected 2000 × 2000".
// With showProgress, a check that runs longer than half a second shows how
// far it got on stderr.
bool checkResourceFile(const char* path, std::string* error, bool showProgress = false);
