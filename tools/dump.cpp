// ravolt-tool dump FILE TRACK DIR: prepares a track with the game's own
// readers and writes the store as raw little-endian arrays.
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "base/safe_file.h"
#include "shell/platform/be_storage.h"
#include "terrain/prepare.h"
#include "terrain/resource_format.h"
#include "tools/tool.h"
#include "tools/tool_track.h"

// Loads one track through the game's voxel class and writes its arrays to disk just as they lie in
// memory, which is why the byte order is asserted here. dump() inspects the file first, then walks
// the records in order until the wanted one is current, and only then loads the terrain. While it
// loads, an observer collects the progress values, which become a text file beside the arrays.
static_assert(std::endian::native == std::endian::little, "the dump files are little-endian as in memory");

// The observer receives only a value, so the list it fills is reached through this pointer. Null
// means nobody is collecting.
static std::vector<int32>* progressSeen = nullptr;
static void recordProgress(int32 value) {
  // Only repeats in a row are dropped: 10, 10, 20, 10 is kept as 10, 20, 10.
  if (progressSeen && (progressSeen->empty() || progressSeen->back() != value)) progressSeen->push_back(value);
}

static bool writeFile(const std::string& path, const void* data, size_t size) {
  std::string error;
  if (writeFileAtomically(path, data, size, &error)) return true;
  fprintf(stderr, "%s\n", error.c_str());
  return false;
}

// A track number from 1; false when the text is not one.
bool parseTrackArgument(const char* text, int* track) {
  char* end;
  // strtol reports overflow through errno but does not clear it on success, so an old error would
  // otherwise refuse a good number.
  errno = 0;
  long v = strtol(text, &end, 10);
  // end == text catches an empty argument, and the upper bound keeps the value within an int.
  if (end == text || *end || errno || v < 1 || v > 1000000) return false;
  *track = (int)v;
  return true;
}

static int dump(int argc, char** argv);
RAVOLT_SUBCOMMAND(dump, "dump", "FILE TRACK DIR",
                  "prepare track TRACK (from 1) as the game does and write height.u16, red.u8, green.u8, "
                  "blue.u8, sky.u32 and progress.txt into DIR", dump);

static int dump(int argc, char** argv) {
  int track;
  if (argc != 4 || !parseTrackArgument(argv[2], &track)) return usageError(dump_command);
  const char* file = argv[1];
  ResourceInspection inspection;
  std::string error;
  if (!inspectResourceFile(file, &inspection, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const ResourceLayout& layout = inspection.layout;
  if ((size_t)track > layout.tracks.size()) {
    fprintf(stderr, "%s: track %d: the file holds %zu track%s\n", file, track, layout.tracks.size(),
            layout.tracks.size() == 1 ? "" : "s");
    return 1;
  }
  std::string dir = argv[3];
  std::error_code ec;
  // The error code form does not throw. The folder test below decides, so a folder that already
  // exists is accepted.
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir)) {
    fprintf(stderr, "%s: cannot create the folder: %s\n", dir.c_str(), ec ? ec.message().c_str() : "not a folder");
    return 1;
  }

  resourceFileName = file;
  char* info = nullptr;
  std::unique_ptr<voxel> world(new voxel(&td, &info));
  // The constructor has read the first front, so track 3 needs two rounds. Each leaves td, info
  // and the record sizes describing the next track.
  for (int k = 1; k < track; k++) {
    // Skip the terrain of the tracks before: only the file position matters.
    int64_t skip = (int64_t)world->recordSize[2] + world->recordSize[3] + world->recordSize[4];
    // The seek is relative and relies on the file standing right after the front part just read.
    // The sum is made in 64 bits.
    world->resourceFile->Seek(skip, SEEK_CUR);
    delete[] info;
    info = nullptr;
    world->loadFront(&td, &info);
  }
  // The list starts with the progress already reached, because the observer is not yet in place
  // for it.
  std::vector<int32> seen{world->loadProgress.load()};
  progressSeen = &seen;
  loadProgressObserver = recordProgress;
  world->load(td.lightY, td.lightX, td.lightZ, td.smoothRadius, td.smoothWeight, td.ambient, td.normalSpan);
  // The observer and its pointer are cleared before seen goes out of scope.
  loadProgressObserver = nullptr;
  progressSeen = nullptr;
  delete[] info;

  std::string progress;
  for (int32 v : seen) progress += std::to_string(v) + "\n";
  // The chain stops at the first file that fails, leaving the later ones unwritten.
  bool ok = writeFile(dir + "/height.u16", world->heightMap, sizeof world->heightMap) &&
            writeFile(dir + "/red.u8", world->redPlane, sizeof world->redPlane) &&
            writeFile(dir + "/green.u8", world->greenPlane, sizeof world->greenPlane) &&
            writeFile(dir + "/blue.u8", world->bluePlane, sizeof world->bluePlane) &&
            writeFile(dir + "/sky.u32", world->skyImage, sizeof world->skyImage) &&
            writeFile(dir + "/progress.txt", progress.data(), progress.size());
  return ok ? 0 : 1;
}
