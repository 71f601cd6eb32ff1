// Car physics: steering, mouse look, engine, brakes, air and wing, the
// surface under the car, and the camera's motion over the terrain.
#include <cmath>

#include "race/game_state.h"
#include "race/race_internal.h"
#include "race/race.h"
#include "screens/keys.h"
#include "shell/game_sound.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

// Moves the car and its camera by one frame. steer, mouseLook and drive turn keys and pointer into
// angvel, the camera's angles and vvv; update then adds calcCar's turn to the heading before
// moveCamera travels along it. drive must run before both, because calcCar reads the grip left in
// df, and calcCar and moveCamera both read acc.
static const ext PI = CAR_PI;

// Converting an out-of-range value to int32 is undefined, hence the clamp to ±2^30. A frame rate
// of 0 at rest makes 0/0 in moveCamera, which becomes 0 here.
int32 truncInt(ext value) {
  if (std::isnan(value)) return 0;
  const ext limit = 1073741824.0L;
  if (value > limit) return 1073741824;
  if (value < -limit) return -1073741824;
  return (int32)value;
}

// Positions have 256 units to a cell and x picks the row. The shift keeps -1 in row -1, off the
// map, where a division would give row 0.
uint16 cellAt(const voxel* world, int32 x, int32 y) {
  int32 row = x >> 8, column = y >> 8;
  if (row < 0 || row >= MAP_SIZE || column < 0 || column >= MAP_SIZE) return 0;
  return world->heightMap[row * MAP_SIZE + column];
}

static int32 heightAt(const voxel* world, int32 x, int32 y) { return cellAt(world, x, y) & 0x3FFF; }

static bool onMap(int32 x, int32 y) {
  return (x >> 8) >= 0 && (x >> 8) < MAP_SIZE && (y >> 8) >= 0 && (y >> 8) < MAP_SIZE;
}

void steer(GameWindow* window) {
  int32 rate = window->frameRate;
  if (actionDown(keyInfo.key_states, LEFT)) {
    if (rate == 0) return;
    if (angvel < 0) angvel = 0;
    angvel += 200 / rate;
    if (angvel > 80) angvel = 80;
  } else if (actionDown(keyInfo.key_states, RIGHT)) {
    if (rate == 0) return;
    if (angvel > 0) angvel = 0;
    angvel -= 200 / rate;
    if (angvel < -80) angvel = -80;
  } else if (rate != 0) {
    // From 20 fps up a step is at most 20, so the wheel cannot swing past centre.
    if (angvel > 20)
      angvel -= 400 / rate;
    else if (angvel < -20)
      angvel += 400 / rate;
    else
      angvel = 0;
  }
}

void mouseLook(GameWindow* window) {
  voxel* world = window->world;
  if (keyCodeDown(75)) {
    float x = stepInput.mouseX, y = stepInput.mouseY;
    stepUsed |= STEP_USED_MOUSE;
    // 640 pixels span the full turn: x = 0 gives 2879, x = 640 gives -1, held to 0 below.
    world->camAngle = truncInt(2879.0f - x * 9.0f * 0.5f);
    world->camPitch = truncInt(2 * y + 1200.0f);
  }
  if (world->camAngle < 0) world->camAngle = 0;
  // A pointer left of the window would give a heading past a full turn.
  if (world->camAngle > 2879) world->camAngle %= 2880;
  if (world->camPitch <= 1089) world->camPitch = 1090;
  if (world->camPitch > 1800) world->camPitch = 1800;
}

// df holds the downforce until the drag is taken from it, then becomes the grip factor, so the
// order matters. Wing 0.5 at 20 m/s: lift 383.5, downforce 322.7, drag 176.3, df 1.33.
float wingForces() {
  ext w = wing;
  float lift = wingLift(w, vvv);
  df = (double)wingDownforce(w, lift);
  float drag = (float)wingDrag(w, df);
  df = gripFactor(df);
  return drag;
}

void drive(GameWindow* window) {
  int32 rate = window->frameRate;
  bool accel = actionDown(keyInfo.key_states, ACCEL);
  bool brake = actionDown(keyInfo.key_states, BRAKE);
  if (accel && !autobrakeon && !brakeSurface) {
    float drag = wingForces();
    float force = (float)engineForce(hp, gear);
    if (slowSurface) force *= 0.25f;
    if (force > tractionLimit(df)) force = (float)tractionLimit(df);
    float net = (float)(force - (drag + airDrag(vvv)));
    // Force over mass 100 and frame rate: a net 200 at 50 fps adds 0.04 m/s.
    vvv += net / (ext)(rate * 100);
    acc = 1;
    // Gear 2.0 stops at 15 m/s. At this limit enginePitch reaches 65535, the most its two bytes
    // hold.
    if (vvv * gear > TOP_SPEED_GEARED) vvv = (float)TOP_SPEED_GEARED / gear;
  } else if (brake || brakeSurface || autobrakeon) {  // also a blocked throttle
    float drag = wingForces();
    float force = (float)(df * -980.0);
    if (slowSurface) force *= 0.25f;
    float net = (float)(force - (drag + airDrag(vvv)));
    vvv += net / (ext)(rate * 100);
    if (vvv < 0) {
      vvv = 0;
      acc = 0;
    } else {
      acc = -1;
    }
  } else if (vvv > 0.01) {
    float drag = wingForces();
    float net = (float)-(drag + airDrag(vvv));
    vvv += net / 1000.0f;
    acc = 0;
  } else {
    // Air drag fades with v², so coasting alone would never reach zero.
    vvv = 0;
    acc = 0;
  }
}

void moveCamera(GameWindow* window) {
  voxel* world = window->world;
  int32 rate = window->frameRate;
  double width = window->worldWidth;
  ext a = world->camAngle * PI / 1440;
  ext c = sinl((world->camPitch - 720) * PI / 1440);
  ext sinA = sinl(a), cosA = cosl(a);

  int32 oldX = world->camX, oldY = world->camY;
  // At width 2000 a metre is one cell: 30 m/s at 60 fps on level ground moves 128 units.
  ext k = vvv * c * 256.0 / rate * 2000.0 / width;
  world->camX -= truncInt(k * sinA);
  world->camY += truncInt(k * cosA);

  // Probes half a metre ahead and behind, one metre apart along the ground.
  ext p = c * 0.5 * 256.0 * 2000.0 / width;
  int32 aheadX = world->camX - truncInt(p * sinA), aheadY = world->camY + truncInt(p * cosA);
  int32 behindX = world->camX + truncInt(p * sinA), behindY = world->camY - truncInt(p * cosA);

  if (world->camX < 0) world->camX = 0;
  if (world->camY < 0) world->camY = 0;
  if ((world->camX >> 8) > MAP_SIZE - 1) world->camX = (MAP_SIZE - 1) * 256;
  if ((world->camY >> 8) > MAP_SIZE - 1) world->camY = (MAP_SIZE - 1) * 256;

  // Off the map heights read as 0, which could pass for a wall at the edge.
  if (onMap(aheadX, aheadY) && onMap(behindX, behindY)) {
    ext x = (heightAt(world, aheadX, aheadY) - heightAt(world, behindX, behindY)) / 2000.0 *
            width * 0.125;
    if (fabsl(x) < 1) {
      int32 z = truncInt(asinl(x) / PI * 1440);
      // Closes a fifth of the gap to the slope's pitch: with x = 0.5, z is 240, so 1440 moves to
      // 1392.
      world->camPitch += (1440 - world->camPitch - z) / 5;
    } else {
      // A rise or fall of a metre within a metre: a wall. Nosing into it
      // at a crawl makes no sound.
      if (effects && vvv > 3.0) gameSound->wallThump();
      world->camX = oldX;
      world->camY = oldY;
      vvv = 0;
    }
    if (!autobrake) world->camPitch -= acc * 10;
  }

  int32 e = truncInt(512000.0 / width * window->eyeHeight);
  int32 target = heightAt(world, world->camX, world->camY) * 32 + e;
  // A climbing eye lags: with e = 300 and a gap of 100, the target drops by 30 and camZ rises 35.
  if (target - world->camZ > e / 10) target -= e / 10;
  world->camZ += (target - world->camZ) >> 1;
}
