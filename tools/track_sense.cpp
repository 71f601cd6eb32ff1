// The sense checks of a track: see track_sense.h.
#include "tools/track_sense.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "race/game_state.h"
#include "race/race.h"
#include "race/race_internal.h"
#include "shell/platform/headless.h"
#include "terrain/track_info.h"
#include "terrain/voxel.h"
#include "tools/autopilot.h"
#include "tools/drive.h"
#include "window/game_window.h"

namespace {

// Road and kerb are what the autopilot drives on and a lap is laid along.
bool roadCell(const voxel* world, int32 x, int32 y) {
  // Callers probe cells on the edges of boxes, which may touch or pass the map's border; such a
  // cell counts as no road and the array is not read.
  if (x < 0 || y < 0 || x >= MAP_SIZE || y >= MAP_SIZE) return false;
  // The surface is the top two of 16 bits: 0x8123 gives 2, a kerb.
  int surface = world->heightMap[x * MAP_SIZE + y] >> 14;
  return surface == 0 || surface == 2;
}

std::string cellText(int32 x, int32 y) {
  char text[32];
  snprintf(text, sizeof text, "(%d, %d)", (int)x, (int)y);
  return text;
}

// 1234 tenths become 123.4s.
std::string tenthsText(uint32 tenths) { return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "s"; }

}  // namespace

// Returns an empty string when the box spans the road, otherwise the fault as text. Road running
// on past one pair of sides is normal, since the road must enter and leave; only road beside both
// an x side and a y side is a fault.
std::string boxAcrossRoad(const voxel* world, const int32* box) {
  // The entries run high, low for x but low, high for y.
  int32 xHigh = box[0], xLow = box[1], yLow = box[2], yHigh = box[3];
  bool road = false;
  // The bounds are exclusive: with xLow 10 and xHigh 20 the cells 11 to 19 are inside.
  for (int32 x = xLow + 1; x < xHigh && !road; x++)
    for (int32 y = yLow + 1; y < yHigh && !road; y++) road = roadCell(world, x, y);
  if (!road) return "holds no road";
  // Ends along x: the cells at x = xLow and x = xHigh beside each of the box's columns.
  int32 besideX = -1, besideXy = 0, besideY = -1, besideYx = 0;
  for (int32 y = yLow + 1; y < yHigh && besideX < 0; y++)
    for (int32 x : {xLow, xHigh})
      if (besideX < 0 && roadCell(world, x, y)) besideX = x, besideXy = y;
  // Still -1 means no road was found at either x side, as roadCell never accepts a negative cell.
  if (besideX < 0) return "";
  for (int32 x = xLow + 1; x < xHigh && besideY < 0; x++)
    for (int32 y : {yLow, yHigh})
      if (besideY < 0 && roadCell(world, x, y)) besideY = y, besideYx = x;
  if (besideY < 0) return "";
  return "does not reach across the road: road runs on beside it at " + cellText(besideX, besideXy) + " and " +
         cellText(besideYx, besideY);
}

// Drives until a lap is timed, the menu comes up or limitSteps is reached. A lap ends in one of
// two ways: the game counts it by raising lapNo, or the car is back in the box without that and
// the time is worked out from the steps.
void autopilotLap(DriveRun* run, long limitSteps, PilotLap* out) {
  *out = PilotLap{};
  GameWindow* window = run->window;
  voxel* world = run->world;
  const TrackInfo info{window->trackInfo, world->infoBytes > 0 ? world->infoBytes : TRACK_INFO_MIN_BYTES};
  const int32 gates = info.gateCount();
  const long rate = 100;
  std::vector<bool> seen((size_t)gates, false);
  Autopilot pilot(window);
  bool wasInside = true;
  long lapStart = 0, entered = 0, firstEnd = 0;
  for (long step = 1; step <= limitSteps && !window->menuMode; step++) {
    uint8 states[16] = {};
    pilot.decide(states);
    // Advances by the distance to this step's own mark, 10000 microseconds apart, so an uneven
    // step does not shift the later ones. Step 250 stands at 2.5 s.
    headless::advanceClock(DRIVE_CLOCK_START + step * 1000000 / rate - system_time());
    window->frameRate = (int32)rate;
    headless::setKeyStates(states);
    // Read before update, so that a rise shows afterwards and laps[before] is the lap just
    // finished.
    int32 before = lapNo;
    update(window);
    out->steps = step;
    int32 x = world->camX >> 8, y = world->camY >> 8;
    bool inside = info.insideLapBox(x, y);
    if (!out->started) {
      // Crossing the line takes lapNo from negative to 0 or more; the lap is measured from this
      // step.
      if (before < 0 && lapNo >= 0) out->started = true, lapStart = step;
      wasInside = inside;
      continue;
    }
    // Each gate is noted once, at its first passing, and none after the first lap has ended, so
    // the list keeps that lap's driving order.
    for (int32 g = 0; g < gates && !out->ended; g++)
      if (!seen[(size_t)g] && info.insideGate(g, x, y)) seen[(size_t)g] = true, out->gates.push_back(g);
    // The step after the car reaches the box times the lap (the game looks
    // at where the last step left the car). A counted first lap is followed
    // by a flying one, the better of the two kept.
    if (lapNo > before) {
      uint32 t = laps[before];
      if (!out->ended) {
        out->ended = out->counted = true, out->tenths = t;
        entered = 0, firstEnd = step;
        continue;
      }
      if (t < out->tenths) out->tenths = t;
      break;
    }
    // A step has gone by since the car came back and lapNo did not rise, so the game did not count
    // the lap. From lapStart 100 to entered 4350 are 4250 steps, or 425 tenths; counted stays
    // false.
    if (entered && step > entered) {
      if (!out->ended) out->ended = true, out->tenths = (uint32)((entered - lapStart) / (rate / 10));
      break;
    }
    if (out->ended) {
      // The flying lap may take three times as long as the first: after one of 4000 steps it is
      // given up beyond 12000 more, and the first time stands.
      if (step - firstEnd > 3 * (firstEnd - lapStart)) break;
      continue;
    }
    if (inside && !wasInside && !out->ended) entered = step;
    wasInside = inside;
  }
}

std::vector<SenseFinding> trackSense(const char* file, int track, PilotLap* lapOut) {
  std::vector<SenseFinding> found;
  auto add = [&](bool error, const std::string& item, const std::string& text) {
    found.push_back({error, item, text});
  };
  DriveRun run;
  std::string error;
  // lapNo and laps are shared by all runs, so what an earlier track left must go before this one
  // opens.
  resetGameState();
  if (!openDriveRun(file, track, &run, &error, false)) {
    add(true, "track", error);
    closeDriveRun(&run);
    return found;
  }
  found = runSense(&run, lapOut);
  closeDriveRun(&run);
  return found;
}

// Works on a run the caller has opened and will close. The lap comes after the map checks and
// moves the car, so the run is no longer at its start on return.
std::vector<SenseFinding> runSense(DriveRun* runIn, PilotLap* lapOut) {
  std::vector<SenseFinding> found;
  auto add = [&](bool error, const std::string& item, const std::string& text) {
    found.push_back({error, item, text});
  };
  DriveRun& run = *runIn;
  const voxel* world = run.world;
  const TrackInfo info{run.window->trackInfo, world->infoBytes > 0 ? world->infoBytes : TRACK_INFO_MIN_BYTES};

  // A grey picture gives every cell equal high and low bytes: its top bits
  // are read as surfaces, the road is nowhere marked.
  bool grey = true;
  // A cell of 0x4545 has equal bytes; the first cell that differs ends the scan.
  for (int32 c = 0; c < MAP_CELLS && grey; c++) grey = (world->heightMap[c] >> 8) == (world->heightMap[c] & 0xFF);
  if (grey)
    add(false, "height map",
        "a plain greyscale picture: green holds the surface (top 2 bits) and the height's high bits, blue its low "
        "bits; here every cell reads green = blue, so no road is marked");

  // Positions hold 256 units to a cell, so 25728 lies in cell 100. The map bounds are tested first
  // because the last message reads the cell's surface.
  int32 sx = info.startCamera(0) >> 8, sy = info.startCamera(1) >> 8;
  if (sx < 0 || sy < 0 || sx >= MAP_SIZE || sy >= MAP_SIZE)
    add(true, "start", "cell " + cellText(sx, sy) + " lies off the map");
  else if (!roadCell(world, sx, sy))
    add(true, "start", "cell " + cellText(sx, sy) + " is not road (surface " +
                           std::to_string(world->heightMap[sx * MAP_SIZE + sy] >> 14) + ")");
  int32 lapBox[4];
  for (int k = 0; k < 4; k++) lapBox[k] = info.entry[INFO_LAP_X_HIGH + k];
  std::string across = boxAcrossRoad(world, lapBox);
  if (!across.empty()) add(true, "lap box", across);
  const int32 gates = info.gateCount();
  for (int32 g = 0; g < gates; g++) {
    across = boxAcrossRoad(world, info.gateBox(g));
    if (!across.empty()) add(true, "gate " + std::to_string(g + 1), across);
  }
  if (info.qualifyingTenths() == 0) add(true, "qualifying", "the time is 0: no lap can qualify");

  // Ten minutes of driving without a lap is a track the autopilot cannot follow.
  PilotLap lap;
  // The 100 is the step rate fixed in autopilotLap, and the messages below divide by it to get
  // seconds, so the two must change together.
  autopilotLap(&run, 100L * 600, &lap);
  if (!lap.started) {
    add(true, "autopilot", "never crossed the line in " + std::to_string(lap.steps / 100) + " s");
  } else if (!lap.ended) {
    add(true, "autopilot", "no lap: it did not come back to the lap box in " + std::to_string(lap.steps / 100) + " s");
  } else {
    for (int32 k = 0; k < gates; k++) {
      // Gate k must be the k-th one passed, and only the first departure is reported. A lap of 0,
      // 2, 1 stops at k = 1: gate 2 is out of order, with gate 3 taken before it. A lap of 0, 2
      // stops there too, but as never passed.
      if (k < (int32)lap.gates.size() && lap.gates[(size_t)k] == k) continue;
      bool passed = std::find(lap.gates.begin(), lap.gates.end(), k) != lap.gates.end();
      if (passed && k < (int32)lap.gates.size())
        add(true, "gate " + std::to_string(k + 1),
            "out of driving order: the autopilot's lap takes gate " + std::to_string(lap.gates[(size_t)k] + 1) +
                " before it");
      else
        add(true, "gate " + std::to_string(k + 1), "the autopilot's lap never passes through it");
      break;
    }
    // Only a lap the game itself timed is compared, and a qualifying time of 0 has been reported
    // above.
    if (lap.counted && info.qualifyingTenths() != 0 && info.qualifyingTenths() < lap.tenths)
      add(false, "qualifying",
          tenthsText(info.qualifyingTenths()) + " is below the autopilot's lap of " + tenthsText(lap.tenths));
  }
  if (lapOut) *lapOut = lap;
  return found;
}
