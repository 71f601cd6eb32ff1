// The game's entry point: prepares the globals that exist before anything
// else, finds and checks the data, then runs the application.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "race/game_state.h"
#include "race/records.h"
#include "race/replay.h"
#include "screens/keys.h"
#include "screens/text.h"
#include "shell/app.h"
#include "shell/startup.h"
#include "terrain/ghost.h"
#include "terrain/resource_check.h"
#include "terrain/voxel.h"

// Backs resourceFileName for the whole run.
static std::string resourcePath;

int main(int argc, char** argv) {
  prepareCharTable();
  readSettings(settingsPath());
  std::string recordsFile = recordsPath();  // before the folder changes, as the settings path
  char startFolder[4096];
  if (!getcwd(startFolder, sizeof startFolder)) startFolder[0] = 0;
  enterProgramFolder(argc > 0 ? argv[0] : nullptr);

  CommandLine line;
  if (!parseCommandLine(argc, argv, &line)) {
    fprintf(stderr, "ravolt: %s\n%s", line.error.c_str(), usageText());
    return 2;
  }
  if (line.help) {
    fputs(usageText(), stdout);
    return 0;
  }
  if (line.version) {
    printf("ravolt %s\n", RAVOLT_VERSION);
    return 0;
  }
  if (line.hasPower) hp = line.power;
  windowScale = line.scale;

  system_info info;
  if (get_system_info(&info) == B_OK) processor = processorFromClock(info.cpu_clock_speed);

  // The data is looked for before any window opens, so a missing or damaged
  // file is reported on the terminal.
  std::vector<std::string> candidates =
      dataFolderCandidates(line.dataDir, executableFolder(), RAVOLT_DATADIR);
  std::string folder = findDataFolder(candidates);
  if (folder.empty()) {
    fprintf(stderr, "ravolt: game2.dat not found; looked in:\n");
    for (const std::string& tried : candidates) fprintf(stderr, "  %s/game2.dat\n", tried.c_str());
    fprintf(stderr, "Use --data DIR to name the folder that holds game2.dat, music and screech.wav.\n");
    return 1;
  }
  dataFolder = folder;
  resourcePath = folder + "/game2.dat";
  resourceFileName = resourcePath.c_str();
  std::string error;
  if (!checkResourceFile(resourceFileName, &error)) {
    fprintf(stderr, "ravolt: %s\n", error.empty() ? (resourcePath + ": damaged").c_str() : error.c_str());
    return 1;
  }

  // Watching a replay keeps no records and records nothing.
  if (!line.replayFile.empty()) {
    std::string path = line.replayFile[0] == '/' ? line.replayFile : std::string(startFolder) + "/" + line.replayFile;
    Replay replay;
    ReplayTrack track;
    if (!readReplayFile(path, &replay, &error) || !replayTrackOf(resourceFileName, replay.track, &track, &error) ||
        !replayMatchesTrack(replay, track, path, &error)) {
      fprintf(stderr, "ravolt: %s\n", error.c_str());
      return 1;
    }
    firstTrackIndex = replay.track - 1;
    startReplayPlayback(replay);
  } else {
    openRecords(resourceFileName, recordsFile, line.track);
    enableGameReplays();
  }
  // No ghost.png, no ghost; a damaged one is said.
  std::string ghostFile = folder + "/ghost.png";
  if (access(ghostFile.c_str(), F_OK) == 0 && !loadGhostSprite(ghostFile, &error))
    fprintf(stderr, "ravolt: no ghost: %s\n", error.c_str());

  // Without a display there is no game: say so (the platform has) and fail.
  if (!open_display()) return 1;

  app = new GameApp();
  app->Run();
  delete app;
  app = nullptr;
  return 0;
}
