// A headless game over a real world store and a detached window with a real
// overlay and frame buffer, stepped frame by frame on a virtual clock the way
// the frame loop steps it: draw under drawLock, then the game step. Shared by
// the game fuzzer and the corpus writer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/common.h"

class voxel;
class GameWindow;

struct GameRun {
  // The screen the window presents into: a larger "desktop" with the window's
  // content area inside it, so a write beside the window shows up too.
  static const int32_t SCREEN_W = 800, SCREEN_H = 600, LEFT = 80, TOP = 60;
  static const uint32_t SENTINEL = 0xA5A5A5A5u;

  std::string path;          // the resource file
  voxel* world = nullptr;    // at the first track, terrain prepared
  bool worldUsed = false;    // a later track was read: make a fresh store first
  uint32_t* screen = nullptr;
  GameWindow* window = nullptr;
  long frames = 0;           // frames stepped in this game
  const char* fault = nullptr;  // first broken invariant, null while all hold

  // Writes the fixture and prepares the first track (once per process).
  void setUp();
  // A fresh game from program start on the first track.
  void begin();
  // Applies one input record and steps its frames; false once the game can
  // no longer change (end page) or an invariant broke.
  bool step(const GameRecord& record);
  void end();
  // Releases the store and the screen.
  void tearDown();
};
