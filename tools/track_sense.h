// Whether a track makes sense to drive, beyond the file's format: the start
// on the road, the lap box and the gates across it, the gates in the order a
// lap meets them, a qualifying time a driver can reach. Used by `check` and
// by `new-track`, which sets its times from the same autopilot lap.
#pragma once
#include <string>
#include <vector>

#include "shell/platform/be_types.h"

class voxel;
struct DriveRun;

struct SenseFinding {
  bool error = false;  // else a warning
  std::string item;    // "start", "lap box", "gate 3", "height map", "qualifying"
  std::string text;
};

// What a box (x high, x low, y low, y high, bounds exclusive) lacks to lie
// across the road: "" when it holds road and, along one axis, no road cell
// lies just beyond either of its ends (the road cannot pass beside it).
std::string boxAcrossRoad(const voxel* world, const int32* box);

// One autopilot lap from the start: the lap begins at the first crossing of
// the line and ends at the next entry into the lap box; when the game counts
// it, a second, flying lap follows and the better time is kept.
struct PilotLap {
  bool started = false;       // the car crossed the line
  bool ended = false;         // and came back into the lap box
  bool counted = false;       // the game counted that lap
  uint32 tenths = 0;          // the lap's time (the game's best when counted, else the steps')
  std::vector<int32> gates;   // gates (from 0) in the order the first lap entered them
  long steps = 0;
};
// Drives run's track with the autopilot at 100 steps a second until one lap
// has ended or `limitSteps` have passed.
void autopilotLap(DriveRun* run, long limitSteps, PilotLap* out);

// Every finding for track `track` (from 1) of a file whose format is sound.
// *lap receives the autopilot's lap when not null.
std::vector<SenseFinding> trackSense(const char* file, int track, PilotLap* lap = nullptr);
// The same on a run already started (the game state reset before it).
std::vector<SenseFinding> runSense(DriveRun* run, PilotLap* lap);
