// See game_run.h.
#include "tests/fuzz/game_run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "race/game_state.h"
#include "race/race.h"
#include "screens/keys.h"
#include "screens/text.h"
#include "shell/platform/headless.h"
#include "terrain/renderer.h"
#include "terrain/resource_check.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

// Plays the game headlessly from fuzz records and checks every frame. setUp() writes the fixture
// and prepares the first track once, then each input goes through begin(), step() per record, and
// end(), with tearDown() last. Within a step, each frame is drawn under drawLock, its pixels are
// checked, the virtual clock moves on, update() runs and the camera is checked. The world store is
// expensive, so games share it until worldUsed says it has moved on. The first track's record and
// info array are kept here so that begin() can restore them without reading the file again.
static _trackData firstRecord;  // the first track's record, as the store read it
static int32 firstInfo[11];     // and its info array

static voxel* freshWorld(const std::string& path) {
  // The global borrows this string's buffer, so path must outlive every later read of the resource
  // file; GameRun's own member does.
  resourceFileName = path.c_str();
  char* info = nullptr;
  voxel* world = new voxel(&td, &info);
  if (!info) {
    fprintf(stderr, "game fixture: no first track\n");
    abort();
  }
  memcpy(firstInfo, info, sizeof firstInfo);
  delete[] info;
  firstRecord = td;
  world->load(td.lightY, td.lightX, td.lightZ, td.smoothRadius, td.smoothWeight, td.ambient,
              td.normalSpan);
  world->loadProgress = 100;
  return world;
}

void GameRun::setUp() {
  path = fuzzScratch() + "/game2.dat";
  std::vector<uint8_t> bytes = gameFixtureBytes();
  if (!writeWholeFile(path, bytes.data(), bytes.size())) abort();
  std::string error;
  if (!checkResourceFile(path.c_str(), &error)) {
    fprintf(stderr, "game fixture refused: %s\n", error.c_str());
    abort();
  }
  prepareCharTable();
  headless::useVirtualClock(1000000);
  world = freshWorld(path);
  screen = new uint32_t[SCREEN_W * SCREEN_H];
}

void GameRun::begin() {
  // Rebuilt only after a game that loaded another track or reached the end page; otherwise the
  // prepared terrain is reused.
  if (worldUsed) {
    delete world;
    world = freshWorld(path);
    worldUsed = false;
  }
  resetGameState();
  memcpy(keys, defaultKeys, sizeof keys);
  // td is global and may still hold a later track's values from the previous game, so it is put
  // back before the window reads it.
  td = firstRecord;
  headless::clearKeys();
  headless::forceFocus(1);
  window = new GameWindow(world, update);
  // Each window gets its own heap copy, which end() frees, so firstInfo itself is never handed
  // out.
  char* info = new char[sizeof firstInfo];
  memcpy(info, firstInfo, sizeof firstInfo);
  window->trackInfo = reinterpret_cast<int32*>(info);
  window->worldWidth = td.worldWidth;
  window->eyeHeight = td.eyeHeight;
  applyApplicationSettings(window, 2147, 100.0);
  window->trackLoaded = true;  // the first track is prepared already

  // Only the window area is refilled between frames, so a stray write outside it stays detectable
  // until the next begin().
  for (int32 i = 0; i < SCREEN_W * SCREEN_H; i++) screen[i] = SENTINEL;
  headless::connectMemory(window, screen, SCREEN_W * 4, {LEFT, TOP, LEFT + 639, TOP + 479});
  frames = 0;
  fault = nullptr;
}

// The checks run every frame over the whole screen: keep the fuzzer's
// instrumentation out of them.
#define PLAIN_LOOP __attribute__((no_sanitize("coverage", "address", "undefined")))

PLAIN_LOOP static void clearWindow(uint32_t* screen) {
  for (int32 row = 0; row < 480; row++) {
    uint32_t* p = screen + (GameRun::TOP + row) * GameRun::SCREEN_W + GameRun::LEFT;
    for (int32 c = 0; c < 640; c++) p[c] = GameRun::SENTINEL;
  }
}

// Index of the first screen word that breaks the rule (outside the window
// untouched; inside written, when the frame draws every column), or -1.
PLAIN_LOOP static int32 checkScreen(const uint32_t* screen, bool full) {
  for (int32 row = 0; row < GameRun::SCREEN_H; row++) {
    const uint32_t* p = screen + row * GameRun::SCREEN_W;
    bool rowIn = row >= GameRun::TOP && row < GameRun::TOP + 480;
    for (int32 c = 0; c < GameRun::SCREEN_W; c++) {
      bool in = rowIn && c >= GameRun::LEFT && c < GameRun::LEFT + 640;
      if (in ? (full && p[c] == GameRun::SENTINEL) : p[c] != GameRun::SENTINEL)
        return row * GameRun::SCREEN_W + c;
    }
  }
  return -1;
}

static bool inside(int32 v, int32 lo, int32 hi) { return v >= lo && v <= hi; }

// Keys and focus are set once and hold for all the record's frames; the mouse event is sent once,
// before the first of them.
bool GameRun::step(const GameRecord& r) {
  uint8 states[16] = {};
  // Eight codes per byte, highest bit first: code 87 is byte 10, mask 0x01, and code 97 is byte
  // 12, mask 0x40.
  auto press = [&](int code) { states[code / 8] |= (uint8)(0x80 >> (code % 8)); };
  if (r.keys & G_ACCEL) press(87);
  if (r.keys & G_LEFT) press(97);
  if (r.keys & G_RIGHT) press(99);
  if (r.keys & G_BRAKE) press(98);
  if (r.keys & G_LOOK) press(75);
  if (r.keys & G_ESCAPE) press(1);
  if (r.keys & G_BOTH) {
    press(97);
    press(99);
  }
  if (r.keys & G_CODE) press(r.code & 0x7F);
  headless::setKeyStates(states);

  int focus = (r.mouse >> 6) & 3;
  headless::forceFocus(focus == 0 ? -1 : focus == 1 ? 0 : 1);
  int kind = r.mouse & 3;
  if (kind != M_NONE) {
    int32 buttons = (r.mouse >> 2) & 7;
    float x, y;
    if (r.mouse & 32) {
      // The raw form spans -256 to 764, so it can fall on either side of the window; the scaled
      // form stops at 637 and 478.
      x = (float)(r.x * 4 - 256);
      y = (float)(r.y * 4 - 256);
    } else {
      x = (float)(r.x * 640 / 256);
      y = (float)(r.y * 480 / 256);
    }
    uint32 what = kind == M_MOVED ? B_MOUSE_MOVED : kind == M_DOWN ? B_MOUSE_DOWN : B_MOUSE_UP;
    headless::sendMouse(window, what, kind == M_UP ? 0 : buttons, x, y);
  }
  // Gives 1 to 400, so the division by rate below cannot hit zero: bytes 0x2C and 0x01 make 300,
  // hence rate 301 and 3322 microseconds a frame.
  int32 rate = 1 + (int32)((r.rateLo | (r.rateHi << 8)) % 400);
  int32 hold = 1 + r.hold % 32;

  voxel* w = world;
  for (int32 f = 0; f < hold; f++) {
    // Draw as the frame loop does, then check the picture landed in the
    // window and nowhere else.
    bool full = window->columnStep == 1;
    // Without this, pixels left from the previous frame would pass for drawn. With a coarser
    // columnStep undrawn columns are expected, so only the outside is checked.
    if (full) clearWindow(screen);
    window->drawLock->Lock();
    renderFrame(window);
    window->drawLock->Unlock();
    if (!fault) {
      int32 bad = checkScreen(screen, full);
      if (bad >= 0) {
        bool inWindow = bad / SCREEN_W >= TOP && bad / SCREEN_W < TOP + 480 &&
                        bad % SCREEN_W >= LEFT && bad % SCREEN_W < LEFT + 640;
        fault = inWindow ? "the frame left a window pixel undrawn" : "the frame wrote outside the window";
        fprintf(stderr, "frame %ld: pixel (%d, %d) of the screen, menuMode %d\n", frames,
                bad % SCREEN_W, bad / SCREEN_W, (int)window->menuMode);
      }
    }

    headless::advanceClock(1000000 / rate);
    window->frameRate = rate;
    update(window);
    frames++;
    // Keep the run repeatable: a track's preparation finishes before the next frame.
    if (window->loadThread >= 0) {
      // Joining here also means the camera checks and the next draw never run alongside the
      // loading thread.
      wait_for_thread(window->loadThread, nullptr);
      window->loadThread = -1;
      worldUsed = true;
    }
    if (endPage) worldUsed = true;

    // The shift drops the 8 fraction bits and rounds down, so -1 gives cell -1 and is caught,
    // where dividing by 256 would give 0.
    if (!inside(w->camX >> 8, 0, MAP_SIZE - 1) || !inside(w->camY >> 8, 0, MAP_SIZE - 1))
      fault = "camera cell outside the map";
    else if (!inside(w->camAngle, 0, 2879))
      fault = "camAngle outside 0..2879";
    else if (!inside(w->camPitch, 0, 2879))
      fault = "camPitch outside 0..2879";
    else if (!inside(w->camRoll, 721, 2159))
      fault = "camRoll outside 721..2159";
    // A drawing fault also ends the run here, after update(), so the camera values printed are
    // those following the step.
    if (fault) {
      fprintf(stderr, "frame %ld: %s: camX %d camY %d camAngle %d camPitch %d camRoll %d vvv %f\n",
              frames, fault, w->camX, w->camY, w->camAngle, w->camPitch, w->camRoll, vvv);
      return false;
    }
    // f counts within this record, so the end page stops the run at a record's fourth frame at the
    // earliest; records holding three frames or fewer carry on.
    if (endPage && frames > 0 && f > 2) return false;
  }
  return true;
}

void GameRun::end() {
  // A detached window leaves the info array to whoever gave it one.
  char* info = reinterpret_cast<char*>(window->trackInfo);
  // Cleared before the delete so the window's destructor never sees the array, which is then freed
  // as the char array begin() allocated.
  window->trackInfo = nullptr;
  delete window;
  delete[] info;  // waits for a loading thread still running
  window = nullptr;
  headless::clearKeys();
  headless::forceFocus(-1);
}

// Call it after end(), because a live window still points at this store and presents into this
// screen.
void GameRun::tearDown() {
  delete world;
  world = nullptr;
  delete[] screen;
  screen = nullptr;
}
