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

// Pause: P (while no action is bound to it) or the Pause key, and losing the
// window's focus when pauseOnFocusLoss is set (the options set it; off, the
// car carries on unseen as it always has), pause a run; either key or a
// click goes on. While paused the frame stays with "Paused" over it.
extern bool pauseOnFocusLoss;
extern bool paused;
extern int32 pausedAt;      // clock value when the pause began
extern int32 pauseButtons;  // mouse buttons seen by the last step: a click is a press since then
// The pause's part of a race step; true when the step must not run.
bool pauseStep(GameWindow* window);
