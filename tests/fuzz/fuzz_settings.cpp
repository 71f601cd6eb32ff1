// Any settings file, of any length, read as the game reads it at start-up:
// used as it is, or set aside whole with the defaults in effect; afterwards
// every binding may only reach the 16 key-state bytes, every name must be a
// real one, and writing then reading the bindings gives them back unchanged.
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>

#include "screens/keys.h"
#include "tests/fuzz/common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzScratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzzScratch() + "/ravolt.conf";
  static const std::string again = fuzzScratch() + "/written/ravolt.conf";
  memcpy(keys, defaultKeys, sizeof keys);
  if (!writeWholeFile(path, data, size)) abort();
  if (readSettings(path)) {
    if (size != sizeof keys || memcmp(keys, data, size) != 0) abort();
  } else {
    // Damaged: the defaults, and the file moved aside, never left to be used half.
    if (memcmp(keys, defaultKeys, sizeof keys) != 0 || access(path.c_str(), F_OK) == 0) abort();
    if (unlink((path + ".bad").c_str()) != 0) abort();
  }

  // Exactly 16 bytes on the heap: a read past them is caught at once.
  uint8_t* states = new uint8_t[16];
  for (int32 pattern = 0; pattern < 3; pattern++) {
    memset(states, pattern == 0 ? 0 : pattern == 1 ? 0xFF : 0x55, 16);
    for (int32 a = 0; a < ACTION_COUNT; a++) {
      bool down = actionDown(states, a);
      if (pattern == 0 && down) abort();  // nothing held, nothing down
      if (keys[2 * a] > 15) abort();      // an index the key state does not have
      const char* name = keystate2char(keys[2 * a], keys[2 * a + 1]);
      if (!name || strnlen(name, 10) >= 10) abort();
    }
  }
  delete[] states;

  uint8_t before[42];
  memcpy(before, keys, sizeof keys);
  if (!writeSettings(again)) abort();
  memcpy(keys, defaultKeys, sizeof keys);
  if (!readSettings(again) || memcmp(before, keys, sizeof keys) != 0) abort();
  return 0;
}
