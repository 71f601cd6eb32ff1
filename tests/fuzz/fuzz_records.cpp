// Any records file read as the game reads it: a file it accepts holds only
// values in range, written out and read back it gives the same lines, and a
// refusal names its line in one short printable message. Merged with the
// lines of another such file (the input's second half, as a second game on
// the profile would have it), every track keeps the better of both sides
// and the result is a file that reads back.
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

  std::vector<TrackRecord> first, second;
  if (!parseRecords(text.substr(0, size / 2), &first, &error) || !parseRecords(text.substr(size / 2), &second, &error))
    return 0;
  std::vector<TrackRecord> merged = mergeRecords(first, second);
  std::vector<TrackRecord> reread;
  if (!parseRecords(formatRecords(merged), &reread, &error) || reread.size() != merged.size()) abort();
  auto better = [](int32 a, int32 b) { return b < 0 || (a >= 0 && a <= b); };  // a at least as good as b
  for (const std::vector<TrackRecord>* side : {&first, &second})
    for (const TrackRecord& r : *side) {
      int found = 0;
      for (const TrackRecord& m : merged)
        if (m.track == r.track && m.hash == r.hash) {
          found++;
          if (!better(m.bestLap, r.bestLap) || !better(m.bestRun, r.bestRun) || (r.qualified && !m.qualified)) abort();
        }
      if (found != 1) abort();
    }
  return 0;
}
