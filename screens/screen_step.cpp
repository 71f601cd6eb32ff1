// The screen step: picks the screen that the flags ask for and reads the
// mouse for it once per frame.
#include <cstring>

#include "race/game_state.h"
#include "screens/screens.h"
#include "screens/screens_internal.h"
#include "shell/platform/be_interface.h"
#include "terrain/overlay_marks.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

namespace {
// Set when a run starts: clicks made while racing are not meant for the
// report card, which otherwise would take the first of them as its click.
bool pressesStale = false;
}  // namespace

void forgetMousePresses(GameWindow*) { pressesStale = true; }
void resetScreenState() {
  pressesStale = false;
  resetEndPage();
  lockedTrack = -1;
  lockedFrames = 0;
}

ScreenMouse readScreenMouse(GameWindow* window) {
  ScreenMouse mouse;
  int32 pressed = window->mousePressed.exchange(0);
  if (pressesStale) {
    pressed = 0;
    pressesStale = false;
  }
  mouse.buttons = window->mouseButtons.load() | pressed;
  mouse.x = mouse.y = -1;
  if (window->mouseWhere) {
    mouse.x = (int32)window->mouseWhere->x.load();
    mouse.y = (int32)window->mouseWhere->y.load();
  }
  return mouse;
}

void showPicture(GameWindow* window, const uint32* picture) {
  memcpy(window->overlay, picture, SCREEN_WORDS * sizeof(uint32));
}

void screenStep(GameWindow* window) {
  // The screens write the overlay without marking it (so does a menu
  // frame's presentation): the next race frame finds the marks again.
  forgetOverlayMarks();
  ScreenMouse mouse = readScreenMouse(window);
  if (!window->overlay) {
    // Nothing to draw into yet (before the first frame): only the buttons.
    if (!reportScreen) rightButtons(window, mouse);
    return;
  }
  if (reportScreen) {
    reportCardFrame(window, mouse);
    return;
  }
  if (splashScreen != 0) {
    splashFrame(window);
    return;
  }
  if (be_app) be_app->ShowCursor();
  if (keyScreen) {
    keyboardSetupFrame(window, mouse);
  } else if (setupScreen) {
    carSetupFrame(window, mouse);
  } else {
    frontPageFrame(window, mouse);
  }
}
