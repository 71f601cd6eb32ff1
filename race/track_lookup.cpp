/*
 * Lists track files and looks tracks up by content hash. Both file listings share one sorted
 * folder scan, so the order is repeatable. findAddOnTracks fills the shared addOnTracks list,
 * which addOnTrackAt reads, and needs the records' track hashes filled beforehand.
 */
#include "race/track_lookup.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "base/safe_file.h"
#include "race/records.h"
#include "terrain/resource_check.h"

namespace fs = std::filesystem;

namespace {

// The *.dat regular files of a folder, by name; none when it is not there.
std::vector<std::string> datFiles(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  // With the error_code forms a missing folder throws nothing: the loop never starts, and a
  // failure midway keeps the names found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts, while a folder named x.dat
    // does not.
    if (p.extension() == ".dat" && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(p.string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::vector<std::string> trackFilesOf(const std::string& folder) {
  std::vector<std::string> out;
  struct stat st;
  std::string main = folder + "/game2.dat";
  if (stat(main.c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(main);
  for (const std::string& f : datFiles(folder + "/tracks")) out.push_back(f);
  return out;
}

std::vector<std::string> addOnTrackFiles() {
  std::string base = xdgBaseFolder("XDG_DATA_HOME", ".local/share");
  if (base.empty()) return {};
  return datFiles(base + "/ravolt/tracks");
}

bool findTrackByHash(const std::vector<std::string>& files, uint64_t hash, TrackPlace* place,
                     std::vector<std::string>* skipped) {
  for (const std::string& file : files) {
    std::vector<uint64_t> hashes;
    std::string error;
    if (!hashTracks(file.c_str(), &hashes, &error)) {
      if (skipped) skipped->push_back(error);
      continue;
    }
    for (size_t i = 0; i < hashes.size(); i++)
      if (hashes[i] == hash) {
        place->file = file;
        place->number = (int32)i + 1;
        return true;
      }
  }
  return false;
}

std::vector<AddOnTrack> addOnTracks;

void findAddOnTracks() {
  addOnTracks.clear();
  // They are reached by index after the campaign's, which the records hold.
  if (records.trackHashes.empty()) return;
  std::vector<uint64_t> all;
  for (const std::string& file : addOnTrackFiles()) {
    std::string error;
    std::vector<uint64_t> hashes;
    // A file failing either check adds nothing to either list, so entry k of addOnTracks keeps
    // matching hash k of all.
    if (!checkResourceLayout(file.c_str(), &error) || !hashTracks(file.c_str(), &hashes, &error)) {
      fprintf(stderr, "ravolt: add-on track left out: %s\n", error.c_str());
      continue;
    }
    for (size_t i = 0; i < hashes.size(); i++) addOnTracks.push_back({file, (int32)i + 1});
    all.insert(all.end(), hashes.begin(), hashes.end());
  }
  if (!all.empty()) addAddOnTracks(all);
}

const AddOnTrack* addOnTrackAt(int32 index) {
  // With a campaignTotal() of 5, index 5 gives k = 0, the first add-on, and index 4 gives -1, so
  // null. The pointer returned lasts only until findAddOnTracks rebuilds the list.
  int32 k = index - campaignTotal();
  return k >= 0 && k < (int32)addOnTracks.size() && records.campaignTracks >= 0 ? &addOnTracks[(size_t)k] : nullptr;
}
