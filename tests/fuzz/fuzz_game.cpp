// The whole game driven by arbitrary input: each eight-byte record holds
// keys, a mouse event, the focus and a frame rate for a few frames (see
// fuzz_common.h), so a few kilobytes play thousands of frames through the
// splash, the front page, the set-up screens, the race, the report card,
// the next track and the end page. After every frame the camera must be on
// the map with angles the renderer accepts, and the frame must fill the
// window and nothing beside it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/fuzz/game_run.h"

static GameRun run;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  run.setUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  run.begin();
  for (size_t at = 0; at + sizeof(GameRecord) <= size; at += sizeof(GameRecord)) {
    GameRecord record;
    memcpy(&record, data + at, sizeof record);
    if (!run.step(record)) break;
  }
  const char* fault = run.fault;
  run.end();
  if (fault) {
    fprintf(stderr, "fuzz_game: %s\n", fault);
    abort();
  }
  return 0;
}
