// Any records file read as the game reads it: a file it accepts holds only
// values in range, written out and read back it gives the same lines, and a
// refusal names its line in one short printable message.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "race/records.h"

static bool same(const TrackRecord& a, const TrackRecord& b) {
  return a.track == b.track && a.hash == b.hash && a.bestLap == b.bestLap && a.bestRun == b.bestRun &&
         a.qualified == b.qualified && !strcmp(a.date, b.date);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text((const char*)data, size);
  std::vector<TrackRecord> lines;
  std::string error;
  if (!parseRecords(text, &lines, &error)) {
    if (error.compare(0, 5, "line ") != 0 || error.size() > 200) abort();
    for (char c : error)
      if ((unsigned char)c < 32 || (unsigned char)c >= 127) abort();
    return 0;
  }
  for (const TrackRecord& r : lines) {
    if (r.track < 1 || r.bestLap < -1 || r.bestLap == 0 || r.bestRun < -1 || r.bestRun == 0) abort();
    if (strnlen(r.date, sizeof r.date) >= sizeof r.date) abort();
  }
  std::string written = formatRecords(lines);
  std::vector<TrackRecord> back;
  if (!parseRecords(written, &back, &error) || back.size() != lines.size()) abort();
  for (size_t i = 0; i < lines.size(); i++)
    if (!same(lines[i], back[i])) abort();
  if (formatRecords(back) != written) abort();
  return 0;
}
