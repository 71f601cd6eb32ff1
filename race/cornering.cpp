// Cornering and skid: how far the heading turns in one step while the car moves.
#include <cmath>

#include "race/game_state.h"
#include "race/race.h"
#include "race/race_internal.h"

int32 calcCar(bool slowOrBraking, long frameRate) {
  int32 theta = angvel;
  if (theta == 0) {
    if (skidPlaying()) stopSkid();
    skid = false;
    return angvel;
  }
  ext grip = df;
  if (slowOrBraking) grip *= 0.5;
  ext s = sinl(theta / 1440.0 * CAR_PI);
  ext radius = 1 / s;  // metres, with the sign of the steering
  ext demand = vvv * vvv / (fabsl(radius) * 9.8);  // sideways acceleration in g
  double available = acc == 1 ? grip * 0.95 : acc == -1 ? grip * 1.05 : grip;
  if (demand > fabs(available)) {
    if (effects && !skidPlaying()) startSkid();
    skid = true;
    if (autobrake) autobrakeon = true;
    // This step's distance over the circumference of the widened turn.
    return truncInt((vvv / frameRate) / (6.283184 * radius * (demand / available)) * 2880.0);
  }
  if (autobrake && demand / fabs(available) < 0.9) autobrakeon = false;
  skid = false;
  return angvel;
}
