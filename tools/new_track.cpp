// ravolt-tool new-track LINE OUT.dat: a resource file holding one track of
// its own, built from a centre line (tools/new_track.h).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/safe_file.h"
#include "race/game_state.h"
#include "terrain/resource_check.h"
#include "terrain/resource_format.h"
#include "terrain/track_info.h"
#include "terrain/voxel.h"
#include "tools/drive.h"
#include "tools/generate/content.h"
#include "tools/new_track.h"
#include "tools/tool.h"
#include "tools/track_sense.h"

namespace fs = std::filesystem;

namespace {

int newTrack(int argc, char** argv);

const char* newTrackHelp =
    "LINE is a text file of points 'X Y [WIDTH]', one a line, in map cells: X along camX >> 8\n"
    "(the pictures' rows), Y along camY >> 8 (their columns), 60 to 1939; WIDTH the road's\n"
    "width in cells (8 to 30, default 14); '#' starts a comment. The points make a closed\n"
    "loop in driving order; the start and the lap box lie at the first point, facing the\n"
    "second. A smooth road is laid through them with kerbs, verge, barriers, trees and a\n"
    "stand, gates about every 100 m (at least 6) from barrier to barrier, and the medals\n"
    "(MEDL) and qualifying time from an autopilot lap. A line that crosses itself or comes\n"
    "too near itself, a point off the map or a corner too tight for its width is refused,\n"
    "naming the line of LINE.\n"
    "  --name TEXT      the track's name (at most 64 bytes; default LINE's file name)\n"
    "  --height PICTURE an 8- or 16-bit greyscale PNG of any size as the land (scaled to\n"
    "                   the map, rows along X; black 0 m, white 200 m; no water), the road\n"
    "                   levelled into it\n"
    "  --style S        green (default), canyon, snow or coast: land, colours and sky\n"
    "  --seed N         the land's and trees' random seed (default 1)\n"
    "OUT holds the header pictures and the one track: play it with\n"
    "ravolt --data DIR (OUT as DIR/game2.dat, beside music, screech.wav, thump.wav).";

RAVOLT_SUBCOMMAND(new_track, "new-track", "LINE OUT.dat [--name TEXT] [--height PICTURE] [--style S] [--seed N]",
                  "build a resource file of one track from a centre line", newTrack);

// Appends v low byte first on any host; the unsigned cast keeps the shifts well defined for
// negative values. -2 becomes FE FF FF FF.
void put32(std::vector<uint8_t>& out, int32_t v) {
  for (int k = 0; k < 4; k++) out.push_back((uint8_t)((uint32_t)v >> (8 * k)));
}

std::vector<uint8_t> infoBytes(const std::vector<int32_t>& info) {
  std::vector<uint8_t> b;
  for (int32_t v : info) put32(b, v);
  return b;
}

// Works in stages that depend on each other: read the options and LINE, build the track with a
// provisional time, drive it, derive the times, rebuild the info array, then encode and write. Bad
// option values return 2 and later failures return 1. The output file is not touched before the
// lap has been accepted.
int newTrack(int argc, char** argv) {
  // A static initialiser runs once, on the first call, and stands before the first usageError so
  // that the command already has its long help.
  static bool helpSet = (new_track_command.help = newTrackHelp, true);
  (void)helpSet;
  if (argc < 3) return usageError(new_track_command);
  const std::string linePath = argv[1], outPath = argv[2];
  NewTrackOptions options;
  options.name = fs::path(linePath).stem().string();
  // Options come in pairs, so i moves twice per round and a last option without a value is a usage
  // error. A repeated option overwrites the earlier value.
  for (int i = 3; i < argc; i++) {
    std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!value) return usageError(new_track_command);
    i++;
    if (a == "--name") {
      options.name = value;
    } else if (a == "--height") {
      options.heightPath = value;
    } else if (a == "--style") {
      options.style = value;
    } else if (a == "--seed") {
      char* end = nullptr;
      unsigned long v = strtoul(value, &end, 10);
      // The end pointer catches trailing characters as in 12x. An empty value needs its own test,
      // because strtoul consumes nothing and end already points at the terminator.
      if (*end || !*value || v > 0xFFFFFFFFul) {
        fprintf(stderr, "new-track: --seed: '%s' is not a whole number from 0 to 4294967295\n", value);
        return 2;
      }
      options.seed = (uint32_t)v;
    } else {
      return usageError(new_track_command);
    }
  }
  // Also covers the default taken from LINE's file name. The limit counts bytes, so accented
  // letters in UTF-8 use up more than one each.
  if (options.name.empty() || options.name.size() > (size_t)MAX_NAME_BYTES) {
    fprintf(stderr, "new-track: --name: %zu bytes; give 1 to %d\n", options.name.size(), MAX_NAME_BYTES);
    return 2;
  }
  std::string error;
  std::vector<uint8_t> text;
  if (!readRegularFile(linePath, 1 << 20, &text, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  CentreLine line;
  if (!parseCentreLine(std::string(text.begin(), text.end()), linePath, &line, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  fprintf(stderr, "new-track: laying %s (%zu points, %s)\n", options.name.c_str(), line.points.size(),
          options.style.c_str());
  TrackContent track;
  // Kept from the build so that a faulty gate can be traced back to a line of LINE.
  TrackShape shape;
  // A placeholder qualifying time until the autopilot has driven the track.
  if (!buildNewTrack(line, options, linePath, 9999, &track, &error, &shape)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The autopilot drives the track in memory, on its height map: its lap
  // sets the times, and only then is anything encoded.
  fprintf(stderr, "new-track: an autopilot lap\n");
  PilotLap lap;
  std::vector<SenseFinding> found;
  {
    DriveRun run;
    resetGameState();
    run.world = new voxel();
    // The low 16 bits hold both height and surface: height 1000 on grass is 1000 + 16384 = 17384.
    for (int32 c = 0; c < MAP_CELLS; c++) run.world->heightMap[c] = (uint16)track.heightMap.pixels[(size_t)c];
    // The run gets its own copy of the entries in host byte order, apart from track.info, which is
    // changed after the lap.
    run.info = new char[track.info.size() * 4];
    memcpy(run.info, track.info.data(), track.info.size() * 4);
    run.world->infoBytes = (int32)(track.info.size() * 4);
    run.world->trackIndex = 0;
    // The record reaches the drive through the global td and not through run, so it is set before
    // startDriveRun.
    td = track.record;
    startDriveRun(&run);
    found = runSense(&run, &lap);
    closeDriveRun(&run);
  }
  int errors = 0;
  const TrackInfo built{track.info.data(), (int32)(track.info.size() * 4)};
  for (const SenseFinding& f : found) {
    // The qualifying time is still the placeholder here, so a finding about it says nothing of the
    // finished track.
    if (!f.error || f.item == "qualifying") continue;
    // Named by the line of LINE nearest to the item.
    int lineNumber = line.lineNumbers[0];
    int gate = 0;
    // Gates are numbered from 1 in the findings and from 0 in gateBox. An item that is not a known
    // gate keeps the line of the first point.
    if (sscanf(f.item.c_str(), "gate %d", &gate) == 1 && gate >= 1 && gate <= built.gateCount()) {
      // The box holds x high, x low, y low, y high, so each pair averages to the centre: 1010,
      // 990, 480, 520 gives cell (1000, 500).
      const int32* b = built.gateBox(gate - 1);
      lineNumber = lineNearCell(line, shape, (b[0] + b[1]) / 2.0, (b[2] + b[3]) / 2.0);
    }
    fprintf(stderr, "%s: line %d: %s: %s\n", linePath.c_str(), lineNumber, f.item.c_str(), f.text.c_str());
    errors++;
  }
  // A lap can go uncounted without any error finding, so that case prints its own reason.
  if (errors || !lap.counted) {
    if (!errors) fprintf(stderr, "%s: the autopilot's lap was not counted\n", linePath.c_str());
    fprintf(stderr, "new-track: %s not written\n", outPath.c_str());
    return 1;
  }
  uint32_t qualifying, medals[3];
  // The qualifying time is rounded up to a whole tenth: a lap of 1001 gives (108108 + 99) / 100 =
  // 1082.
  newTrackTimes(lap.tenths, &qualifying, medals);
  // The info entry and the art for the front pages each hold this time and must agree.
  track.info[INFO_QUALIFYING] = (int32_t)qualifying;
  track.art.qualifyingTenths = (int32_t)qualifying;
  // The block in the order pack writes it: gates, medals, name.
  {
    int32 n = 0;
    const TrackInfo built{track.info.data(), (int32)(track.info.size() * 4)};
    const int32* g = built.section(SECTION_GATE, &n);
    // g points into track.info, so the gates are copied out before that vector is replaced below.
    std::vector<int32_t> gates(g, g + n);
    // Only the base entries are carried over, among them the new qualifying time. The sections are
    // added afresh, so none from the build is left in twice.
    std::vector<int32_t> info(track.info.begin(), track.info.begin() + INFO_BASE_ENTRIES);
    addInfoSection(&info, SECTION_GATE, gates);
    addInfoSection(&info, SECTION_MEDALS, {(int32_t)medals[0], (int32_t)medals[1], (int32_t)medals[2]});
    addInfoSection(&info, SECTION_NAME, nameEntries(options.name));
    track.info = info;
  }
  fprintf(stderr, "new-track: encoding the pictures\n");
  ResourceContent content;
  content.header[0] = encodePng(makeSplash());
  content.header[1] = encodePng(makeSetup());
  content.header[2] = encodePng(makeSetupHelp());
  content.header[3] = encodePng(makeFontStrip());
  content.header[4] = encodePng(makeCar());
  ResourceTrackContent entry;
  entry.record = track.record;
  entry.info = infoBytes(track.info);
  // The front pages are drawn only now because track.art held the placeholder time until the lap
  // was done.
  entry.pictures[0] = encodePng(makeFront(track.art));
  entry.pictures[1] = encodePng(makeFrontHelp(track.art));
  entry.pictures[2] = encodePng(track.colourMap);
  entry.pictures[3] = encodePng(track.heightMap);
  entry.pictures[4] = encodePng(track.sky);
  content.tracks.push_back(std::move(entry));
  // The whole file is assembled in memory first, so writing starts only once each picture is
  // encoded.
  std::vector<uint8_t> bytes = serializeResource(content);
  try {
    writeToolFile(outPath, bytes.data(), bytes.size());
  } catch (const std::exception& e) {
    fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  // Checks the file as it stands on disk, by its path, not the bytes in memory.
  if (!checkResourceLayout(outPath.c_str(), &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // A new view is needed because assigning track.info changed its size and may have moved its
  // storage.
  const TrackInfo written{track.info.data(), (int32)(track.info.size() * 4)};
  // Times are whole tenths, split for printing: 754 appears as 75.4s.
  printf("wrote %s: %s, %d gates, autopilot lap %u.%us, qualifying %u.%us, medals %u %u %u\n", outPath.c_str(),
         options.name.c_str(), written.gateCount(), lap.tenths / 10,
         lap.tenths % 10, qualifying / 10, qualifying % 10, medals[0], medals[1], medals[2]);
  return 0;
}

}  // namespace
