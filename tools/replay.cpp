// ravolt-tool replay: re-simulates a recorded run on the real game step with
// a virtual clock and says whether its lap times are the ones it claims.
#include <cstdio>
#include <cstring>
#include <string>

#include "race/game_state.h"
#include "race/replay.h"
#include "shell/safe_file.h"
#include "shell/startup.h"
#include "tools/drive.h"
#include "tools/tool.h"
#include "window/game_window.h"

namespace {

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
  ReplayTrack track;
  if (!replayTrackOf(file.c_str(), recorded.track, &track, &error) ||
      !replayMatchesTrack(recorded, track, path, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (recorded.gameVersion != RAVOLT_VERSION)
    fprintf(stderr, "%s: recorded by version %s of the game, this is %s\n", path, printable(recorded.gameVersion).c_str(),
            RAVOLT_VERSION);

  DriveRun run;
  if (!openDriveRun(file.c_str(), recorded.track, &run, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    closeDriveRun(&run);
    return 1;
  }
  uint32 done = simulateReplay(recorded, run.window);
  bool ended = run.window->menuMode;
  printDriveLaps();
  int32 laps_done = lapNo < 0 ? 0 : lapNo > 10 ? 10 : lapNo;
  bool same = done == recorded.steps.size() && ended && !replayDiverged && laps_done == recorded.lapCount;
  for (int32 i = 0; same && i < laps_done; i++) same = laps[i] == recorded.laps[i];
  closeDriveRun(&run);
  printf("verified: %s\n", same ? "yes" : "no");
  if (!same) {
    if (done < recorded.steps.size())
      fprintf(stderr, "%s: the run ended after %u of its %zu steps\n", path, done, recorded.steps.size());
    else if (!ended)
      fprintf(stderr, "%s: the run did not end with its last step\n", path);
    else
      fprintf(stderr, "%s: the lap times are not the ones the file gives\n", path);
  }
  return same ? 0 : 1;
}

RAVOLT_SUBCOMMAND(replay_cmd, "replay", "FILE.rvr [--data DIR]",
                  "re-simulate a recorded run on its track; print its laps and whether they are the file's",
                  replay);

Subcommand* replayCommand() { return &replay_cmd_command; }

}  // namespace
