// The game step: one call per frame reads the keyboard, places the car at the
// track start, times laps and runs either the current screen or one race step.
#include <cstring>

#include "race/game_state.h"
#include "race/race.h"
#include "race/race_clock.h"
#include "race/race_internal.h"
#include "screens/keys.h"
#include "screens/screens.h"
#include "screens/text.h"
#include "shell/game_sound.h"
#include "terrain/overlay_marks.h"
#include "terrain/track_info.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

static const int32 KEY_ESCAPE = 1;  // ends a run; not rebindable
static const int32 KEY_PAUSE = 16;
static const int32 KEY_P = 48;

bool keyCodeDown(int32 code) {
  if (code < 0 || code > 127) return false;
  return (keyInfo.key_states[code / 8] & (0x80 >> (code % 8))) != 0;
}

StepInput stepInput;
uint8 stepUsed = 0;

int32 clockNow() {
  stepUsed |= STEP_USED_CLOCK;
  return stepInput.clock;
}
uint32 clockMs() { return (uint32)(system_time() / 1000); }

void engineNoteOff() { gameSound->engineOff(); }

bool skidPlaying() { return gameSound->skidPlaying(); }

void startSkid() { gameSound->skidStart(); }

void stopSkid() { gameSound->skidStop(); }

void runEnd(GameWindow* window) {
  recordRun(window);
  reportScreen = true;
  setupScreen = false;
  fronth = false;
  fastest_lap = 9999.0;
  skid = false;
  if (skidPlaying()) stopSkid();
}

bool pauseOnFocusLoss = false;

namespace {

// What the "Paused" text covered, put back when the run goes on.
const int32 PAUSE_X = 251, PAUSE_Y = 222, PAUSE_W = 6 * 23, PAUSE_H = 36;
uint32 underPause[PAUSE_H][PAUSE_W];

bool downIn(const uint8* states, int32 code) { return (states[code / 8] & (0x80 >> (code % 8))) != 0; }

// Pause or P that went down since the snapshot, while no action uses it.
bool pauseKeyWentDown() {
  for (int32 code : {KEY_PAUSE, KEY_P})
    if (downIn(keyInfo.key_states, code) && !downIn(oldkeys.key_states, code) && !keyBoundToAction(code))
      return true;
  return false;
}

}  // namespace

void showPaused(GameWindow* window, bool shown) {
  uint32* overlay = window->overlay;
  if (!overlay) return;
  for (int32 r = 0; r < PAUSE_H; r++) {
    uint32* row = overlay + (PAUSE_Y + r) * SCREEN_W + PAUSE_X;
    if (shown)
      memcpy(underPause[r], row, sizeof underPause[r]);
    else
      memcpy(row, underPause[r], sizeof underPause[r]);
  }
  // What comes back from under the box may show.
  markOverlay(overlay, PAUSE_X, PAUSE_Y, PAUSE_X + PAUSE_W, PAUSE_Y + PAUSE_H);
  if (shown) drawString(window->world, "Paused", overlay, PAUSE_X, PAUSE_Y, 0xffffff, 0xFFFFFFFFu, 1);
}

// A paused run: the frame stays, no step runs, and on resuming the lap's
// start moves on by the time spent, so the pause counts in no lap. True
// when this call is a paused one and the step must not run.
bool pauseStep(GameWindow* window) {
  bool active = stepInput.focus;
  bool key = active && pauseKeyWentDown();
  int32 buttons = stepInput.buttons;
  bool click = active && buttons != 0 && pauseButtons == 0;
  pauseButtons = buttons;
  if (!paused) {
    if (!key && !(pauseOnFocusLoss && !active)) return false;
    paused = true;
    pausedAt = clockNow();
    showPaused(window, true);
    memcpy(oldkeys.key_states, keyInfo.key_states, sizeof oldkeys.key_states);
    return true;
  }
  bool escape = active && keyCodeDown(KEY_ESCAPE);
  if (!key && !click && !escape) {
    memcpy(oldkeys.key_states, keyInfo.key_states, sizeof oldkeys.key_states);
    return true;
  }
  paused = false;
  showPaused(window, false);
  if (lap_time != -1) {
    lap_time = (int32)((uint32)lap_time + ((uint32)clockNow() - (uint32)pausedAt));
    if (lap_time == -1) lap_time = -2;  // -1 would mean no lap is running
  }
  // Escape goes on to end the run in this very step.
  if (escape) return false;
  memcpy(oldkeys.key_states, keyInfo.key_states, sizeof oldkeys.key_states);
  return true;
}

StepInput readStepInput(GameWindow* window) {
  StepInput in;
  key_info live;
  get_key_info(&live);
  memcpy(in.keys, live.key_states, sizeof in.keys);
  in.focus = window->IsActive();
  in.buttons = window->mouseButtons.load();
  if (window->mouseWhere) {
    in.mouseX = window->mouseWhere->x;
    in.mouseY = window->mouseWhere->y;
  }
  in.frameRate = window->frameRate;
  in.clockRead = true;
  in.clock = (int32)(uint32)system_time();
  return in;
}

void update(GameWindow* window) { update(window, readStepInput(window)); }

void update(GameWindow* window, const StepInput& input) {
  stepInput = input;
  stepUsed = 0;
  window->frameRate = input.frameRate;
  if (endPage) {
    endPageStep(window);
    return;
  }

  memcpy(keyInfo.key_states, input.keys, sizeof keyInfo.key_states);
  newkey = memcmp(keyInfo.key_states, oldkeys.key_states, sizeof keyInfo.key_states) != 0;

  if (!window->menuMode && pauseStep(window)) return;

  voxel* world = window->world;
  if (init) {
    init = false;
    if (window->trackInfo) TrackInfo{window->trackInfo}.placeCamera(world);
  }

  // While a loading thread writes the map (screens only, the car at rest)
  // the surface cannot matter; reading it then would race the loader.
  uint16 surface = window->trackLoaded.load(std::memory_order_acquire)
                       ? (uint16)(cellAt(world, world->camX, world->camY) >> 14)
                       : 0;
  slowSurface = surface == 1;
  brakeSurface = surface == 3 && vvv > 3.0;

  if (lapTiming(window)) return;

  if (input.focus || window->menuMode) {
    if (window->menuMode) {
      drawCar = true;
      engineNoteOff();
      // The screens draw only when the overlay exists, but read their buttons always.
      screenStep(window);
      return;
    }
    if (keyCodeDown(KEY_ESCAPE)) {
      lap_time = -1;
      vvv = 0;
      window->menuMode = true;
      runEnd(window);
      return;
    }
    if (restartKeys(window)) {
      memcpy(oldkeys.key_states, keyInfo.key_states, sizeof oldkeys.key_states);
      return;
    }
    hotkeysFirst(window);
    if (window->carView && window->overlay) drawCarView(window);
    hotkeysRest(window);
    steer(window);
    mouseLook(window);
    drive(window);
  }

  if (vvv > 0) {
    world->camAngle += calcCar(slowSurface || brakeSurface, window->frameRate);
    // One wrap is enough for any real step; the remainder guards a frame rate of 1.
    if (world->camAngle < 0) world->camAngle += 2880;
    if (world->camAngle > 2879) world->camAngle -= 2880;
    if (world->camAngle < 0 || world->camAngle > 2879)
      world->camAngle = ((world->camAngle % 2880) + 2880) % 2880;
  }
  if (!skid && skidPlaying()) stopSkid();

  moveCamera(window);
  enginePitch();
  drawAssistMarks(window);
  topSpeedAndFrameRate(window);
  drawRaceClock(window);

  memcpy(oldkeys.key_states, keyInfo.key_states, sizeof oldkeys.key_states);
}
