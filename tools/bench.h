// The pieces of `ravolt-tool bench FILE TRACK`; each prints `name: value` lines.
#pragma once
#include <vector>

#include "shell/platform/be_types.h"
class voxel;

// A camera block along a driven lap.
struct DrivenPose {
  int32 x, y, z, angle, pitch, roll;
};
// The cameras of one lap of the autopilot on track (from 1), after its
// first crossing of the line, sampled evenly (250 at most); empty when the
// track cannot be driven.
std::vector<DrivenPose> drivenLap(const char* file, int track);

// Load and terrain preparation figures (load_seconds, prepare_seconds, ...).
int benchLoad(const char* file, int track);
// Renderer figures (render_fps, render_fps_straightforward, render_fps_threads,
// render_threads, the sizes at a window's pixels, render_ms_driven and
// render_ms_driven_hot over driven) for the track already prepared in world.
int benchRender(voxel* world, int track, const std::vector<DrivenPose>& driven);
// Replay and ghost figures (record_us_per_step, ghost_us_per_frame, ...)
// for the track already prepared in world; file is the resource file, beside
// which ghost.png is looked for.
int benchReplay(voxel* world, const char* file);
// What the game's data path needs: the check, the load and preparation of
// one track, then 1,000 race frames (run in a process of its own, whose peak
// resident size is the figure).
int racePeakMemory(const char* file, int track);
