// The race's option hot-keys: rendering, sound and full screen on single keys.

#include <cstdio>

#include "race/game_state.h"
#include "race/race_clock.h"
#include "screens/keys.h"
#include "screens/screens.h"
#include "shell/app.h"
#include "shell/game_sound.h"
#include "window/game_window.h"

// Down in this step's keyboard state.
static bool down(int32 action) { return actionDown(keyInfo.key_states, action); }
// Down while the keyboard changed since the snapshot: toggles fire once.
static bool pressed(int32 action) { return newkey && down(action); }

void hotkeysFirst(GameWindow* window) {
  if (pressed(BITMAP)) window->carView = !window->carView;
  if (pressed(AUTOBRAKE)) {
    autobrake = !autobrake;
    if (!autobrake) autobrakeon = false;
  }
}

const int qualityBands[4][4] = {
    {300, 350, 400, 450}, {100, 150, 200, 250}, {100, 100, 100, 100}, {1, 1, 1, 1}};
const int viewDistances[4][2] = {{1000, 2000}, {750, 500}, {600, 400}, {500, 300}};

void applyQuality(GameWindow* window, int level) {
  for (int k = 0; k < 4; k++) window->lodBand[k] = qualityBands[level][k];
}

void applyDistance(GameWindow* window, int level) {
  window->viewDistance = viewDistances[level][0];
  window->fogStart = viewDistances[level][1];
}

void hotkeysRest(GameWindow* window) {
  if (pressed(EFFECTS)) {
    if (effects)
      gameSound->engineOff();
    else
      gameSound->engineOn();
    effects = !effects;
  }
  if (pressed(MUSIC)) {
    if (gameSound->musicPlaying())
      gameSound->musicStop();
    else
      gameSound->musicStart();
  }
  if (pressed(RATE)) window->showFrameRate = !window->showFrameRate;
  if (pressed(BLF)) window->bilinear = !window->bilinear;

  // Tested from the highest quality down, so Quality 1 wins when several are held.
  const int32 quality[4] = {Q3, Q2, Q1, Q0};
  int32 qualityShown = -1, distanceShown = -1;
  for (int32 level : quality)
    if (down(level)) {
      applyQuality(window, level - Q0);
      if (pressed(level)) qualityShown = level - Q0;
    }
  const int32 distance[4] = {D0, D1, D2, D3};
  for (int32 level : distance)
    if (down(level)) {
      applyDistance(window, level - D0);
      if (pressed(level)) distanceShown = level - D0;
    }
  // The levels carry no mark of their own in the view: say which one it is.
  char sign[40];
  if (qualityShown >= 0) {
    snprintf(sign, sizeof sign, "Quality %d", (int)(qualityShown + 1));
    showSettingSign(sign);
  }
  if (distanceShown >= 0) {
    snprintf(sign, sizeof sign, "View distance %d", (int)(distanceShown + 1));
    showSettingSign(sign);
  }

  // Full screen goes through the application, which owns the screen modes.
  // Once per press like the other toggles: switching on every step while the
  // key is held would leave the mode to chance.
  if (pressed(FULLSCREEN) && changeFullScreen && app) {
    if (app->isFullScreen) {
      if (app->screen) app->screen->SetMode(&app->savedMode, true);
      window->SetFullScreen(false);
      app->isFullScreen = false;
    } else {
      set_screen_space(0, B_32_BIT_640x480, false);
      window->SetFullScreen(true);
      app->isFullScreen = true;
    }
    if (be_app) be_app->HideCursor();
  }

  if (pressed(SKY)) window->plainSky = !window->plainSky;
  if (pressed(INTERLACE)) {
    window->interlacePhase = 0;
    window->columnStep = 3 - window->columnStep;
  }
}
