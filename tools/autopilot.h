// The autopilot of `ravolt-tool drive` and of the soak run: presses the keys
// a player who reads the road would, one game step at a time.
#pragma once
#include "shell/platform/be_types.h"

class GameWindow;

// Sets action's bound key in the 16 key_states bytes.
void pressAction(uint8* states, int32 action);

// Drives like a player who reads the road: it looks along a fan of rays for
// the longest stretch of road ahead, steers towards it and sets its speed
// from how sharp the turn there is.
class Autopilot {
public:
  explicit Autopilot(GameWindow* window) : window(window) {}

  // This step's keys, added to states, from the car and the road now.
  void decide(uint8* states);

private:
  GameWindow* window;

  static bool drivable(uint16 cell);
  bool drivableAt(double x, double y) const;
  // Cells of road from (x, y) along heading angle, up to limit cells.
  double roadLength(double x, double y, int32 angle, double limit) const;
  // Cells to the first road cell along heading angle; limit when none.
  double distanceToRoad(double x, double y, int32 angle, double limit) const;
  // Cells of road along an arc of the given curvature (radians per cell,
  // left positive), up to limit cells or a half turn.
  double arcLength(double x, double y, int32 angle, double curvature, double limit) const;
};
