// The screens shown between runs, and the race's option hot-keys.
#pragma once
class GameWindow;

// The screen step (menu mode): report card, splash, keyboard set-up, car
// set-up or front page, whichever applies.
void screenStep(GameWindow* window);
// The end page, drawn on every step once endPage is set.
void endPageStep(GameWindow* window);
// Race hot-keys: View Style and Autobrake (before the car view is drawn) ...
void hotkeysFirst(GameWindow* window);
// ... and all the others (after it).
void hotkeysRest(GameWindow* window);

// The render presets the hot-keys choose (and the tools offer): lodBand for
// Quality 1..4, then viewDistance and fogStart for Distance 1..4.
extern const int qualityBands[4][4];
extern const int viewDistances[4][2];
// Preset level 0..3 into the window's render settings.
void applyQuality(GameWindow* window, int level);
void applyDistance(GameWindow* window, int level);
