// The car view with its speedometer needle, the engine note's pitch, the
// braking assist's marks, the top speed and the frame-rate text.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "race/game_state.h"
#include "race/race_internal.h"
#include "screens/text.h"
#include "shell/game_sound.h"
#include "terrain/overlay_marks.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

static const uint32 NEEDLE_ERASE = 0x012c2c2c;  // the dial's face
static const uint32 NEEDLE_GRIP = 0x01ffffff;
static const uint32 NEEDLE_SKID = 0x01ff0000;

// The needle from the pivot (60, 60): 0 m/s points left, 55 m/s right.
static void drawNeedle(uint32* overlay, double speed, uint32 colour) {
  double a = speed * DIAL_PI / 55.0;
  double c = cos(a), s = sin(a);
  int32 left = SCREEN_W, right = -1, bottom = SCREEN_H, top = -1;
  for (int32 r = 0; r < 40; r++) {
    int32 column = 60 - truncInt(c * r), row = 60 + truncInt(s * r);
    overlay[row * SCREEN_W + column] = colour;
    left = std::min(left, column), right = std::max(right, column);
    bottom = std::min(bottom, row), top = std::max(top, row);
  }
  markOverlay(overlay, left, bottom, right + 1, top + 1);
}

void drawCarView(GameWindow* window) {
  uint32* overlay = window->overlay;
  if (drawCar) {
    memcpy(overlay, window->world->carImage, sizeof window->world->carImage);
    forgetOverlayMarks();  // found again from the picture
    drawCar = false;
  }
  if (oldvvv != -1.0) drawNeedle(overlay, oldvvv, NEEDLE_ERASE);
  drawNeedle(overlay, vvv, skid ? NEEDLE_SKID : NEEDLE_GRIP);
  oldvvv = vvv;
}

void enginePitch() {
  int32 p = truncInt(vvv * 65535.0 * gear / 30.0);
  gameSound->engineBend(p & 0xff, (p >> 8) & 0xff);
}

void drawAssistMarks(GameWindow* window) {
  uint32* overlay = window->overlay;
  if (!overlay) return;
  voxel* world = window->world;
  drawString(world, autobrake ? "A" : " ", overlay, 0, 440, 0xffffff, 0, 1);
  if (autobrake && autobrakeon)
    drawString(world, "B", overlay, 23, 440, 0xff0000, 0, 1);
  else
    drawString(world, " ", overlay, 23, 440, 0xffffff, 0, 1);
}

void topSpeedAndFrameRate(GameWindow* window) {
  int32 s = truncInt(vvv * 10.0);
  if (s > maxSpeed) maxSpeed = s;

  uint32* overlay = window->overlay;
  if (window->showFrameRate) {
    frCount += 1;
    frSum += window->frameRate;
    if (frCount >= 10) {
      char text[32];
      snprintf(text, sizeof text, "%d fps", (int)(frSum / 10));
      // A shorter text than the last one would leave its tail ("98 fpss").
      if (overlay) drawString(window->world, "       ", overlay, 540, 460, 0xffffff, 0, 2);
      if (overlay) drawString(window->world, text, overlay, 540, 460, 0xffffff, 0, 2);
      frCount = 0;
      frSum = 0;
    }
  } else if (overlay) {
    drawString(window->world, "       ", overlay, 540, 460, 0xffffff, 0, 2);
  }
}
