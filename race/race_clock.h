// The race clock: the running lap time, the lap count, and at each gate
// the split against the best lap's time there; at the line the lap's
// difference to it. Drawn into the overlay while hud = full; with classic
// nothing of it is drawn and the lap texts are as they always were.
#pragma once
#include <cstddef>

#include "shell/platform/be_types.h"

class GameWindow;

const int32 CLOCK_MAX_GATES = 32;

// A lap's time and its times at the gates, tenths from the lap's start.
struct LapSplits {
  int32 lap = -1;   // tenths; -1 none
  int32 count = 0;  // gates timed
  int32 gate[CLOCK_MAX_GATES] = {};
};

struct RaceClock {
  LapSplits best;        // splits are taken against it: the record's best lap, or a faster one since
  int32 bestTrack = -1;  // track index `best` belongs to
  LapSplits running;     // the running lap's gate times so far
  LapSplits runFastest;  // this run's fastest lap
  int32 message = 0;     // tenths of the split or lap difference shown
  bool messageShown = false;
  bool messageIsLap = false;   // the difference at the line, not a gate's
  int32 messageSince = 0;      // display clock when it appeared
  int32 playOffset = 0;        // watching a replay: recorded clock minus live clock
  char sign[24] = {};          // "Quality 3" after a hot-key, shown for a second
  bool signShown = false;
  int32 signSince = 0;
};
extern RaceClock raceClock;
// hud = full (the default): the race clock is drawn. Set by the options.
extern bool hudFull;

// The split of a time against the best's, in tenths (negative: ahead).
inline int32 splitTenths(int32 tenths, int32 bestTenths) { return tenths - bestTenths; }
// "-1.2", "+0.8", "0.0" (fits 8 bytes for any lap the clock can time).
void formatSplit(char* out, size_t size, int32 delta);
// Tenths of a second, truncated, from the lap's start at lap_time to now.
int32 lapTenthsAt(const GameWindow* window, int32 now);

// The clock at a gate: clockNow, except that in a recorded step that holds
// no reading (a replay made without the race clock) it is the display's
// clock, and the step does not count as using the clock.
int32 gateClock();

// Lap timing's events. A run's first crossing starts it: the best is taken
// from the records for its track.
void clockRunStarted(GameWindow* window);
void clockGateTaken(GameWindow* window, int32 gate, int32 now);
void clockLapEnded(GameWindow* window, int32 tenths, int32 now);
// A lap that did not count, or a run that starts afresh: its gate times go.
void clockLapDropped();

// A short sign over the race view for a second ("Quality 3"), with hud = full.
void showSettingSign(const char* text);

// The texts, each race step while hud = full (no allocation).
void drawRaceClock(GameWindow* window);
// Text with the font's glyphs, and '-', '+' and '/', which it lacks, drawn
// as strokes; every cell's other words get background (0: transparent).
void drawHudText(GameWindow* window, const char* text, int32 x, int32 y, uint32 colour, int32 scale,
                 uint32 background);
