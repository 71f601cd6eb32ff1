// The splash, the front page (qualifying time, loading bar, buttons) and the
// car set-up screen (gear, wing, performance graph, buttons).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "race/car_model.h"
#include "race/game_state.h"
#include "race/race_internal.h"
#include "race/records.h"
#include "screens/keys.h"
#include "screens/screens_internal.h"
#include "screens/text.h"
#include "shell/app.h"
#include "shell/game_sound.h"
#include "shell/platform/be_interface.h"
#include "terrain/track_info.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

namespace {

bool inside(int32 v, int32 low, int32 high) { return v >= low && v <= high; }

const uint32 GRAPH_SPEED = 0x010000FF;  // blue, in front of everything
const uint32 GRAPH_GRIP = 0x0100C000;   // green
const uint32 BAR_COLOUR = 0x010000FF;   // blue

// Adds a step in double precision and keeps the float inside its range.
float stepped(float value, double step, float low, float high) {
  // Clamping after the conversion to float lets the range's ends be reached exactly but shifts
  // later steps: wing 0.75 goes up to 0.78, not 0.80, and from there down to 0.73.
  float v = (float)((double)value + step);
  if (v > high) v = high;
  if (v < low) v = low;
  return v;
}

void plot(uint32* overlay, int32 column, double rowOffset, uint32 colour) {
  // A strange engine power from the command line can send the curves off
  // the screen (or to NaN): such points are not drawn.
  if (!(rowOffset > -21.0 && rowOffset < 460.0)) return;
  // The range test comes before this cast because converting NaN or a huge double to an integer is
  // undefined. Row 20 is the graph's zero line, so an offset of 150.0 lands in row 170. The column
  // is not checked; the caller keeps it on the screen.
  int32 row = 20 + (int32)rowOffset;
  if (row < 0 || row >= SCREEN_H) return;
  overlay[row * SCREEN_W + column] = colour;
}

void startRun(GameWindow* window) {
  if (effects) {
    gameSound->engineOn();
    gameSound->engineVolume(1.25);
  }
  window->menuMode = false;
  if (window->overlay) memset(window->overlay, 0, SCREEN_WORDS * sizeof(uint32));
  if (be_app) be_app->HideCursor();
  forgetMousePresses(window);
}

}  // namespace

void splashFrame(GameWindow* window) {
  showPicture(window, window->world->splashImage);
  // Each call uses up one of the remaining splash frames.
  splashScreen--;
}

void formatTenths(char* out, size_t size, uint32 tenths) {
  // Whole seconds, then the tenth: 754 becomes "75.4s".
  snprintf(out, size, "%d.%ds", (int)(tenths / 10), (int)(tenths % 10));
}

void drawLoadingBar(uint32* overlay, int32 progress) {
  if (progress < 0) progress = 0;
  if (progress > 100) progress = 100;
  for (int32 x = 290; x <= 489; x++) {
    overlay[345 * SCREEN_W + x] = BAR_COLOUR;
    overlay[355 * SCREEN_W + x] = BAR_COLOUR;
  }
  for (int32 y = 345; y <= 354; y++) {
    overlay[y * SCREEN_W + 290] = BAR_COLOUR;
    overlay[y * SCREEN_W + 490] = BAR_COLOUR;
    // Two columns per percent: 50 fills columns 290 to 389, and 100 ends at 489, just inside the
    // right edge at 490. The clamp above keeps the fill within the frame.
    for (int32 x = 290; x < 290 + 2 * progress; x++) overlay[y * SCREEN_W + x] = BAR_COLOUR;
  }
}

uint32 medalColour(int32 medal) { return medal == 3 ? 0xE0A800 : medal == 2 ? 0x8C8C96 : 0xB06A30; }

void drawMedalTimes(GameWindow* window) {
  uint32 medals[3];
  TrackInfo{window->trackInfo, window->world->infoBytes > 0 ? window->world->infoBytes : TRACK_INFO_MIN_BYTES}
      .medalTimes(medals);
  // Gold, silver and bronze side by side, each in its colour, centred in the
  // panel; times of three digits lose the space after the letter to fit.
  char texts[3][32];
  int32 width = 0;
  for (int32 spaced = 1; spaced >= 0; spaced--) {
    width = 2 * MEDAL_TIMES_GAP;
    for (int32 k = 0; k < 3; k++) {
      char time[16];
      formatTenths(time, sizeof time, medals[k]);
      snprintf(texts[k], sizeof texts[k], spaced ? "%c %s" : "%c%s", medalName(3 - k)[0], time);
      width += 23 * (int32)strlen(texts[k]) / 2;
    }
    if (width <= MEDAL_PANEL_RIGHT - MEDAL_PANEL_LEFT) break;
  }
  int32 x = (MEDAL_PANEL_LEFT + MEDAL_PANEL_RIGHT - width) / 2;
  if (x < MEDAL_PANEL_LEFT) x = MEDAL_PANEL_LEFT;
  for (int32 k = 0; k < 3; k++) {
    drawString(window->world, texts[k], window->overlay, x, MEDAL_TIMES_Y, medalColour(3 - k), 0xFFFFFFFF, 2);
    x += 23 * (int32)strlen(texts[k]) / 2 + MEDAL_TIMES_GAP;
  }
}

void drawPersonalBest(GameWindow* window) {
  const TrackRecord* r = trackRecord(window->world->trackIndex);
  if (!r || r->bestLap < 0) return;
  char best[16], text[48];
  formatTenths(best, sizeof best, (uint32)r->bestLap);
  snprintf(text, sizeof text, "Your best: %s", best);
  drawString(window->world, text, window->overlay, PERSONAL_BEST_X, PERSONAL_BEST_Y, 0xFFFFFF, 0xFFFFFFFF, 2);
  uint32 medals[3];
  TrackInfo{window->trackInfo, window->world->infoBytes > 0 ? window->world->infoBytes : TRACK_INFO_MIN_BYTES}
      .medalTimes(medals);
  int32 medal = medalFor((uint32)r->bestLap, medals);
  if (medal == 0) return;
  snprintf(text, sizeof text, "%s medal held", medalName(medal));
  drawString(window->world, text, window->overlay, PERSONAL_BEST_X, MEDAL_HELD_Y, medalColour(medal), 0xFFFFFFFF, 2);
}

// Page Up and Page Down switch to the previous and next open track, once per
// press, while no action is bound to them and the shown track has loaded
// (switching waits for the loading thread, which would stop the frames).
static bool pageKeyHeld = false;
int32 lockedTrack = -1, lockedFrames = 0;
void trackChoiceKeys(GameWindow* window) {
  bool up = keyCodeDown(KEY_PAGE_UP) && !keyBoundToAction(KEY_PAGE_UP);
  bool down = keyCodeDown(KEY_PAGE_DOWN) && !keyBoundToAction(KEY_PAGE_DOWN);
  if (!window->trackLoaded.load(std::memory_order_acquire)) up = down = false;
  bool fresh = (up || down) && !pageKeyHeld;
  pageKeyHeld = up || down;
  if (!fresh || up == down) return;
  const int32 step = up ? -1 : 1;
  int32 target = window->world->trackIndex + step;
  // Past the campaign's last open track come the add-ons, which are always
  // open (and back from them to it): closed tracks between are passed over.
  int32 beyond = target;
  while (beyond > 0 && beyond < trackTotal() && !trackOpen(beyond)) beyond += step;
  if (beyond != target && beyond >= 0 && beyond < trackTotal()) {
    target = beyond;
  } else if (target > 0 && target < trackTotal() && !trackOpen(target)) {
    lockedTrack = target;
    lockedFrames = LOCKED_FRAMES;
    return;
  }
  if (target < 0 || (target > 0 && (target >= trackTotal() || !trackOpen(target)))) return;
  lockedFrames = 0;
  if (loadTrack(window, target)) init = true;
}

// Over the circuit map, on a dark band, for a few seconds after the press.
static void drawLockedTrack(GameWindow* window) {
  if (lockedFrames <= 0) return;
  lockedFrames--;
  char text[64];
  snprintf(text, sizeof text, " Track %d is locked ", (int)(lockedTrack + 1));
  drawString(window->world, text, window->overlay, 30, 297, 0xFFFF60, 0x01141414, 2);
  snprintf(text, sizeof text, " Qualify on track %d to open it ", (int)lockedTrack);
  drawString(window->world, text, window->overlay, 30, 277, 0xFFFFFF, 0x01141414, 2);
}

void frontPageFrame(GameWindow* window, const ScreenMouse& mouse) {
  voxel* world = window->world;
  trackChoiceKeys(window);
  if (fronth) {
    showPicture(window, world->frontHelpImage);
  } else {
    showPicture(window, world->frontImage);
    if (window->trackInfo) {
      char text[32];
      formatTenths(text, sizeof text, TrackInfo{window->trackInfo}.qualifyingTenths());
      drawString(world, text, window->overlay, 465, 365, 0x000000, 0xFFFFFFFF, 2);
      if (window->trackLoaded.load(std::memory_order_acquire)) drawMedalTimes(window);
      drawPersonalBest(window);
    }
    if (!window->trackLoaded.load(std::memory_order_acquire))
      drawLoadingBar(window->overlay, world->loadProgress.load(std::memory_order_acquire));
    drawLockedTrack(window);
  }
  rightButtons(window, mouse);
}

void gearWingButtons(const ScreenMouse& mouse) {
  if (mouse.buttons == 0) return;
  if (BUTTON_GEAR_UP.contains(mouse.x, mouse.y)) {
    gear = stepped(gear, 0.05, 0.5f, 2.0f);
  } else if (BUTTON_GEAR_DOWN.contains(mouse.x, mouse.y)) {
    gear = stepped(gear, -0.05, 0.5f, 2.0f);
  } else if (BUTTON_WING_UP.contains(mouse.x, mouse.y)) {
    wing = stepped(wing, 0.05, 0.0f, 0.78f);
  } else if (BUTTON_WING_DOWN.contains(mouse.x, mouse.y)) {
    wing = stepped(wing, -0.05, 0.0f, 0.78f);
  }
}

// Runs the race's formulas from a standstill with the current gear, wing and hp, one column per
// step: 250 steps of a tenth of a second make 25 seconds. A speed of 50 is drawn 150 rows above
// the zero line, a grip factor of 1.0 is drawn 25 above it.
void drawPerformanceGraph(uint32* overlay) {
  float v = 0.0f;  // speed, metres per second
  float z = 1.0f;  // grip factor
  for (int32 k = 0; k < 250; k++) {
    plot(overlay, 277 + k, 3.0 * v, GRAPH_SPEED);
    plot(overlay, 277 + k, 25.0 * z, GRAPH_GRIP);
    // The race's step at 10 frames per second, every quantity a float.
    if (v * gear < TOP_SPEED_GEARED) {
      float lift = wingLift(wing, v);
      float down = (float)wingDownforce(wing, lift);
      float drag = (float)wingDrag(wing, down);
      float grip = (float)gripFactor(down);
      float drive = (float)engineForce(hp, gear);
      // The tyres cap the drive: engine force beyond the traction limit at this step's grip adds
      // no speed.
      if (drive > tractionLimit(grip)) drive = (float)tractionLimit(grip);
      float net = (float)(drive - (drag + airDrag(v)));
      v = (float)(v + net / 1000.0);
      // This grip comes from the speed before the update, so the grip curve trails the speed curve
      // by one column.
      z = grip;
    }
  }
}

void drawSetupValues(GameWindow* window) {
  char text[16];
  snprintf(text, sizeof text, "%.2f", (double)gear);
  drawString(window->world, text, window->overlay, SETUP_VALUE_X, GEAR_VALUE_Y, 0xF2F4F8, 0xFFFFFFFF, 2);
  snprintf(text, sizeof text, "%.2f", (double)wing);
  drawString(window->world, text, window->overlay, SETUP_VALUE_X, WING_VALUE_Y, 0xF2F4F8, 0xFFFFFFFF, 2);
}

void carSetupFrame(GameWindow* window, const ScreenMouse& mouse) {
  gearWingButtons(mouse);
  voxel* world = window->world;
  showPicture(window, setuph ? world->setupHelpImage : world->setupImage);
  drawPerformanceGraph(window->overlay);
  if (!setuph) drawSetupValues(window);
  rightButtons(window, mouse);
}

void rightButtons(GameWindow* window, const ScreenMouse& mouse) {
  if (!window->IsActive()) return;
  // Clicks outside the column leave here without the pause below, so the gear and wing steppers
  // are not slowed by it.
  if (mouse.buttons == 0 || !inside(mouse.x, RIGHT_BUTTON_X0, RIGHT_BUTTON_X1)) return;
  int32 x = mouse.x, y = mouse.y;
  if (setupScreen) {
    if (BUTTON_HELP.contains(x, y)) {
      setuph = !setuph;
    } else if (BUTTON_MIDDLE.contains(x, y)) {
      setupScreen = false;
    } else if (BUTTON_LOWER.contains(x, y)) {
      setupScreen = false;
      setuph = false;
      keyScreen = true;
      // keyboardSetupFrame draws text but no picture, so its background is laid here once; this
      // also covers the graph drawn earlier in the frame.
      if (window->overlay) showPicture(window, window->world->setupImage);
    } else {
      return;
    }
  } else {
    if (BUTTON_HELP.contains(x, y)) {
      fronth = !fronth;
    } else if (BUTTON_MIDDLE.contains(x, y)) {
      setupScreen = true;
    } else if (BUTTON_LOWER.contains(x, y)) {
      // Start is ignored until the track has loaded.
      if (!window->trackLoaded.load(std::memory_order_acquire)) return;
      startRun(window);
    } else {
      return;
    }
  }
  // Reached only when a button did something. Without the pause, a click still held in the next
  // frame would act again, for example switching the help straight back off.
  snooze(BUTTON_PAUSE);
}
