// The game step: one call per frame reads the keyboard, places the car at the
// track start, times laps and runs either the current screen or one race step.
#include <cstring>

#include "race/game_state.h"
#include "race/race.h"
#include "race/race_internal.h"
#include "race/replay.h"
#include "screens/keys.h"
#include "screens/screens.h"
#include "shell/game_sound.h"
#include "terrain/track_info.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

static const int32 KEY_ESCAPE = 1;  // ends a run; not rebindable

bool keyCodeDown(int32 code) {
  if (code < 0 || code > 127) return false;
  return (keyInfo.key_states[code / 8] & (0x80 >> (code % 8))) != 0;
}

int32 clockNow() { return replayClock((int32)(uint32)system_time()); }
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

void update(GameWindow* window) {
  if (endPage) {
    endPageStep(window);
    return;
  }

  get_key_info(&keyInfo);
  replayKeys(keyInfo.key_states);
  newkey = memcmp(keyInfo.key_states, oldkeys.key_states, sizeof keyInfo.key_states) != 0;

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

  if (replayFocus(window->IsActive()) || window->menuMode) {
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

  memcpy(oldkeys.key_states, keyInfo.key_states, sizeof oldkeys.key_states);
}
