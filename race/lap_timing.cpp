// Lap timing and qualification: the lap box across the line, the lap times
// of the run and the qualifying test.
#include <cstdio>

#include "race/game_state.h"
#include "race/race.h"
#include "race/race_clock.h"
#include "race/race_internal.h"
#include "race/records.h"
#include "screens/text.h"
#include "terrain/track_info.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

// With gates, an entry into the box that has not taken every gate since the
// lap began ends nothing: the clock runs on and the player is told which gate
// was missed. The lap text's place is wiped first (the message is drawn at
// half size, so that it fits the line).
static void lapNotCounted(GameWindow* window, int32 missed) {
  uint32* overlay = window->overlay;
  if (!overlay) return;
  char text[64];
  snprintf(text, sizeof text, "Lap not counted: missed gate %d", (int)(missed + 1));
  drawString(window->world, "                  ", overlay, 180, 440, 0, 0, 1);
  drawString(window->world, text, overlay, 180, 440, 0xff0000, 0, 2);
}

bool lapTiming(GameWindow* window) {
  if (!window->trackInfo) return false;
  voxel* world = window->world;
  const TrackInfo info{window->trackInfo, world->infoBytes > 0 ? world->infoBytes : TRACK_INFO_MIN_BYTES};
  int32 x = world->camX >> 8, y = world->camY >> 8;
  int32 gates = info.gateCount();
  // Gates are taken in order while a lap runs; one out of turn does nothing.
  // Gates that overlap are taken in the same step.
  // The clock is read once a step at most, so that a gate and the line in
  // one step see the same time, as a replay gives it back.
  bool haveNow = false, softNow = false;
  int32 now = 0;
  auto readNow = [&]() {
    if (!haveNow || softNow) now = clockNow();
    haveNow = true;
    softNow = false;
    return now;
  };
  if (gates > 0 && lap_time != -1)
    while (nextGate < gates && info.insideGate(nextGate, x, y)) {
      // Only the race clock wants the time here (the classic view reads
      // none); a replay recorded without it has no reading at the gate.
      if (hudFull) {
        if (!haveNow) {
          softNow = !stepInput.clockRead;
          now = gateClock();
          haveNow = true;
        }
        clockGateTaken(window, nextGate, now);
      }
      nextGate++;
    }
  bool inside = info.insideLapBox(x, y);
  if (!inside) {
    lap = false;
    return false;
  }
  if (lap) return false;  // a lap ends only on entering the box

  if (gates > 0 && lap_time != -1 && nextGate < gates) {
    lap = true;
    lapNotCounted(window, nextGate);
    return false;
  }
  nextGate = 0;
  readNow();
  if (lap_time == -1) {
    clockRunStarted(window);
  } else {
    // Wrapping 32-bit difference, then scaled from platform to real microseconds.
    int32 elapsed = (int32)((uint32)now - (uint32)lap_time);
    ext exact = 2147.0L / window->cpuMhz * elapsed / 1000000.0;
    // Compared as a double, so that an equal lap compares equal.
    double t = (double)exact;
    char text[64];
    int32 tenths = truncInt(exact * 10.0);
    // The race clock shows the tenths the records keep; classic rounds.
    if (hudFull)
      snprintf(text, sizeof text, "Lap time: %d.%d    ", (int)(tenths / 10), (int)(tenths % 10));
    else
      snprintf(text, sizeof text, "Lap time: %.1f    ", t);
    if (lapNo >= 0 && lapNo < 10) laps[lapNo] = (uint32)tenths;
    clockLapEnded(window, tenths, now);
    uint32 colour;
    if (t < fastest_lap) {
      fastest_lap = t;
      if ((uint32)tenths <= info.qualifyingTenths()) {
        qualified = true;
        colour = 0x008000;
      } else {
        colour = 0xffff00;
      }
    } else {
      colour = 0xff0000;
    }
    uint32* overlay = window->overlay;
    if (overlay) drawString(world, text, overlay, 180, 440, colour, 0, 1);
    int32 fastest = raceClock.runFastest.lap;
    if (hudFull && fastest >= 0)
      snprintf(text, sizeof text, "Fastest lap: %d.%d    ", (int)(fastest / 10), (int)(fastest % 10));
    else
      snprintf(text, sizeof text, "Fastest lap: %.1f    ", fastest_lap);
    if (overlay) drawString(world, text, overlay, 250, 420, qualified ? 0x008000 : 0xff0000, 0, 2);
  }
  lap = true;
  lap_time = now;
  int32 before = lapNo;
  lapNo += 1;
  if (before == 9) {
    vvv = 0;
    lap_time = -1;
    window->menuMode = true;
    runEnd(window);
    return true;
  }
  return false;
}

void recordRun(GameWindow* window) {
  newBestLap = false;
  int32 index = window->world->trackIndex, driven = lapsDriven(lapNo);
  if (index >= 0 && index < SESSION_TRACKS && driven > 0 && window->trackInfo) {
    uint32 fastest = laps[0];
    for (int32 i = 1; i < driven; i++)
      if (laps[i] < fastest) fastest = laps[i];
    SessionBest& b = sessionBests[index];
    if (b.lap < 0 || (int32)fastest < b.lap) {
      uint32 medals[3];
      TrackInfo{window->trackInfo, window->world->infoBytes > 0 ? window->world->infoBytes : TRACK_INFO_MIN_BYTES}
          .medalTimes(medals);
      b.lap = (int32)fastest;
      b.medal = medalFor(fastest, medals);
    }
  }
  if (!records.enabled) return;
  char today[11];
  todayText(today);
  const LapSplits& fastest = raceClock.runFastest;
  noteRun(window->world->trackIndex, laps, lapNo, qualified, today, fastest.gate, fastest.lap >= 0 ? fastest.count : 0);
}
