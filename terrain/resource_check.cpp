// Whole-file validation of the resource file: structure, the values the race
// takes, and every picture. A picture's size comes from its own header and a
// wrong one is refused before any decoder allocates for it; pictures are
// then decoded one at a time on the calling thread, so the check never holds
// more than one decoded picture.
#include "terrain/resource_check.h"
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>
#include "base/safe_file.h"
#include "shell/platform/be_storage.h"
#include "terrain/picture_header.h"
#include "terrain/resource_format.h"
#include "terrain/track_info.h"

namespace {

// Reads, measures and (when it holds the right size) decodes one record.
void checkPicture(BFile& file, const ResourceRecord& record, const int32 expected[2], std::vector<uint8_t>& block,
                  PictureCheck* c) {
  c->checked = true;
  if (record.size == 0) return;
  block.resize((size_t)record.size);
  if (file.Seek(record.offset, SEEK_SET) != record.offset ||
      file.Read(block.data(), block.size()) != (ssize_t)block.size()) {
    c->problem = "read error";
    return;
  }
  PictureHeader h = readPictureHeader(block.data(), block.size());
  c->encoding = h.format;
  c->width = h.width;
  c->height = h.height;
  c->whole = h.whole;
  c->problem = h.problem;
  if (!h.whole || h.width != expected[0] || h.height != expected[1]) return;
  BMemoryIO stream(block.data(), block.size());
  std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(&stream, nullptr));
  c->decoded = bitmap && bitmap->Width() == expected[0] && bitmap->Height() == expected[1];
}

std::string pictureFault(const PictureCheck& c, int32 size, const int32 expected[2]) {
  if (size == 0) return "empty record";
  std::string what = std::string(" (") + c.encoding + ", " + std::to_string(size) + " bytes)";
  if (c.width > 0 && c.height > 0 && (c.width != expected[0] || c.height != expected[1]))
    return "wrong size: " + std::to_string(c.width) + " × " + std::to_string(c.height) + ", expected " +
           std::to_string(expected[0]) + " × " + std::to_string(expected[1]) + what;
  if (!c.whole) return "does not decode" + what + (c.problem.empty() ? "" : ": " + c.problem);
  if (!c.decoded) return "does not decode" + what;
  return "";
}

int32 infoEntry(const ResourceTrack& t, int i) {
  const uint8_t* b = t.info.data() + 4 * i;
  return (int32)((uint32)b[0] | (uint32)b[1] << 8 | (uint32)b[2] << 16 | (uint32)b[3] << 24);
}

// Heights reach 16383 eighths, the eye at most 512000 / 100 × 100 above: a
// start camZ beyond this is out of the map's range.
const int32 MAX_START_Z = 1 << 20;

// The first value of a track the race cannot take, "" when there is none.
std::string valueFault(const ResourceTrack& t) {
  const _trackData& r = t.record;
  auto real = [](const char* name, double v, double low, double high) -> std::string {
    if (!std::isfinite(v)) return std::string("track record: ") + name + " is not a finite number";
    if (v < low || v > high) {
      char text[160];
      snprintf(text, sizeof text, "track record: %s %.17g, expected %g to %g", name, v, low, high);
      return text;
    }
    return "";
  };
  std::string fault;
  if (!(fault = real("worldWidth", r.worldWidth, 100, 100000)).empty()) return fault;
  if (!(fault = real("eyeHeight", r.eyeHeight, 0.01, 100)).empty()) return fault;
  if (!(fault = real("lightY", r.lightY, -1e6, 1e6)).empty()) return fault;
  if (!(fault = real("lightX", r.lightX, -1e6, 1e6)).empty()) return fault;
  if (!(fault = real("lightZ", r.lightZ, -1e6, 1e6)).empty()) return fault;
  if (r.smoothWeight < 0)
    return "track record: smoothWeight " + std::to_string(r.smoothWeight) + ", expected 0 or more";
  if (r.ambient < 0 || r.ambient > 65536)
    return "track record: ambient " + std::to_string(r.ambient) + ", expected 0 to 65536";

  auto entry = [&](int i, const char* name, int64_t low, int64_t high) -> std::string {
    int32 v = infoEntry(t, i);
    if (v < low || v > high)
      return "info entry " + std::to_string(i) + " (" + name + "): " + std::to_string(v) + ", expected " +
             std::to_string(low) + " to " + std::to_string(high);
    return "";
  };
  const int64_t lastPosition = (int64_t)MAP_SIZE * 256 - 1;
  if (!(fault = entry(INFO_START_X, "start camX", 0, lastPosition)).empty()) return fault;
  if (!(fault = entry(INFO_START_Y, "start camY", 0, lastPosition)).empty()) return fault;
  if (!(fault = entry(INFO_START_HEIGHT, "start camZ", 0, MAX_START_Z)).empty()) return fault;
  if (!(fault = entry(INFO_START_HEADING, "start camAngle", 0, 2879)).empty()) return fault;
  if (!(fault = entry(INFO_START_PITCH, "start camPitch", 1090, 1800)).empty()) return fault;
  if (!(fault = entry(INFO_START_ROLL, "camRoll", 721, 2159)).empty()) return fault;
  // The box holds cells with entry 7 < x < entry 6 and entry 8 < y < entry 9.
  if (!(fault = entry(INFO_LAP_X_HIGH, "lap box x upper bound", 1, MAP_SIZE)).empty()) return fault;
  if (!(fault = entry(INFO_LAP_X_LOW, "lap box x lower bound", -1, MAP_SIZE - 2)).empty()) return fault;
  if (!(fault = entry(INFO_LAP_Y_LOW, "lap box y lower bound", -1, MAP_SIZE - 2)).empty()) return fault;
  if (!(fault = entry(INFO_LAP_Y_HIGH, "lap box y upper bound", 1, MAP_SIZE)).empty()) return fault;
  if ((int64_t)infoEntry(t, INFO_LAP_X_LOW) + 1 >= infoEntry(t, INFO_LAP_X_HIGH) || (int64_t)infoEntry(t, INFO_LAP_Y_LOW) + 1 >= infoEntry(t, INFO_LAP_Y_HIGH))
    return "info entries 6 to 9 (lap box): x " + std::to_string(infoEntry(t, INFO_LAP_X_LOW)) + " to " +
           std::to_string(infoEntry(t, INFO_LAP_X_HIGH)) + ", y " + std::to_string(infoEntry(t, INFO_LAP_Y_LOW)) + " to " +
           std::to_string(infoEntry(t, INFO_LAP_Y_HIGH)) + " is inverted or empty";
  // The qualifying time is compared unsigned: any value is one the race takes.
  return "";
}

// Shows how far the check got once it has run half a second.
struct Progress {
  bool enabled;
  std::string name;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now(), last = start;
  bool shown = false;
  bool tty = isatty(2);

  void update(size_t done, size_t total) {
    if (!enabled) return;
    auto now = std::chrono::steady_clock::now();
    if (now - start < std::chrono::milliseconds(500) || now - last < std::chrono::milliseconds(tty ? 100 : 2000))
      return;
    last = now;
    shown = true;
    fprintf(stderr, tty ? "\rravolt: checking %s: track %zu of %zu" : "ravolt: checking %s: track %zu of %zu\n",
            name.c_str(), done, total);
    fflush(stderr);
  }
  ~Progress() {
    if (shown && tty) fprintf(stderr, "\n");
  }
};

}  // namespace

// With pictures false only the structure and the values are checked (no
// picture byte is read); cancel, when given and set, ends the check early
// (false, error untouched).
static bool inspect(const char* path, ResourceInspection* in, std::string* error, bool showProgress,
                    bool pictures = true, const std::atomic<bool>* cancel = nullptr) {
  *in = ResourceInspection();
  std::string name(path);
  // A FIFO, a device or a folder is named as such and never opened.
  std::string kind;
  int fd = openRegularFile(path, nullptr, &kind);
  if (fd < 0) {
    if (error) *error = kind;
    return false;
  }
  close(fd);
  if (!walkResourceFile(path, &in->layout, error)) return false;
  const ResourceLayout& layout = in->layout;
  in->tracks.assign(layout.tracks.size(), std::vector<PictureCheck>(5));
  auto fail = [&](const std::string& where, const std::string& what) {
    if (error) *error = name + ": " + where + ": " + what;
    return false;
  };
  BFile file(path, B_READ_ONLY);
  if (file.InitCheck() != B_OK) {
    if (error) *error = name + ": cannot open";
    return false;
  }
  std::vector<uint8_t> block;
  auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
  // In file order; the first fault ends the check.
  for (int i = 0; i < 5 && pictures; i++) {
    if (cancelled()) return false;
    checkPicture(file, layout.header[i], headerPictureSize[i], block, &in->header[i]);
    std::string fault = pictureFault(in->header[i], layout.header[i].size, headerPictureSize[i]);
    if (!fault.empty()) return fail("header", std::string(headerPictureNames[i]) + ": " + fault);
  }
  if (layout.tracks.empty()) {
    if (error) *error = name + ": no track after the header";
    return false;
  }
  Progress progress{showProgress, name};
  for (size_t t = 0; t < layout.tracks.size(); t++) {
    progress.update(t + 1, layout.tracks.size());
    const ResourceTrack& track = layout.tracks[t];
    std::string where = "track " + std::to_string(t + 1);
    if (track.infoSize < TRACK_INFO_MIN_BYTES)
      return fail(where, "info array: " + std::to_string(track.infoSize) + " bytes, expected at least " +
                             std::to_string(TRACK_INFO_MIN_BYTES));
    std::string fault = checkExtensions(track.info.data(), track.infoSize);
    if (!fault.empty()) return fail(where, "info array: " + fault);
    fault = valueFault(track);
    if (!fault.empty()) return fail(where, fault);
    for (int i = 0; i < 5 && pictures; i++) {
      if (cancelled()) return false;
      checkPicture(file, track.pictures[i], trackPictureSize[i], block, &in->tracks[t][i]);
      fault = pictureFault(in->tracks[t][i], track.pictures[i].size, trackPictureSize[i]);
      if (!fault.empty()) return fail(where, std::string(trackPictureNames[i]) + ": " + fault);
    }
  }
  return true;
}

bool inspectResourceFile(const char* path, ResourceInspection* in, std::string* error) {
  return inspect(path, in, error, false);
}

bool checkResourceFile(const char* path, std::string* error) {
  ResourceInspection inspection;
  return inspect(path, &inspection, error, false);
}

bool checkResourceLayout(const char* path, std::string* error) {
  ResourceInspection inspection;
  return inspect(path, &inspection, error, false, false);
}

bool checkResourcePictures(const char* path, std::string* error, const std::atomic<bool>* cancel) {
  ResourceInspection inspection;
  return inspect(path, &inspection, error, true, true, cancel);
}
