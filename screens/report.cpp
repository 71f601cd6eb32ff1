// The report card after a run and the end page after the last track.
#include <cstdio>
#include <cstring>

#include "race/game_state.h"
#include "race/records.h"
#include "screens/screens.h"
#include "screens/screens_internal.h"
#include "screens/text.h"
#include "terrain/track_info.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

// Each fits the overlay at scale 2 from column 10 (at most 54 characters)
// and uses only characters the font has.
const char* const endPageThanks[4] = {
    "SDL with SDL image and SDL mixer: window and sound",
    "FluidSynth and a free soundfont: the engine note",
    "FreeType and the DejaVu fonts: every letter here",
    "libpng & zlib & CMake & GoogleTest & Debian: thanks!",
};

namespace {
// The end page waits for the button to be let go after the report card's click.
bool endPageArmed = false;
}  // namespace

void resetEndPage() { endPageArmed = false; }

void reportCardFrame(GameWindow* window, const ScreenMouse& mouse) {
  voxel* world = window->world;
  uint32* overlay = window->overlay;
  showPicture(window, world->splashImage);
  uint32 qualifying = window->trackInfo ? TrackInfo{window->trackInfo}.qualifyingTenths() : 0;
  char text[64];
  drawString(world, "Report Card", overlay, 23, 440, 0xFFFF00, 0xFFFFFFFF, 1);
  int32 shown = lapsDriven(lapNo);
  for (int32 i = 0; i < shown; i++) {
    uint32 t = laps[i];
    snprintf(text, sizeof text, "Lap %d: %ld.%lds", (int)(i + 1), (long)(t / 10), (long)(t % 10));
    drawString(world, text, overlay, 23, 420 - 20 * i, t > qualifying ? 0xFF0000 : 0x008000,
               0xFFFFFFFF, 2);
  }
  int64 s = 36 * (int64)maxSpeed;
  snprintf(text, sizeof text, "Maximum speed: %d.%d kph", (int)(s / 100), (int)((s % 100) / 10));
  drawString(world, text, overlay, 23, 210, 0xFFFF00, 0xFFFFFFFF, 2);
  if (qualified)
    drawString(world, "Press the mouse button for the next level", overlay, 23, 100, 0x00C000,
               0xFFFFFFFF, 2);
  else
    drawString(world, "Press the mouse button to retry this level", overlay, 23, 100, 0xFF0000,
               0xFFFFFFFF, 2);

  if (newBestLap) drawString(world, "New best lap!", overlay, 23, 170, 0x00C000, 0xFFFFFFFF, 2);
  // The medal the run's fastest lap won.
  if (window->trackInfo && shown > 0) {
    uint32 fastest = laps[0];
    for (int32 i = 1; i < shown; i++)
      if (laps[i] < fastest) fastest = laps[i];
    uint32 medals[3];
    TrackInfo{window->trackInfo, world->infoBytes > 0 ? world->infoBytes : TRACK_INFO_MIN_BYTES}.medalTimes(medals);
    int32 medal = medalFor(fastest, medals);
    if (medal > 0) {
      snprintf(text, sizeof text, "%s medal won", medalName(medal));
      drawString(world, text, overlay, 23, 140, medalColour(medal), 0xFFFFFFFF, 2);
    }
  }

  if (mouse.buttons == 0) return;
  lapNo = -1;
  maxSpeed = 0;
  reportScreen = false;
  newBestLap = false;
  // An add-on track opens no other: its own front page again.
  if (qualified && !isAddOnTrack(world->trackIndex)) {
    if (!window->loadNextTrack()) {
      endPage = true;
      resetEndPage();  // the click that got here is not the end page's
    } else if (world->trackIndex > records.sessionFurthest) {
      records.sessionFurthest = world->trackIndex;  // open for the rest of this session
    }
  }
  qualified = false;
  init = true;
}

void drawRunTotals(GameWindow* window) {
  voxel* world = window->world;
  uint32* overlay = window->overlay;
  char text[80], time[16];
  int64 total = 0;
  int32 count[4] = {}, line = 0;
  for (int32 i = 0; i < SESSION_TRACKS; i++) {
    const SessionBest& b = sessionBests[i];
    if (b.lap < 0) continue;
    total += b.lap;
    count[b.medal]++;
    // Above "The End": seven lines at most.
    if (line < 7) {
      formatTenths(time, sizeof time, (uint32)b.lap);
      snprintf(text, sizeof text, "Track %d: best lap %s  %s", (int)(i + 1), time, medalName(b.medal));
      drawString(world, text, overlay, 60, 440 - 20 * line, b.medal ? medalColour(b.medal) : 0xFFFFFF, 0xFFFFFFFF, 2);
      line++;
    }
  }
  if (line > 0) {
    snprintf(text, sizeof text, "Total %lld.%llds   Gold %d   Silver %d   Bronze %d", (long long)(total / 10),
             (long long)(total % 10), (int)count[3], (int)count[2], (int)count[1]);
    drawString(world, text, overlay, 10, 70, 0xFFFFFF, 0xFFFFFFFF, 2);
  }
  drawString(world, "Click to play again from track 1", overlay, 10, 30, 0xFFFF00, 0xFFFFFFFF, 2);
}

void endPageStep(GameWindow* window) {
  uint32* overlay = window->overlay;
  if (!overlay) return;
  voxel* world = window->world;
  memset(overlay, 0x40, SCREEN_WORDS * sizeof(uint32));
  drawString(world, "The End", overlay, 220, 300, 0x0000FF, 0xFFFFFFFF, 1);
  drawRunTotals(window);
  drawString(world, "Special thanks to", overlay, 220, 200, 0x8080FF, 0xFFFFFFFF, 2);
  for (int32 i = 0; i < 4; i++)
    drawString(world, endPageThanks[i], overlay, 10, 180 - 20 * i, 0x80FF80, 0xFFFFFFFF, 2);

  // A new click plays again from track 1's front page.
  ScreenMouse mouse = readScreenMouse(window);
  if (!endPageArmed) {
    endPageArmed = window->mouseButtons.load() == 0;
    return;
  }
  if (mouse.buttons == 0 || !loadTrack(window, 0)) return;
  endPageArmed = false;
  endPage = false;
  init = true;
}
