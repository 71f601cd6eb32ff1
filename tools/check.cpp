// ravolt-tool check FILE [TRACK]: the whole file's format check, then for
// each track whether it makes sense to drive (tools/track_sense.h).
#include <cstdio>
#include <string>
#include <vector>

#include "terrain/resource_check.h"
#include "terrain/resource_format.h"
#include "terrain/track_info.h"
#include "tools/tool.h"
#include "tools/tool_track.h"
#include "tools/track_sense.h"

namespace {

// Works in two stages: the file as a whole must pass before any track is looked at, and the layout
// read from it then drives a loop over the tracks. Each track's name is decoded from its info
// entries to label its lines, while trackSense gets the file path and track number and returns
// findings and a lap. Errors add up across tracks into the exit status; warnings are only printed.
int check(int argc, char** argv);

const char* checkHelp =
    "First the format check of `info` (status 1 at its first fault). Then for every track\n"
    "(or TRACK alone): the start on the road, the lap box and every gate across the road\n"
    "(road inside, none beside its ends), the gates in driving order (one autopilot lap\n"
    "passes them in turn), a height map with no surface bits (a plain greyscale picture),\n"
    "a qualifying time of 0 or below the autopilot's lap. Each finding is a line\n"
    "  error: FILE: track N (NAME): ITEM: what is wrong\n"
    "  warning: FILE: track N (NAME): ITEM: what looks wrong\n"
    "then one line per track, \"track N: ok\" or its counts, and the autopilot's lap.\n"
    "Status 1 when there is an error, 0 with warnings only.";

RAVOLT_SUBCOMMAND(check_cmd, "check", "FILE [TRACK]",
                  "check the file's format and whether each track makes sense to drive", check);

int check(int argc, char** argv) {
  static bool helpSet = (check_cmd_command.help = checkHelp, true);
  (void)helpSet;
  if (argc != 2 && argc != 3) return usageError(check_cmd_command);
  const char* file = argv[1];
  // 0 stands for every track, as TRACK counts from 1.
  int only = 0;
  if (argc == 3 && !parseTrackArgument(argv[2], &only)) return usageError(check_cmd_command);
  std::string error;
  ResourceLayout layout;
  // The walk runs only once the check has passed, and either one leaves its message in error.
  if (!checkResourceFile(file, &error) || !walkResourceFile(file, &layout, &error)) {
    printf("error: %s\n", error.c_str());
    return 1;
  }
  // Without this, a TRACK past the end would match nothing in the loop and return 0.
  if (only > (int)layout.tracks.size()) {
    printf("error: %s: there is no track %d (the file has %zu)\n", file, only, layout.tracks.size());
    return 1;
  }
  int errors = 0;
  for (int t = 1; t <= (int)layout.tracks.size(); t++) {
    if (only && t != only) continue;
    const ResourceTrack& track = layout.tracks[(size_t)t - 1];
    std::vector<int32> entries((size_t)track.infoSize / 4);
    for (size_t i = 0; i < entries.size(); i++) {
      const uint8_t* b = track.info.data() + 4 * i;
      // Least significant byte first, whatever the host's order: 10 27 00 00 (hex) gives 10000.
      // The casts keep the shift by 24 out of signed arithmetic.
      entries[i] = (int32)((uint32)b[0] | (uint32)b[1] << 8 | (uint32)b[2] << 16 | (uint32)b[3] << 24);
    }
    char name[MAX_NAME_BYTES + 1];
    TrackInfo{entries.data(), track.infoSize}.name(name, sizeof name);
    std::string where = std::string(file) + ": track " + std::to_string(t) + (name[0] ? std::string(" (") + name + ")" : "");
    PilotLap lap;
    std::vector<SenseFinding> found = trackSense(file, t, &lap);
    int e = 0, w = 0;
    for (const SenseFinding& f : found) {
      printf("%s: %s: %s: %s\n", f.error ? "error" : "warning", where.c_str(), f.item.c_str(), f.text.c_str());
      (f.error ? e : w)++;
    }
    errors += e;
    if (e || w)
      printf("track %d: %d error%s, %d warning%s", t, e, e == 1 ? "" : "s", w, w == 1 ? "" : "s");
    else
      printf("track %d: ok", t);
    // Whole seconds and a tenth from an integer: 754 prints as 75.4s.
    if (lap.ended)
      printf(" (autopilot lap %u.%us%s)\n", lap.tenths / 10, lap.tenths % 10, lap.counted ? "" : ", not counted");
    else
      printf("\n");
    // Shows this track's result before the next track's work starts, even into a pipe.
    fflush(stdout);
  }
  return errors ? 1 : 0;
}

}  // namespace
