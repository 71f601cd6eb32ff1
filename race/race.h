// The race: the per-frame game step and its pieces.
#pragma once
#include "shell/platform/be_types.h"
class GameWindow;

// The game's per-frame step, called by the frame loop after each frame.
void update(GameWindow* window);
// Ends a run (after the tenth timed lap or on Escape); the caller has set
// vvv = 0, lap_time = -1 and menuMode.
void runEnd(GameWindow* window);
// Heading change of this step while the car moves (cornering and skid).
int32 calcCar(bool slowOrBraking, long frameRate);
