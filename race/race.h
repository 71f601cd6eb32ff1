// The race: the per-frame game step and its pieces.
#pragma once
#include "shell/platform/be_types.h"
class GameWindow;

// Everything one game step reads from outside the game: the frame loop
// builds it once before the step (readStepInput), a replay's playback gives
// the recorded one, and the step reads nothing else.
struct StepInput {
  uint8 keys[16] = {};  // key_states
  bool focus = false;   // IsActive()
  bool clockRead = false;  // clock holds a reading (live: always; a record: when the step used it)
  int32 buttons = 0;    // mouse buttons
  float mouseX = 0.0f, mouseY = 0.0f;  // the pointer, window coordinates
  int32 frameRate = 0;  // the window's measured frame rate
  int32 clock = 0;      // the lap clock's reading (low 32 bits of system_time)

  bool operator==(const StepInput&) const = default;
};

// The live inputs now: keyboard, focus, mouse, the window's frame rate, the clock.
StepInput readStepInput(GameWindow* window);

// What of its input the step used beyond the keys, focus, buttons and frame
// rate, which it always uses (stepUsed, cleared as each step begins).
enum : uint8 {
  STEP_USED_MOUSE = 0x01,  // the race looked round with the mouse
  STEP_USED_CLOCK = 0x02,  // the step read the lap clock
};
extern uint8 stepUsed;

// The game's per-frame step, called by the frame loop after each frame with
// the inputs it built; the one-argument form steps on the live inputs.
void update(GameWindow* window, const StepInput& input);
void update(GameWindow* window);
// Ends a run (after the tenth timed lap or on Escape); the caller has set
// vvv = 0, lap_time = -1 and menuMode.
void runEnd(GameWindow* window);
// Heading change of this step while the car moves (cornering and skid).
int32 calcCar(bool slowOrBraking, long frameRate);

// Backspace restarts the run and Enter respawns the car, while no action is
// bound to them. Off while a replay from before them is simulated: there the
// keys did nothing, and must again.
extern bool restartKeysOn;

// Pause: P (while no action is bound to it) or the Pause key, and losing the
// window's focus when pauseOnFocusLoss is set (the options set it; off, the
// car carries on unseen as it always has), pause a run; either key or a
// click goes on. While paused the frame stays with "Paused" over it. The
// pause's state is in the race state (paused, pausedAt, pauseButtons).
extern bool pauseOnFocusLoss;
// The pause's part of a race step; true when the step must not run.
bool pauseStep(GameWindow* window);
