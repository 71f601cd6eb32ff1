// The race clock, the splits at the gates and the lap's difference at the line.
#include "race/race_clock.h"

#include <cstdio>
#include <cstring>

#include "race/game_state.h"
#include "race/race_internal.h"
#include "race/records.h"
#include "race/race.h"
#include "screens/text.h"
#include "terrain/overlay_marks.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

RaceClock raceClock;
bool hudFull = true;

namespace {

// Overlay places (row 0 at the bottom): the lap count and the clock top
// left, under the assist marks; the split in the middle, under the lap texts.
const int32 LAP_COUNT_X = 4, LAP_COUNT_Y = 420;
const int32 CLOCK_X = 4, CLOCK_Y = 380;
const int32 SPLIT_X = 251, SPLIT_Y = 340;
const int32 MESSAGE_MICROS = 2000000;  // a split shows for two seconds
const int32 SIGN_X = 234, SIGN_Y = 300, SIGN_CELLS = 15;
const int32 SIGN_MICROS = 1000000;
// Behind the texts, so that they read against a bright sky or the sun.
const uint32 PANEL = 0x01141414;

// The clock the texts show: the step's reading when it has one (live, every
// step has); a recorded step without one follows the last reading on the
// real clock. It never counts as the step using the clock, so a replay
// recorded without the texts plays back the same.
int32 displayClock() {
  int32 live = (int32)(uint32)system_time();
  if (stepInput.clockRead) raceClock.playOffset = (int32)((uint32)stepInput.clock - (uint32)live);
  return (int32)((uint32)live + (uint32)raceClock.playOffset);
}

void copySplits(LapSplits* to, const LapSplits& from) {
  to->lap = from.lap;
  to->count = from.count;
  memcpy(to->gate, from.gate, sizeof to->gate);
}

// The stroke glyphs at full size in a 23 x 36 cell, bottom-up like the font:
// the bar sits at the digits' middle.
bool strokeInk(char c, int32 col, int32 row) {
  bool bar = row >= 16 && row <= 19 && col >= 4 && col <= 18;
  switch (c) {
    case '-': return bar;
    case '+': return bar || (col >= 10 && col <= 12 && row >= 11 && row <= 24);
    case '/': {
      // From the bottom left to the top right, three columns thick.
      int32 centre = 4 + (row - 4) * 14 / 27;
      return row >= 4 && row <= 31 && col >= centre - 1 && col <= centre + 1;
    }
    default: return false;
  }
}

}  // namespace

void formatSplit(char* out, size_t size, int32 delta) {
  uint32 a = delta < 0 ? (uint32)0 - (uint32)delta : (uint32)delta;
  snprintf(out, size, "%s%u.%u", delta < 0 ? "-" : delta > 0 ? "+" : "", a / 10, a % 10);
}

int32 gateClock() { return stepInput.clockRead ? clockNow() : displayClock(); }

int32 lapTenthsAt(const GameWindow* window, int32 now) {
  if (lap_time == -1) return 0;
  int32 elapsed = (int32)((uint32)now - (uint32)lap_time);
  ext exact = 2147.0L / window->cpuMhz * elapsed / 1000000.0;
  return exact < 0 ? 0 : truncInt(exact * 10.0);
}

void drawHudText(GameWindow* window, const char* text, int32 x, int32 y, uint32 colour, int32 scale,
                 uint32 background) {
  uint32* overlay = window->overlay;
  if (!overlay) return;
  char one[2] = {0, 0};
  bool strokes = false;
  int32 k = 0;
  for (const char* p = text; *p; p++, k++) {
    int32 left = x + 23 * k / scale;
    if (*p != '-' && *p != '+' && *p != '/') {
      one[0] = *p;
      drawString(window->world, one, overlay, left, y, colour, background, scale);
      continue;
    }
    strokes = true;
    for (int32 c = 0; c <= 22; c += scale)
      for (int32 r = 0; r <= 35; r += scale) {
        int32 column = left + c / scale, row = y + r / scale;
        if (column < 0 || column >= SCREEN_W || row < 0 || row >= SCREEN_H) continue;
        overlay[row * SCREEN_W + column] = strokeInk(*p, c, r) ? colour + 0x01000000u : background;
      }
  }
  if (strokes && k > 0) markOverlay(overlay, x, y, x + (23 * (k - 1) + 22) / scale + 1, y + 35 / scale + 1);
}

void clockRunStarted(GameWindow* window) {
  int32 track = window->world->trackIndex;
  raceClock.running.count = 0;
  raceClock.runFastest = LapSplits();
  raceClock.messageShown = false;
  if (raceClock.bestTrack != track) {
    raceClock.best = LapSplits();
    raceClock.bestTrack = track;
  }
  // The record may hold a better lap than this session has driven.
  const TrackRecord* r = trackRecord(track);
  if (r && r->bestLap > 0 && (raceClock.best.lap < 0 || r->bestLap < raceClock.best.lap)) {
    raceClock.best = LapSplits();
    raceClock.best.lap = r->bestLap;
    raceClock.best.count = r->gateCount < CLOCK_MAX_GATES ? r->gateCount : CLOCK_MAX_GATES;
    memcpy(raceClock.best.gate, r->gateTimes, raceClock.best.count * sizeof(int32));
  }
}

void clockGateTaken(GameWindow* window, int32 gate, int32 now) {
  if (gate < 0 || gate >= CLOCK_MAX_GATES) return;
  LapSplits& running = raceClock.running;
  // Gates taken in the same step share a time.
  running.gate[gate] = lapTenthsAt(window, now);
  running.count = gate + 1;
  const LapSplits& best = raceClock.best;
  if (best.lap < 0 || gate >= best.count) return;
  raceClock.message = splitTenths(running.gate[gate], best.gate[gate]);
  raceClock.messageShown = true;
  raceClock.messageIsLap = false;
  raceClock.messageSince = displayClock();
}

void clockLapEnded(GameWindow* window, int32 tenths, int32 now) {
  (void)window;
  (void)now;
  LapSplits& running = raceClock.running;
  running.lap = tenths;
  if (raceClock.best.lap >= 0) {
    raceClock.message = splitTenths(tenths, raceClock.best.lap);
    raceClock.messageShown = true;
    raceClock.messageIsLap = true;
    raceClock.messageSince = displayClock();
  }
  if (raceClock.runFastest.lap < 0 || tenths < raceClock.runFastest.lap) copySplits(&raceClock.runFastest, running);
  if (raceClock.best.lap < 0 || tenths < raceClock.best.lap) {
    copySplits(&raceClock.best, running);
    raceClock.bestTrack = window->world->trackIndex;
  }
  running.count = 0;
  running.lap = -1;
}

void clockLapDropped() {
  raceClock.running.count = 0;
  raceClock.running.lap = -1;
}

void showSettingSign(const char* text) {
  if (!hudFull) return;
  snprintf(raceClock.sign, sizeof raceClock.sign, "%.15s", text);
  raceClock.signShown = true;
  raceClock.signSince = displayClock();
}

void drawRaceClock(GameWindow* window) {
  if (!hudFull || !window->overlay) return;
  int32 now = displayClock();
  if (raceClock.signShown) {
    bool over = (int32)((uint32)now - (uint32)raceClock.signSince) >= SIGN_MICROS;
    if (over) raceClock.signShown = false;
    static_assert(SIGN_CELLS + 1 <= (int32)sizeof raceClock.sign);
    // A shorter sign after a longer one leaves no tail of it.
    drawHudText(window, "               ", SIGN_X, SIGN_Y, 0, 2, 0);
    if (!over) drawHudText(window, raceClock.sign, SIGN_X, SIGN_Y, 0xffff60, 2, PANEL);
  }
  char text[32];
  int32 lapShown = lapNo < 0 ? 1 : lapNo + 1 > 10 ? 10 : lapNo + 1;
  snprintf(text, sizeof text, "Lap %2d/10", (int)lapShown);
  drawHudText(window, text, LAP_COUNT_X, LAP_COUNT_Y, 0xffffff, 2, PANEL);
  int32 tenths = lapTenthsAt(window, now);
  // Right-aligned in five cells, so a longer time never leaves a tail.
  char figures[16];
  snprintf(figures, sizeof figures, "%d.%d", (int)(tenths / 10 % 1000), (int)(tenths % 10));
  snprintf(text, sizeof text, "%5s", figures);
  drawHudText(window, text, CLOCK_X, CLOCK_Y, 0xffffff, 1, PANEL);
  if (raceClock.messageShown && (int32)((uint32)now - (uint32)raceClock.messageSince) >= MESSAGE_MICROS) {
    raceClock.messageShown = false;
    drawHudText(window, "      ", SPLIT_X, SPLIT_Y, 0, 1, 0);
  }
  if (!raceClock.messageShown) return;
  char split[16];
  formatSplit(split, sizeof split, raceClock.message);
  snprintf(text, sizeof text, "%6s", split);
  uint32 colour = raceClock.message < 0 ? 0x00e000 : raceClock.message > 0 ? 0xff2020 : 0xffffff;
  drawHudText(window, text, SPLIT_X, SPLIT_Y, colour, 1, PANEL);
}
