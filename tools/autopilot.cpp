// The road-reading autopilot (see autopilot.h).
#include "tools/autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "race/game_state.h"
#include "race/race_internal.h"
#include "screens/keys.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

void pressAction(uint8* states, int32 action) {
  if (keys[2 * action] < 16) states[keys[2 * action]] |= keys[2 * action + 1];
}

void Autopilot::decide(uint8* states) {
  voxel* world = window->world;
  double metresPerCell = window->worldWidth / MAP_SIZE;
  double cx = world->camX / 256.0, cy = world->camY / 256.0;
  const int32 fan = 40;        // rays each side
  const int32 spread = 10;     // 2880ths between rays (1.25 degrees)
  const double reach = 160.0;  // metres looked ahead
  double limit = reach / metresPerCell;
  bool onRoad = drivable(cellAt(world, world->camX, world->camY));
  double lengths[2 * fan + 1];
  double best = 0;
  for (int32 i = -fan; i <= fan; i++) {
    int32 angle = world->camAngle + i * spread;
    // Off the road the nearest road counts, not the (empty) road ahead.
    double length = onRoad ? roadLength(cx, cy, angle, limit) : limit - distanceToRoad(cx, cy, angle, limit);
    lengths[i + fan] = length * metresPerCell;
    if (lengths[i + fan] > best) best = lengths[i + fan];
  }
  // Aim at the middle of the rays that see nearly as far as the best one,
  // preferring those nearest straight ahead.
  double sum = 0, weight = 0;
  for (int32 i = -fan; i <= fan; i++)
    if (lengths[i + fan] >= best * 0.92) {
      double w = 1.0 / (1.0 + abs(i) * 0.02);
      sum += i * spread * w;
      weight += w;
    }
  double aim = weight > 0 ? sum / weight : 0;  // 2880ths, left positive
  // Nothing in sight: turn until something is.
  if (best <= 0) aim = 2 * fan * spread;

  int32 rate = window->frameRate;
  // The heading should close on the aim within about a quarter second.
  double wanted = aim / (0.25 * rate);
  int32 stepSize = 200 / rate;
  if (wanted > stepSize * 0.5 && angvel < wanted)
    pressAction(states, LEFT);
  else if (wanted < -stepSize * 0.5 && angvel > wanted)
    pressAction(states, RIGHT);

  // Brake when even the tightest turn the grip allows at this speed,
  // towards the aim, runs off the road before the car could stop.
  double target = 100.0;
  if (!onRoad) {
    target = 6.0;
  } else if (lengths[fan] < reach * 0.9) {
    double radius = vvv * vvv / (9.8 * df * 0.95);  // metres
    double curvature = radius > 0.5 ? metresPerCell / radius : 2.0;  // per cell
    // Any turn up to the tightest will do; the straight ahead too.
    double free = lengths[fan];
    for (double share : {0.25, 0.5, 0.75, 1.0})
      free = std::max(free, arcLength(cx, cy, world->camAngle,
                                      (aim >= 0 ? share : -share) * curvature, limit) *
                                metresPerCell);
    double stopping = vvv * vvv / (2 * 9.0) + vvv * 0.2 + 3.0;
    if (free < stopping) target = std::max(6.0, vvv * 0.9);
  }
  // Never coast: at high frame rates the drag of a coasting step slows
  // the car more than the brakes do.
  if (vvv > target)
    pressAction(states, BRAKE);
  else
    pressAction(states, ACCEL);
}

bool Autopilot::drivable(uint16 cell) {
  int surface = cell >> 14;
  return surface == 0 || surface == 2;
}
bool Autopilot::drivableAt(double x, double y) const {
  int32 row = (int32)floor(x), column = (int32)floor(y);
  if (row < 0 || row >= MAP_SIZE || column < 0 || column >= MAP_SIZE) return false;
  return drivable(window->world->heightMap[row * MAP_SIZE + column]);
}

double Autopilot::roadLength(double x, double y, int32 angle, double limit) const {
  double a = angle * M_PI / 1440.0;
  double dx = -sin(a), dy = cos(a);
  for (double d = 0.5; d < limit; d += 0.5)
    if (!drivableAt(x + dx * d, y + dy * d)) return d;
  return limit;
}

double Autopilot::distanceToRoad(double x, double y, int32 angle, double limit) const {
  double a = angle * M_PI / 1440.0;
  double dx = -sin(a), dy = cos(a);
  for (double d = 0.5; d < limit; d += 0.5)
    if (drivableAt(x + dx * d, y + dy * d)) return d;
  return limit;
}

double Autopilot::arcLength(double x, double y, int32 angle, double curvature, double limit) const {
  double a = angle * M_PI / 1440.0;
  for (double d = 0.5; d < limit; d += 0.5) {
    a += curvature * 0.5;
    x -= sin(a) * 0.5;
    y += cos(a) * 0.5;
    if (!drivableAt(x, y)) return d;
    if (fabs(curvature) * d > M_PI) return limit;
  }
  return limit;
}
