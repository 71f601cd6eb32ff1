// Any bytes read as a replay file: the reader either refuses them with a
// message naming the file, or gives a replay that writes back to one it
// reads the same; an accepted replay's first steps then run on the real game
// step over a blank map, and leave the game in a state it can draw.
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "race/game_state.h"
#include "race/race.h"
#include "race/replay.h"
#include "screens/keys.h"
#include "terrain/track_info.h"
#include "terrain/voxel.h"
#include "tests/fuzz/common.h"
#include "window/game_window.h"

namespace {
voxel* world = nullptr;
GameWindow* window = nullptr;
uint32* overlay = nullptr;
int32 info[INFO_BASE_ENTRIES] = {1000 * 256, 1000 * 256, 0, 0, 1440, 1440, 1010, 990, 990, 1010, 600};

bool same(const Replay& a, const Replay& b) {
  if (a.gameVersion != b.gameVersion || a.track != b.track || a.trackName != b.trackName ||
      a.trackHash != b.trackHash || a.lapCount != b.lapCount || memcmp(a.laps, b.laps, sizeof a.laps) ||
      a.stepCount != b.stepCount || a.endDigest != b.endDigest || a.ghost.size() != b.ghost.size() ||
      !(a.start == b.start))
    return false;
  ReplayStepReader x(a), y(b);
  while (x.next() && y.next()) {
    const ReplayStep &s = x.step, &t = y.step;
    if (memcmp(s.keys, t.keys, 16) || s.focus != t.focus || s.clockRead != t.clockRead || s.buttons != t.buttons ||
        memcmp(&s.mouseX, &t.mouseX, 4) || memcmp(&s.mouseY, &t.mouseY, 4) || s.frameRate != t.frameRate ||
        s.clock != t.clock)
      return false;
  }
  return serializeReplay(a) == serializeReplay(b);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzScratch();
  world = new voxel();
  for (int32 i = 0; i < MAP_CELLS; i++) world->heightMap[i] = (uint16)((i * 7) % 300 | ((i % 5 == 0) << 14));
  window = new GameWindow(world, update);
  applyApplicationSettings(window, 2147, 100.0);
  overlay = new uint32[SCREEN_WORDS]();
  window->overlay = overlay;
  window->trackInfo = info;
  window->worldWidth = 2000.0;
  window->eyeHeight = 1.5;
  window->trackLoaded = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  // Most changes fail the checksum; with it made right for odd lengths the
  // bytes reach every field's check.
  std::vector<uint8_t> bytes(input, input + size);
  if (size >= 14 && (size & 1)) {
    uint32_t crc = (uint32_t)crc32(0L, bytes.data(), (uInt)(size - 4));
    for (int i = 0; i < 4; i++) bytes[size - 4 + i] = (uint8_t)(crc >> (8 * i));
  }
  const uint8_t* data = bytes.data();
  Replay replay;
  std::string error;
  if (!parseReplay(data, size, "fuzz.rvr", &replay, &error)) {
    if (error.rfind("fuzz.rvr: ", 0) != 0 || error.size() <= 10) abort();
    return 0;
  }
  std::vector<uint8> again = serializeReplay(replay);
  Replay back;
  if (!parseReplay(again.data(), again.size(), "again.rvr", &back, &error) || !same(replay, back)) abort();

  // A run's first steps, whatever they hold.
  if (replay.stepCount > 2000) {
    std::vector<ReplayStep> first;
    ReplayStepReader reader(replay);
    while (first.size() < 2000 && reader.next()) first.push_back(reader.step);
    setReplaySteps(&replay, first);
  }
  resetGameState();
  memcpy(keys, defaultKeys, sizeof keys);
  simulateReplay(replay, window);
  if (!std::isfinite(vvv) || vvv < 0) abort();
  if (world->camX < 0 || (world->camX >> 8) >= MAP_SIZE || world->camY < 0 || (world->camY >> 8) >= MAP_SIZE) abort();
  if (world->camAngle < 0 || world->camAngle > 2879) abort();
  return 0;
}
