// Any options file read as the game reads it: every value lands in its
// range whatever the text, each problem is one short printable line, and the
// rewritten file keeps every line it does not own, reads back to the same
// values and is rewritten to itself.
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/options.h"

static bool inRange(const Options& o) {
  return o.musicVolume >= 0 && o.musicVolume <= 100 && o.effectsVolume >= 0 && o.effectsVolume <= 100 &&
         o.engineVolume >= 0 && o.engineVolume <= 100 && o.windowScale >= 0 && o.windowScale <= 8;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text((const char*)data, size);
  Options o;
  std::vector<std::string> problems;
  parseOptions(text, &o, &problems);
  if (!inRange(o)) abort();
  for (const std::string& p : problems) {
    if (p.size() > 200) abort();
    for (char c : p)
      if ((unsigned char)c < 32) abort();
  }
  std::string written = formatOptions(text, o);
  Options back;
  std::vector<std::string> again;
  parseOptions(written, &back, &again);
  if (!(back == o)) abort();
  if (formatOptions(written, back) != written) abort();
  return 0;
}
