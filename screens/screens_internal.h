// The screens' pieces, shared between the screen files and their tests.
#pragma once
#include "screens/button_layout.h"
#include "shell/platform/be_types.h"

class GameWindow;

// Button bands on the right-hand side of the front page, the car set-up and
// the keyboard set-up screens (window coordinates, bounds included).
const int32 RIGHT_BUTTON_X0 = BUTTON_HELP.x0, RIGHT_BUTTON_X1 = BUTTON_HELP.x1;

// The screens' pause after a right-hand button, so one click acts once.
const bigtime_t BUTTON_PAUSE = 250000;

// The mouse as the screens see it on one frame.
struct ScreenMouse {
  int32 buttons;  // buttons down now or pressed since the last screen frame; 0 none
  int32 x, y;     // window coordinates, truncated
};

// Reads the mouse for this screen frame: the level of the buttons plus every
// press since the screens last looked, which it consumes.
ScreenMouse readScreenMouse(GameWindow* window);
// Forgets presses made while no screen was looking (during a race): the
// start button calls it.
void forgetMousePresses(GameWindow* window);
// Back to the state at program start (tests).
void resetScreenState();
// The end page forgets a release it saw (resetScreenState calls it).
void resetEndPage();

// Copies one 640 x 480 picture into the overlay.
void showPicture(GameWindow* window, const uint32* picture);

// Each screen's frame (the overlay exists unless said otherwise).
void splashFrame(GameWindow* window);
void keyboardSetupFrame(GameWindow* window, const ScreenMouse& mouse);
void carSetupFrame(GameWindow* window, const ScreenMouse& mouse);
void frontPageFrame(GameWindow* window, const ScreenMouse& mouse);
void reportCardFrame(GameWindow* window, const ScreenMouse& mouse);
// The right-hand buttons of the front page or the car set-up screen (the
// overlay may be missing).
void rightButtons(GameWindow* window, const ScreenMouse& mouse);

// The car set-up screen's gear and wing buttons: one step of the held button.
void gearWingButtons(const ScreenMouse& mouse);
// Plots speed and grip of a standing start with the current gear, wing, hp.
void drawPerformanceGraph(uint32* overlay);
// The front page's loading bar for the given progress (0..100).
void drawLoadingBar(uint32* overlay, int32 progress);
// Fixed keys of the front page: the previous and the next open track.
const int32 KEY_PAGE_UP = 33, KEY_PAGE_DOWN = 54;
// Page Up / Page Down past the open tracks: which track is locked (index)
// and for how many more front-page frames the page says so.
extern int32 lockedTrack, lockedFrames;
const int32 LOCKED_FRAMES = 30;
// Page Up / Page Down on the front page (this frame's keyboard state).
void trackChoiceKeys(GameWindow* window);
// "Your best: %d.%ds" under the qualifying panel (left of the buttons' labels,
// right of the circuit), when the track has a record; the medal it holds
// on the line below.
const int32 PERSONAL_BEST_X = 392, PERSONAL_BEST_Y = 316;
const int32 MEDAL_HELD_Y = 296;
void drawPersonalBest(GameWindow* window);
// The three medal times inside the qualifying panel, under its time, where
// the loading bar was: drawn once the track has loaded, centred between the
// panel's inner edges with a gap between the three.
const int32 MEDAL_TIMES_Y = 344;
const int32 MEDAL_PANEL_LEFT = 284, MEDAL_PANEL_RIGHT = 554, MEDAL_TIMES_GAP = 8;
void drawMedalTimes(GameWindow* window);
// The gear ratio and the wing angle (radians) under their names on the car
// set-up screen.
const int32 SETUP_VALUE_X = 304, GEAR_VALUE_Y = 344, WING_VALUE_Y = 198;
void drawSetupValues(GameWindow* window);
// The end page's lines: this session's best lap and medal on each track,
// their total, and that a click plays again.
void drawRunTotals(GameWindow* window);
// Each medal's colour in the screens' texts (3 gold, 2 silver, 1 bronze).
uint32 medalColour(int32 medal);
// "%d.%ds" of a time in tenths of a second.
void formatTenths(char* out, size_t size, uint32 tenths);

// The four acknowledgement lines of the end page.
extern const char* const endPageThanks[4];
