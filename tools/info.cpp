// ravolt-tool info FILE: validates the whole file and describes every part.
#include <cstdio>
#include <string>
#include <vector>
#include "race/records.h"
#include "terrain/resource_format.h"
#include "terrain/track_info.h"
#include "tools/tool.h"

// Prints a report of a resource file once inspectResourceFile has accepted it; a refused file
// gives only the error on stderr and status 1. info() walks the layout, which has the records and
// byte sizes, in step with the inspection's picture checks, which have encoding and dimensions,
// using the same track and picture index for both. Gates are decoded from the info array by
// printGates through entryOf.
static void printPicture(const char* name, const PictureCheck& c, int32 size) {
  printf("  %s: %s %d × %d, %d bytes\n", name, c.encoding, c.width, c.height, size);
}

// Assembles the entry from four bytes, lowest first, whatever the machine's byte order: 2c 01 00
// 00 gives 300. The index isn't checked, so the caller must know that the array reaches that far.
static int32 entryOf(const ResourceTrack& track, int32 index) {
  const uint8_t* b = track.info.data() + 4 * index;
  return (int32)((uint32)b[0] | (uint32)b[1] << 8 | (uint32)b[2] << 16 | (uint32)b[3] << 24);
}

// The extension block: the gates a lap must take, in order, as x high, x low,
// y low, y high (the lap box's order), the medals and the name; nothing for
// an array without the block's tag.
static void printExtensions(const ResourceTrack& track) {
  std::vector<int32> entries((size_t)track.infoSize / 4);
  for (size_t i = 0; i < entries.size(); i++) entries[i] = entryOf(track, (int32)i);
  const TrackInfo info{entries.data(), track.infoSize};
  int32 n;
  if (info.section(SECTION_NAME, &n)) {
    char name[MAX_NAME_BYTES + 1];
    info.name(name, sizeof name);
    printf("  name: %s\n", name);
  }
  uint32 medals[3];
  if (info.medals(medals)) printf("  medals: %u %u %u\n", medals[0], medals[1], medals[2]);
  int32 gates = info.gateCount();
  if (!info.section(SECTION_GATE, &n)) return;
  printf("  gates: %d\n", gates);
  for (int32 g = 0; g < gates; g++) {
    const int32* b = info.gateBox(g);
    printf("  gate %d: x %d..%d, y %d..%d (%d %d %d %d)\n", g + 1, b[1], b[0], b[2], b[3], b[0], b[1], b[2], b[3]);
  }
}

static int info(int argc, char** argv);
RAVOLT_SUBCOMMAND(info, "info", "FILE",
                  "check the whole resource file; print its header pictures and every track's record, "
                  "info entries and pictures",
                  info);

static int info(int argc, char** argv) {
  if (argc != 2) return usageError(info_command);
  ResourceInspection in;
  std::string error;
  if (!inspectResourceFile(argv[1], &in, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  printf("file: %s\nbytes: %lld\ntracks: %zu\nheader:\n", argv[1], (long long)in.layout.fileSize,
         in.layout.tracks.size());
  for (int i = 0; i < 5; i++) printPicture(headerPictureNames[i], in.header[i], in.layout.header[i].size);
  // The content hash the records name a track by: the same bytes give the
  // same hash in any file, at any position.
  std::vector<uint64_t> hashes;
  if (!hashTracks(argv[1], &hashes, &error)) hashes.clear();
  for (size_t t = 0; t < in.layout.tracks.size(); t++) {
    const ResourceTrack& track = in.layout.tracks[t];
    const _trackData& r = track.record;
    printf("track %zu:\n", t + 1);
    if (t < hashes.size()) printf("  hash: %016llx\n", (unsigned long long)hashes[t]);
    printf("  worldWidth: %.17g\n  eyeHeight: %.17g\n  lightY: %.17g\n  lightX: %.17g\n  lightZ: %.17g\n",
           r.worldWidth, r.eyeHeight, r.lightY, r.lightX, r.lightZ);
    printf("  smoothRadius: %d\n  smoothWeight: %d\n  ambient: %d\n  normalSpan: %d\n", r.smoothRadius,
           r.smoothWeight, r.ambient, r.normalSpan);
    printf("  N: %d\n  info:", track.infoSize);
    for (int i = 0; i < 11; i++) {
      const uint8_t* b = track.info.data() + 4 * i;
      printf(" %d", (int32)((uint32)b[0] | (uint32)b[1] << 8 | (uint32)b[2] << 16 | (uint32)b[3] << 24));
    }
    printf("\n");
    // The same entries by name (the line above stays as it was).
    static const char* const names[INFO_BASE_ENTRIES] = {
        "start camX", "start camY", "start camZ", "start camAngle", "start camPitch", "start camRoll",
        "lap box x high", "lap box x low", "lap box y low", "lap box y high", "qualifying tenths"};
    for (int i = 0; i < INFO_BASE_ENTRIES; i++) printf("  info %d, %s: %d\n", i, names[i], entryOf(track, i));
    if (track.infoSize / 4 > INFO_BASE_ENTRIES) {
      bool tagged = (uint32)entryOf(track, INFO_EXTENSION_TAG) == INFO_TAG;
      printf("  info 11: %s\n", tagged ? "extension block (RVX1)" : "no extension block: entries after 10 ignored");
    }
    printExtensions(track);
    for (int i = 0; i < 5; i++) printPicture(trackPictureNames[i], in.tracks[t][i], track.pictures[i].size);
  }
  return 0;
}
