// The pieces of the race step, in the order the game step calls them, and the
// small helpers they share. Everything runs on the frame-loop thread.
#pragma once
#include "shell/platform/be_types.h"

class GameWindow;
class voxel;

#include "race/car_model.h"

// Truncation toward zero into an int32 that cannot overflow: NaN gives 0 and
// values beyond +-2^30 are held there (no real step comes near them).
int32 truncInt(ext value);

// Height-map cell under the 8.8 fixed-point position (x, y); 0 off the map.
uint16 cellAt(const voxel* world, int32 x, int32 y);

// This step's inputs (update puts them here).
struct StepInput;
extern StepInput stepInput;

// Key code c down in this step's keyboard state.
bool keyCodeDown(int32 code);

// The lap clock: this step's reading of the low 32 bits of the clock (noted
// in stepUsed); and the clock in milliseconds for the synthesizer.
int32 clockNow();
uint32 clockMs();

// Sound, silent when the application or the synthesizer does not exist.
void engineNoteOff();
bool skidPlaying();
void startSkid();
void stopSkid();

// Steering from LEFT and RIGHT.
void steer(GameWindow* window);
// Mouse look while L Shift is down, then the limits on heading and pitch.
void mouseLook(GameWindow* window);
// Wing forces: sets df and returns the wing's drag.
float wingForces();
// Throttle, brake or coast.
void drive(GameWindow* window);
// Position, slope, wall, pitch nod and eye height.
void moveCamera(GameWindow* window);

// Lap box and lap timing; true when the tenth timed lap ended the run.
bool lapTiming(GameWindow* window);
// The run that is ending goes into the player's records (when the game keeps them).
void recordRun(GameWindow* window);

// Backspace and Enter (each while no action is bound to it), pressed in
// this step: restartRun or respawnCar ran and the step is over.
bool restartKeys(GameWindow* window);
// The run begins again: no lap, no record, the car standing at the start.
void restartRun(GameWindow* window);
// The car standing at the last gate of this lap (on the line when none, at
// the start before the clock runs), facing the next gate; the clock runs on.
void respawnCar(GameWindow* window);

// Car picture and speedometer needle.
void drawCarView(GameWindow* window);
// The "Paused" box over the race view, or what was under it back.
void showPaused(GameWindow* window, bool shown);
// Engine pitch bend from the speed.
void enginePitch();
// The braking assist's "A" and "B" marks.
void drawAssistMarks(GameWindow* window);
// Top speed of the run and the frame-rate text.
void topSpeedAndFrameRate(GameWindow* window);
