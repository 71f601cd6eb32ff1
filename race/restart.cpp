// Restart and respawn: Backspace begins the run again from the start line,
// Enter puts the car back on the road at the last gate of this lap.
#include <cmath>
#include <cstring>

#include "race/game_state.h"
#include "race/race.h"
#include "race/race_clock.h"
#include "race/race_internal.h"
#include "screens/keys.h"
#include "terrain/track_info.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

bool restartKeysOn = true;

namespace {

const int32 KEY_BACKSPACE = 30, KEY_ENTER = 71;

bool wentDown(int32 code) {
  return (keyInfo.key_states[code / 8] & (0x80 >> (code % 8))) != 0 &&
         (oldkeys.key_states[code / 8] & (0x80 >> (code % 8))) == 0 && !keyBoundToAction(code);
}

void stand() {
  vvv = 0;
  angvel = 0;
  acc = 0;
  autobrakeon = false;
  skid = false;
  if (skidPlaying()) stopSkid();
}

// A box's centre in 8.8 cells (boxes are x high, x low, y low, y high, bounds excluded).
// The middle of its middle cell, so that the car stands inside it.
void boxCentre(const int32* b, int32* x, int32* y) {
  *x = (int32)(((int64)b[0] + b[1]) / 2) * 256 + 128;
  *y = (int32)(((int64)b[2] + b[3]) / 2) * 256 + 128;
}

// The heading that drives from (x, y) towards (tx, ty); the car moves along
// (-sin a, cos a).
int32 headingTowards(int32 x, int32 y, int32 tx, int32 ty, int32 otherwise) {
  double dx = (double)tx - x, dy = (double)ty - y;
  if (dx == 0 && dy == 0) return otherwise;
  int32 a = (int32)std::lround(std::atan2(-dx, dy) * 1440.0 / M_PI);
  return ((a % 2880) + 2880) % 2880;
}

}  // namespace

void restartRun(GameWindow* window) {
  stand();
  lap = false;
  lap_time = -1;
  lapNo = -1;
  memset(laps, 0, sizeof laps);
  fastest_lap = 9999.0;
  qualified = false;
  nextGate = 0;
  maxSpeed = 0;
  clockLapDropped();
  raceClock.messageShown = false;
  if (window->trackInfo) TrackInfo{window->trackInfo}.placeCamera(window->world);
  // The last run's texts go; the car picture comes back at the next step.
  if (window->overlay) memset(window->overlay, 0, SCREEN_WORDS * sizeof(uint32));
  drawCar = true;
}

void respawnCar(GameWindow* window) {
  stand();
  if (!window->trackInfo) return;
  voxel* world = window->world;
  const TrackInfo info{window->trackInfo, world->infoBytes > 0 ? world->infoBytes : TRACK_INFO_MIN_BYTES};
  if (lap_time == -1) {
    // Before the clock runs the start is where the run begins.
    info.placeCamera(world);
    return;
  }
  int32 gates = info.gateCount();
  int32 gate = nextGate > gates ? gates : nextGate;
  const int32* lapBox = window->trackInfo + INFO_LAP_X_HIGH;
  int32 x, y, tx, ty;
  // On the line when no gate of this lap is behind: inside the lap box, so
  // standing there ends no lap.
  if (gate == 0) {
    boxCentre(lapBox, &x, &y);
    lap = true;
  } else {
    boxCentre(info.gateBox(gate - 1), &x, &y);
  }
  if (gate < gates)
    boxCentre(info.gateBox(gate), &tx, &ty);
  else
    boxCentre(lapBox, &tx, &ty);
  world->camX = x;
  world->camY = y;
  world->camAngle = headingTowards(x, y, tx, ty, info.startCamera(INFO_START_HEADING));
  world->camPitch = 1440;
  world->camRoll = 1440;
  int32 e = truncInt(512000.0 / window->worldWidth * window->eyeHeight);
  world->camZ = (cellAt(world, x, y) & 0x3FFF) * 32 + e;
}

bool restartKeys(GameWindow* window) {
  if (!restartKeysOn) return false;
  if (wentDown(KEY_BACKSPACE)) {
    restartRun(window);
    return true;
  }
  if (wentDown(KEY_ENTER)) {
    respawnCar(window);
    return true;
  }
  return false;
}
