// Qualifying time of each generated track, in tenths of a second, in the
// order the tracks are played, and the autopilot's best lap there
// (`ravolt-tool drive game2.dat N --autopilot`, 100 steps a second). The
// qualifying time stands an even margin above the autopilot, rising gently
// from 7 % on the first track to 9.5 % on the last.
#pragma once
#include <cstdint>

struct TrackTimes {
  int32_t qualifying;     // tenths: the pass mark, and the bronze medal
  int32_t autopilotBest;  // tenths: the gold medal
};

const TrackTimes TRACK_TIMES[] = {
    {540, 505},  // Greenvale Park: 7.0 %
    {560, 521},  // Redcliff Lakes: 7.5 %
    {539, 499},  // Granite Pass: 8.0 %
    {646, 595},  // Saltspray Cliffs: 8.6 %
    {780, 716},  // Ochre Canyon: 8.9 %
    {752, 687},  // Frostpeak Hairpins: 9.5 %
};
const int QUALIFYING_COUNT = (int)(sizeof TRACK_TIMES / sizeof TRACK_TIMES[0]);
