// ravolt-tool replay: re-simulates a recorded run on the real game step and
// says whether it proves itself (verifyReplay: its steps, its lap times and,
// from format 2, the state it ends in).
#include <cstdio>
#include <cstring>
#include <string>

#include "base/safe_file.h"
#include "race/replay.h"
#include "race/track_lookup.h"
#include "shell/startup.h"
#include "tools/drive.h"
#include "tools/tool.h"

namespace {

// Checks a recorded run by driving it again. replay reads the recording, finds the data folder,
// makes sure the recording fits its track, opens a DriveRun and feeds it the steps through
// simulateReplay. The outcome is then read from the run's window and from the globals lapNo, laps
// and replayDiverged. This declaration breaks a circle: replay needs the descriptor for its usage
// message, and the descriptor needs replay.
Subcommand* replayCommand();

int replay(int argc, char** argv) {
  if (argc < 2) return usageError(*replayCommand());
  const char* path = argv[1];
  std::string dataDir;
  for (int i = 2; i < argc; i++) {
    if (!strcmp(argv[i], "--data") && i + 1 < argc)
      dataDir = argv[++i];
    else
      return usageError(*replayCommand());
  }
  Replay recorded;
  std::string error;
  if (!readReplayFile(path, &recorded, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::string folder = findDataFolder(dataFolderCandidates(dataDir, executableFolder(), RAVOLT_DATADIR));
  if (folder.empty()) {
    fprintf(stderr, "%s: no game2.dat found%s\n", dataDir.empty() ? "replay" : dataDir.c_str(),
            dataDir.empty() ? " (give --data DIR)" : "");
    return 1;
  }
  std::string file = folder + "/game2.dat";
  int32 number = recorded.track;
  ReplayTrack track;
  if (!replayTrackOf(file.c_str(), recorded.track, &track, &error) ||
      !replayMatchesTrack(recorded, track, path, &error)) {
    // The same track elsewhere: another position of game2.dat, a file of its
    // own in the folder's tracks/ or among the add-ons. Its hash makes it the same.
    std::vector<std::string> files = trackFilesOf(folder);
    for (const std::string& f : addOnTrackFiles()) files.push_back(f);
    TrackPlace place;
    if (!findTrackByHash(files, recorded.trackHash, &place)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    fprintf(stderr, "%s: its track is track %d of %s\n", path, (int)place.number, place.file.c_str());
    file = place.file;
    number = place.number;
  }
  if (recorded.gameVersion != RAVOLT_VERSION)
    fprintf(stderr, "%s: recorded by version %s of the game, this is %s\n", path, printable(recorded.gameVersion).c_str(),
            RAVOLT_VERSION);

  DriveRun run;
  if (!openDriveRun(file.c_str(), number, &run, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    closeDriveRun(&run);
    return 1;
  }
  const ReplayVerdict verdict = verifyReplay(recorded, run.window);
  printDriveLaps();
  closeDriveRun(&run);
  printf("verified: %s\n", verdict.verified ? "yes" : "no");
  if (!verdict.verified) fprintf(stderr, "%s: %s\n", path, verdict.why.c_str());
  return verdict.verified ? 0 : 1;
}

RAVOLT_SUBCOMMAND(replay_cmd, "replay", "FILE.rvr [--data DIR]",
                  "re-simulate a recorded run on its track (found by its hash in DIR/game2.dat, DIR/tracks/*.dat\n"
                  "             or the add-on tracks); print its laps and whether they are the file's",
                  replay);

Subcommand* replayCommand() { return &replay_cmd_command; }

}  // namespace
