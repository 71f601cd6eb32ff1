// Whole-file validation of the resource file: structure, info sizes, and
// every picture decoded to its exact size. The game runs it at every start,
// so pictures are decoded on several threads.
#include "terrain/resource_check.h"
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>
#include "shell/platform/be_storage.h"
#include "terrain/resource_format.h"
#include "terrain/track_info.h"

namespace {

struct Job {
  int64_t offset;
  int32 size;
  PictureCheck* result;
};

// Decodes every job's record, each worker with its own handle on the file.
void decodeAll(const char* path, std::vector<Job>& jobs) {
  // The biggest first, so that the slowest decode does not start last.
  std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.size > b.size; });
  std::atomic<size_t> next{0};
  auto work = [&] {
    BFile file(path, B_READ_ONLY);
    std::vector<uint8_t> block;
    for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
      Job& job = jobs[i];
      block.resize((size_t)job.size);
      if (job.size == 0 || file.Seek(job.offset, SEEK_SET) != job.offset ||
          file.Read(block.data(), block.size()) != (ssize_t)block.size())
        continue;
      job.result->encoding = BTranslationUtils::Encoding(block.data(), block.size());
      BMemoryIO stream(block.data(), block.size());
      std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(&stream, nullptr));
      if (!bitmap) continue;
      job.result->decoded = true;
      job.result->width = bitmap->Width();
      job.result->height = bitmap->Height();
    }
  };
  // Each worker may hold a decoded map (tens of megabytes): a few are enough.
  unsigned threads = std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), 8);
  threads = std::min<unsigned>(threads, (unsigned)jobs.size());
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; t++) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
}

std::string pictureFault(const PictureCheck& c, int32 size, const int32 expected[2]) {
  if (size == 0) return "empty record";
  if (!c.decoded) return std::string("does not decode (") + c.encoding + ", " + std::to_string(size) + " bytes)";
  if (c.width != expected[0] || c.height != expected[1])
    return "decoded " + std::to_string(c.width) + " × " + std::to_string(c.height) + ", expected " +
           std::to_string(expected[0]) + " × " + std::to_string(expected[1]);
  return "";
}

}  // namespace

bool inspectResourceFile(const char* path, ResourceInspection* in, std::string* error) {
  *in = ResourceInspection();
  if (!walkResourceFile(path, &in->layout, error)) return false;
  const ResourceLayout& layout = in->layout;
  in->tracks.assign(layout.tracks.size(), std::vector<PictureCheck>(5));
  std::vector<Job> jobs;
  for (int i = 0; i < 5; i++) jobs.push_back({layout.header[i].offset, layout.header[i].size, &in->header[i]});
  for (size_t t = 0; t < layout.tracks.size(); t++)
    for (int i = 0; i < 5; i++)
      jobs.push_back({layout.tracks[t].pictures[i].offset, layout.tracks[t].pictures[i].size, &in->tracks[t][i]});
  decodeAll(path, jobs);

  // The first fault in file order.
  std::string name(path);
  auto fail = [&](const std::string& where, const std::string& what) {
    if (error) *error = name + ": " + where + ": " + what;
    return false;
  };
  for (int i = 0; i < 5; i++) {
    std::string fault = pictureFault(in->header[i], layout.header[i].size, headerPictureSize[i]);
    if (!fault.empty()) return fail("header", std::string(headerPictureNames[i]) + ": " + fault);
  }
  if (layout.tracks.empty()) {
    if (error) *error = name + ": no track after the header";
    return false;
  }
  for (size_t t = 0; t < layout.tracks.size(); t++) {
    const ResourceTrack& track = layout.tracks[t];
    std::string where = "track " + std::to_string(t + 1);
    if (track.infoSize < TRACK_INFO_MIN_BYTES)
      return fail(where, "info array: " + std::to_string(track.infoSize) + " bytes, expected at least " +
                             std::to_string(TRACK_INFO_MIN_BYTES));
    std::string gates = checkGates(track.info.data(), track.infoSize);
    if (!gates.empty()) return fail(where, "info array: " + gates);
    if (track.record.smoothWeight < 0)
      return fail(where, "track record: smoothWeight " + std::to_string(track.record.smoothWeight) +
                             ", expected 0 or more");
    for (int i = 0; i < 5; i++) {
      std::string fault = pictureFault(in->tracks[t][i], track.pictures[i].size, trackPictureSize[i]);
      if (!fault.empty()) return fail(where, std::string(trackPictureNames[i]) + ": " + fault);
    }
  }
  return true;
}

bool checkResourceFile(const char* path, std::string* error) {
  ResourceInspection inspection;
  return inspectResourceFile(path, &inspection, error);
}
