// The top view of `ravolt-tool render --map`.
#pragma once
#include <string>

// Draws track `track` (from 1) of file from above into the PNG out: status 0,
// or 1 with the fault on stderr.
int renderTrackMap(const char* file, int track, const std::string& out);
