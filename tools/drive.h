// The drive tool's run set-up, shared with the replay tool: a prepared
// track, a headless window and the virtual clock, as START leaves them.
#pragma once
#include <string>
#include "shell/platform/be_types.h"

class voxel;
class GameWindow;

const bigtime_t DRIVE_CLOCK_START = 1000000;  // the virtual clock when the run starts

struct DriveRun {
  voxel* world = nullptr;
  char* info = nullptr;
  GameWindow* window = nullptr;
  uint32* overlay = nullptr;
};

// Checks file (unless `check` is false: the caller has), prepares track
// number track (from 1) and a window on it with the camera at the start and
// the race running; false with error set.
bool openDriveRun(const char* file, int track, DriveRun* run, std::string* error, bool check = true);
// openDriveRun's window and clock on a world already in run (world and info
// set, td holding its record), for a track that is not in a file yet.
void startDriveRun(DriveRun* run);
// Releases what openDriveRun made and gives back the real clock and focus.
void closeDriveRun(DriveRun* run);
// "Lap N: S.Ts" for each lap of the run, then "qualified: yes|no".
void printDriveLaps();
