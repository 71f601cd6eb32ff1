// Start-up: the globals prepared before anything else exists, the command
// line, and where the data files are found.
#pragma once
#include <string>
#include "shell/be_types.h"

extern int32 processor;   // CPU clock figure that scales every time measurement; 2147 leaves it unscaled
extern double fps;        // target race frames per second
extern int32 windowScale; // the window is shown this many times 640 x 480

// Folder holding game2.dat, music and screech.wav (set by start-up).
extern std::string dataFolder;
