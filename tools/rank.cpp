// ravolt-tool rank: judges a competition from submitted replays. Every file
// is verified (verifyReplay) on its track of the data's game2.dat; the runs
// that prove themselves are ranked per track by their best lap, the others
// are named with the reason.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "race/replay.h"
#include "shell/startup.h"
#include "tools/drive.h"
#include "tools/tool.h"

namespace {

// Turns a list of replay files and folders into a ranking for each track. Files pass through three
// lists: candidates that can be read and match their track, verified runs that the re-run
// confirms, and refused messages. Candidates are grouped by track so that a track is opened once
// for its whole group. Verified runs are then sorted and printed, with the refusals after them.
Subcommand* rankCommand();

struct Entry {
  std::string path;
  Replay replay;
  int32 best = -1;  // tenths; -1 no timed lap
};

// A folder gives its .rvr files in name order; anything else is taken as a file.
void addFiles(const std::string& arg, std::vector<std::string>* files) {
  // With the error code, a missing path gives false and no exception. It is then added as a file,
  // and reading it later decides.
  std::error_code code;
  if (!std::filesystem::is_directory(arg, code)) {
    files->push_back(arg);
    return;
  }
  std::vector<std::string> found;
  for (const auto& item : std::filesystem::directory_iterator(arg, code))
    if (item.path().extension() == ".rvr") found.push_back(item.path().string());
  // A directory is listed in no particular order, so sorting makes the output repeatable.
  std::sort(found.begin(), found.end());
  files->insert(files->end(), found.begin(), found.end());
}

// 754 becomes "75.4s"; a negative value, meaning no timed lap, becomes "-".
std::string tenths(int32 t) {
  if (t < 0) return "-";
  return std::to_string(t / 10) + "." + std::to_string(t % 10) + "s";
}

// Returns 0 when at least one run is verified, even if others were refused, and 1 when none is.
int rank(int argc, char** argv) {
  std::vector<std::string> files;
  std::string dataDir;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--data")) {
      if (i + 1 >= argc) return usageError(*rankCommand());
      dataDir = argv[++i];
    } else {
      addFiles(argv[i], &files);
    }
  }
  // Also reached when the folders given hold no .rvr file.
  if (files.empty()) return usageError(*rankCommand());
  std::string folder = findDataFolder(dataFolderCandidates(dataDir, executableFolder(), RAVOLT_DATADIR));
  if (folder.empty()) {
    fprintf(stderr, "%s: no game2.dat found%s\n", dataDir.empty() ? "rank" : dataDir.c_str(),
            dataDir.empty() ? " (give --data DIR)" : "");
    return 1;
  }
  const std::string data = folder + "/game2.dat";

  std::vector<std::string> refused;
  std::vector<Entry> candidates;
  for (const std::string& path : files) {
    Entry e;
    e.path = path;
    std::string error;
    ReplayTrack track;
    // The order counts: the track number comes from the replay just read, and the match needs that
    // track. The first step to fail leaves its reason in error.
    if (!readReplayFile(path, &e.replay, &error) || !replayTrackOf(data.c_str(), e.replay.track, &track, &error) ||
        !replayMatchesTrack(e.replay, track, path, &error)) {
      refused.push_back(error);
      continue;
    }
    candidates.push_back(std::move(e));
  }
  // One prepared track at a time, each verified on it in turn.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Entry& a, const Entry& b) { return a.replay.track < b.replay.track; });
  std::vector<Entry> verified;
  size_t at = 0;
  while (at < candidates.size()) {
    const int32 track = candidates[at].replay.track;
    // The group is [at, end): with tracks 1, 1, 3 the first pass takes entries 0 and 1, and the
    // next starts at 2.
    size_t end = at;
    while (end < candidates.size() && candidates[end].replay.track == track) end++;
    DriveRun run;
    std::string error;
    if (!openDriveRun(data.c_str(), track, &run, &error)) {
      // Without its track no replay of the group can be verified, so the whole group is refused
      // with the same reason.
      for (size_t i = at; i < end; i++) refused.push_back(candidates[i].path + ": " + error);
    } else {
      for (size_t i = at; i < end; i++) {
        Entry& e = candidates[i];
        fprintf(stderr, "rank: track %d: verifying %s\n", (int)track, e.path.c_str());
        const ReplayVerdict verdict = verifyReplay(e.replay, run.window);
        if (!verdict.verified) {
          refused.push_back(e.path + ": not verified: " + verdict.why);
          continue;
        }
        // With no laps min_element would return the end of the range, which must not be read, so
        // best stays -1.
        if (e.replay.lapCount > 0)
          e.best = (int32)*std::min_element(e.replay.laps, e.replay.laps + e.replay.lapCount);
        verified.push_back(std::move(e));
      }
    }
    closeDriveRun(&run);
    at = end;
  }

  // Per track by best lap; a run with no timed lap comes last. Equal laps share a rank.
  std::stable_sort(verified.begin(), verified.end(), [](const Entry& a, const Entry& b) {
    if (a.replay.track != b.replay.track) return a.replay.track < b.replay.track;
    // As unsigned, -1 becomes 4294967295, more than any real lap time. The sort is stable, so
    // equal laps keep the order in which the files were given.
    uint32 x = (uint32)a.best, y = (uint32)b.best;  // -1 sorts last
    return x < y;
  });
  for (size_t i = 0; i < verified.size(); i++) {
    const Entry& e = verified[i];
    if (i == 0 || verified[i - 1].replay.track != e.replay.track) {
      if (i) printf("\n");
      printf("track %d (%s)\n", (int)e.replay.track, e.replay.trackName.c_str());
      printf("%-4s  %-8s  %-4s  %s  %s\n", "rank", "best lap", "laps", "file", "version");
    }
    // Walks back to the first run with the same lap, then to the track's first row; the distance
    // gives the rank. Laps of 300, 300 and 310 tenths rank 1, 1 and 3.
    size_t first = i;
    while (first > 0 && verified[first - 1].replay.track == e.replay.track && verified[first - 1].best == e.best)
      first--;
    size_t top = first;
    while (top > 0 && verified[top - 1].replay.track == e.replay.track) top--;
    printf("%-4zu  %-8s  %-4d  %s  %s\n", first - top + 1, tenths(e.best).c_str(), (int)e.replay.lapCount,
           e.path.c_str(), e.replay.gameVersion.c_str());
  }
  if (!refused.empty() && !verified.empty()) printf("\n");
  for (const std::string& line : refused) printf("refused: %s\n", line.c_str());
  return verified.empty() ? 1 : 0;
}

RAVOLT_SUBCOMMAND(rank_cmd, "rank", "FILE|DIR... [--data DIR]",
                  "verify replays (a folder: every .rvr in it) and rank them per track by best lap", rank);

// Defined after the registration because it names the command object made there; rank, which
// stands above it, reaches the object through this function.
Subcommand* rankCommand() { return &rank_cmd_command; }

}  // namespace
