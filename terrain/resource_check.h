// Whole-file validation of a resource file, so that a damaged file is
// reported on the terminal before a race can start.
#pragma once
#include <atomic>
#include <string>

// True when the file is sound: every size word and info size fits what is
// left of the file, every info array has at least 44 bytes, every picture
// decodes to its exact size, and at least one track follows the header.
// Otherwise false, with error set to one line naming the file, the track
// (from 1) and the record, e.g.
// "game2.dat: track 2: height map: decoded 1999 × 2000, expected 2000 × 2000".
bool checkResourceFile(const char* path, std::string* error);

// checkResourceFile without the pictures: the structure, the info arrays and
// every track's values, read in a few milliseconds without decoding anything.
// The game runs it before its window opens and checks the pictures while
// the splash shows.
bool checkResourceLayout(const char* path, std::string* error);
// checkResourceFile, the same faults and messages, ended early (false with
// error untouched) once *cancel is set. It is the game's check: one that
// runs longer than half a second shows how far it got on stderr.
bool checkResourcePictures(const char* path, std::string* error, const std::atomic<bool>* cancel);
