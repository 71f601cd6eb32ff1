// The game's entry point: prepares the globals that exist before anything
// else, finds and checks the data, then runs the application.
#include <errno.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/file_writer.h"
#include "base/safe_file.h"
#include "race/game_state.h"
#include "race/records.h"
#include "race/replay.h"
#include "race/track_lookup.h"
#include "screens/keys.h"
#include "screens/text.h"
#include "shell/app.h"
#include "shell/options.h"
#include "shell/platform/be_storage.h"
#include "shell/startup.h"
#include "terrain/ghost.h"
#include "terrain/resource_check.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

// Backs resourceFileName for the whole run.
static std::string resourcePath;

// Set when the pictures' check, run while the splash shows, found the file damaged.
static std::atomic<bool> resourceDamaged{false};

static void reportDamage(const std::string& error) {
  fprintf(stderr, "ravolt: %s\n", error.empty() ? (resourcePath + ": damaged").c_str() : error.c_str());
}

// The slow half of the start-up check (decoding every picture), run on the
// first loading thread before the first track is prepared.
static bool checkPictures(const std::atomic<bool>* quitting) {
  std::string error;
  if (checkResourcePictures(resourceFileName, &error, quitting)) return true;
  if (quitting->load()) return false;
  resourceDamaged.store(true);
  reportDamage(error);
  return false;
}

// A lost display ends the game by quick_exit, its threads still running:
// the run in progress is kept as Escape keeps it, and the files the frame
// loop posted are written, for a few seconds at most.
static void writePostedFiles() {
  keepRunNow.store(true);
  for (int waited = 0; waited < 1000 && !runKept.load(); waited += 5) snooze(5000);
  if (!drainFileWriterFor(3000)) fprintf(stderr, "ravolt: records or replays still being written were left unfinished\n");
}

// The temporaries a killed write of ours left in our own folders.
static void removeDeadTemporaries(const std::string& settingsFile, const std::string& recordsFile) {
  auto folderOf = [](const std::string& path) { return path.substr(0, path.rfind('/')); };
  std::string data = folderOf(recordsFile);
  for (const std::string& folder : {folderOf(settingsFile), data, data + "/replays"})
    remove_dead_temporaries(folder.c_str(), ourTemporary);
  remove_dead_screenshots();
}

int main(int argc, char** argv) {
  // First of all: a signal from here on ends the game as Ctrl+Q does.
  catch_quit_signals();
  prepareCharTable();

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

  // Every path the player gave (--data, a relative HOME, the working folder
  // itself) means the folder the game was started in: resolve them all
  // before the program's folder becomes the working folder.
  std::string settingsFile = pinSettingsPath();
  readSettings(settingsFile);
  // A first start leaves the player an options file to edit.
  std::string optionsFile = optionsPath();
  if (access(optionsFile.c_str(), F_OK) != 0 && (errno == ENOENT || errno == ENOTDIR))
    writeOptions(optionsFile, options);
  else
    readOptions(optionsFile, &options);
  std::string recordsFile = recordsPath();
  removeDeadTemporaries(settingsFile, recordsFile);
  std::string replayPath = line.replayFile.empty() ? std::string() : absolutePath(line.replayFile);
  std::string trackFile = line.trackFile.empty() ? std::string() : absolutePath(line.trackFile);
  std::string ghostPath = line.ghostFile.empty() ? std::string() : absolutePath(line.ghostFile);
  const std::string exeFolder = executableFolder();
  std::vector<std::string> candidates = dataFolderCandidates(line.dataDir, exeFolder, RAVOLT_DATADIR);
  for (std::string& folder : candidates) folder = absolutePath(folder);
  enterProgramFolder(argc > 0 ? argv[0] : nullptr);

  if (line.hasPower) hp = line.power;
  set_window_scale(line.hasScale ? line.scale : options.windowScale);
  set_window_icon(windowIconFile(exeFolder, RAVOLT_ICONDIR, "128x128", RAVOLT_APP_ID).c_str());

  system_info info;
  if (get_system_info(&info) == B_OK) processor = processorFromClock(info.cpu_clock_speed);

  std::string folder = findDataFolder(candidates);
  if (folder.empty()) {
    std::string problem = dataFileProblem(candidates);
    if (!problem.empty()) {
      fprintf(stderr, "ravolt: %s\n", problem.c_str());
      return 1;
    }
    fprintf(stderr, "ravolt: game2.dat not found; looked in:\n");
    for (const std::string& tried : candidates) fprintf(stderr, "  %s/game2.dat\n", tried.c_str());
    fprintf(stderr, "Use --data DIR to name the folder that holds game2.dat, music, screech.wav and thump.wav.\n");
    return 1;
  }

  // Without a display there is no game: say so (the platform has) and fail,
  // before the data is read at all.
  if (!open_display()) return 1;

  // The file's structure and values are checked before any window opens,
  // its pictures while the splash shows and before the first track is
  // prepared: a damaged file is reported on the terminal before a race can
  // start, and the game ends with status 1.
  dataFolder = folder;
  // A file of its own takes game2.dat's place; the sounds stay the folder's.
  resourcePath = trackFile.empty() ? folder + "/game2.dat" : trackFile;
  resourceFileName = resourcePath.c_str();
  std::string error;
  if (!checkResourceLayout(resourceFileName, &error)) {
    reportDamage(error);
    return 1;
  }
  firstTrackCheck = checkPictures;

  // Watching a replay keeps no records and records nothing.
  if (!replayPath.empty()) {
    const std::string& path = replayPath;
    Replay replay;
    ReplayTrack track;
    if (!readReplayFile(path, &replay, &error)) {
      fprintf(stderr, "ravolt: %s\n", error.c_str());
      return 1;
    }
    if (!replayTrackOf(resourceFileName, replay.track, &track, &error) ||
        !replayMatchesTrack(replay, track, path, &error)) {
      // The same track elsewhere, by its hash: at another position of the
      // file or among the add-on tracks. Watching reads only that file.
      std::vector<std::string> files = {resourcePath};
      for (const std::string& f : addOnTrackFiles()) files.push_back(f);
      TrackPlace place;
      std::string fault;
      if (!findTrackByHash(files, replay.trackHash, &place)) {
        fprintf(stderr, "ravolt: %s\n", error.c_str());
        return 1;
      }
      if (!checkResourceLayout(place.file.c_str(), &fault)) {
        reportDamage(fault);
        return 1;
      }
      resourcePath = place.file;
      resourceFileName = resourcePath.c_str();
      replay.track = place.number;
    }
    firstTrackIndex = replay.track - 1;
    keepSettings = false;  // the replay's set-up and view are not the player's
    startReplayPlayback(replay);
  } else {
    // A ghost from any file: its track is found in game2.dat by its hash.
    int32 startTrack = line.track;
    if (!ghostPath.empty()) {
      Replay ghost;
      std::vector<uint64_t> hashes;
      int32 index = -1;
      if (!readReplayFile(ghostPath, &ghost, &error) || !hashTracks(resourceFileName, &hashes, &error) ||
          !ghostTrackOf(ghost, hashes, ghostPath, resourceFileName, &index, &error) ||
          !setGhostFile(ghost, index, ghostPath, &error)) {
        fprintf(stderr, "ravolt: %s\n", error.c_str());
        return 1;
      }
      if (startTrack == 0) startTrack = index + 1;
    }
    openRecords(resourceFileName, recordsFile, startTrack);
    // Add-on tracks follow the campaign's on the front page.
    if (trackFile.empty()) findAddOnTracks();
    enableGameReplays(!trackFile.empty());
  }
  // No ghost.png, no ghost; a damaged one is said.
  std::string ghostFile = folder + "/ghost.png";
  if (access(ghostFile.c_str(), F_OK) == 0 && !loadGhostSprite(ghostFile, &error))
    fprintf(stderr, "ravolt: no ghost: %s\n", error.c_str());

  // The frame loop hands the player's files to this thread (without it,
  // it writes them itself).
  startFileWriter();
  std::at_quick_exit(writePostedFiles);
  // A signal during start-up: nothing has been played, nothing is lost.
  if (quit_signal()) {
    stopFileWriter();
    return 0;
  }
  app = new GameApp();
  app->Run();
  delete app;
  app = nullptr;
  // The frame loop has ended (a run it was in kept): whatever it posted is
  // written before the end, for a few seconds at most.
  if (!drainFileWriterFor(5000)) {
    fprintf(stderr, "ravolt: records or replays still being written after 5 s were left unfinished\n");
    _exit(1);
  }
  stopFileWriter();
  return resourceDamaged.load() ? 1 : 0;
}
