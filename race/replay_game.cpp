// Replays in the game: every run from START to the report card recorded and
// kept as the track's last (and, holding its best lap, best) replay; the best
// one's fastest lap driven again as the ghost; and a replay played back in the
// window. All of it runs on the frame-loop thread, around the game step, but
// the files: a finished run is handed whole to the file writer, whose thread
// codes and writes it (shell/file_writer.h).
//
// The ghost of a run that just set the best lap is made from the run itself:
// each recorded step keeps the lap number and the car's pose in a buffer
// reserved when the run starts. Only a best replay found on disk (at launch,
// or on another track's front page) is simulated again to make it.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "race/game_state.h"
#include "race/race.h"
#include "race/race_internal.h"
#include "race/records.h"
#include "race/replay.h"
#include "race/race_clock.h"
#include "screens/keys.h"
#include "screens/screens_internal.h"
#include "shell/file_writer.h"
#include "shell/game_sound.h"
#include "shell/platform/be_interface.h"
#include "terrain/ghost.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

// The ghost build's slice; tests make it small.
uint32 ghostSliceSteps = GHOST_SLICE_STEPS;

namespace {

// After one step of a run: the lap number and the car's pose.
struct PathStep {
  int32 lapAfter;
  int32 x, y, z, angle;
};

struct GameReplays {
  bool recording = false;
  ReplayRecorder recorder;
  bool inRun = false;
  int32 bestBefore = -1;  // the track's best lap when the run started, tenths
  std::vector<PathStep> livePath;  // one per recorded step of this run
  std::string folder;     // .../ravolt/replays

  bool playing = false;
  Replay playback;
  enum { WAIT, PLAY, REPORT, DONE } phase = WAIT;
  size_t next = 0;

  std::vector<GhostSample> ghost;
  double ghostLap = 0;       // seconds
  int32 ghostTrack = -2;     // track index the path was made for
  bool ghostOn = true;       // the G key's toggle
  bool gWasDown = false;
};
GameReplays game;

// Once a session; set on the file writer's thread.
std::atomic<bool> warned{false};

void warn(const std::string& error) {
  if (warned.exchange(true)) return;
  fprintf(stderr, "ravolt: replay not kept: %s\n", error.c_str());
}

std::string replayPath(int32 index, const char* which) {
  return game.folder + "/track" + std::to_string(index + 1) + "-" + which + ".rvr";
}

// Every game-state global a simulated run changes, and the window fields the
// race step writes, kept across the ghost's simulation.
struct SavedGame {
  double vvv, df, fastest_lap, oldvvv, hp;
  int32 angvel, acc, lap_time, lapNo, maxSpeed, frCount, frSum, splashScreen, keyedit, nextGate;
  float gear, wing;
  bool autobrake, autobrakeon, skid, effects, init, lap, qualified, drawCar, newkey, endPage, reportScreen,
      setupScreen, fronth, setuph, keyScreen, changeFullScreen, slowSurface, brakeSurface, newBestLap, records;
  uint32 laps[10];
  key_info oldkeys, keyInfo;
  uint8 keys[42];
  int32 camera[6];
  uint32* overlay;
  bool carView, showFrameRate, bilinear, plainSky, menuMode;
  int32 lodBand[4], viewDistance, fogStart, columnStep, interlacePhase, frameRate, cpuMhz;
  GameSound* sound;
  // The pause and its option: a replay's start sets the option as it was
  // recorded, and a simulated run may be paused between two slices.
  bool paused, pauseOnFocusLoss;
  int32 pausedAt, pauseButtons;
  RaceClock clock;  // a simulated lap must not become the splits' best
};

void save(SavedGame& s, GameWindow* w) {
  s = SavedGame{vvv, df, fastest_lap, oldvvv, hp, angvel, acc, lap_time, lapNo, maxSpeed, frCount, frSum,
                splashScreen, keyedit, nextGate, gear, wing, autobrake, autobrakeon, skid, effects, init, lap,
                qualified, drawCar, newkey, endPage, reportScreen, setupScreen, fronth, setuph, keyScreen,
                changeFullScreen, slowSurface, brakeSurface, newBestLap, records.enabled, {}, oldkeys, keyInfo,
                {}, {}, w->overlay, w->carView, w->showFrameRate, w->bilinear, w->plainSky, w->menuMode, {},
                w->viewDistance, w->fogStart, w->columnStep, w->interlacePhase, w->frameRate, w->cpuMhz,
                gameSound, paused, pauseOnFocusLoss, pausedAt, pauseButtons, {}};
  memcpy(s.laps, laps, sizeof laps);
  memcpy(s.keys, keys, sizeof keys);
  s.clock = raceClock;
  const voxel* v = w->world;
  int32 camera[6] = {v->camX, v->camY, v->camZ, v->camAngle, v->camPitch, v->camRoll};
  memcpy(s.camera, camera, sizeof camera);
  memcpy(s.lodBand, w->lodBand, sizeof s.lodBand);
}

void restore(const SavedGame& s, GameWindow* w) {
  vvv = s.vvv, df = s.df, fastest_lap = s.fastest_lap, oldvvv = s.oldvvv, hp = s.hp;
  angvel = s.angvel, acc = s.acc, lap_time = s.lap_time, lapNo = s.lapNo, maxSpeed = s.maxSpeed;
  frCount = s.frCount, frSum = s.frSum, splashScreen = s.splashScreen, keyedit = s.keyedit, nextGate = s.nextGate;
  gear = s.gear, wing = s.wing;
  autobrake = s.autobrake, autobrakeon = s.autobrakeon, skid = s.skid, effects = s.effects, init = s.init;
  lap = s.lap, qualified = s.qualified, drawCar = s.drawCar, newkey = s.newkey, endPage = s.endPage;
  reportScreen = s.reportScreen, setupScreen = s.setupScreen, fronth = s.fronth, setuph = s.setuph;
  keyScreen = s.keyScreen, changeFullScreen = s.changeFullScreen, slowSurface = s.slowSurface;
  brakeSurface = s.brakeSurface, newBestLap = s.newBestLap, records.enabled = s.records;
  paused = s.paused, pauseOnFocusLoss = s.pauseOnFocusLoss, pausedAt = s.pausedAt, pauseButtons = s.pauseButtons;
  memcpy(laps, s.laps, sizeof laps);
  raceClock = s.clock;
  oldkeys = s.oldkeys, keyInfo = s.keyInfo;
  memcpy(keys, s.keys, sizeof keys);
  voxel* v = w->world;
  v->camX = s.camera[0], v->camY = s.camera[1], v->camZ = s.camera[2];
  v->camAngle = s.camera[3], v->camPitch = s.camera[4], v->camRoll = s.camera[5];
  w->overlay = s.overlay, w->carView = s.carView, w->showFrameRate = s.showFrameRate, w->bilinear = s.bilinear;
  w->plainSky = s.plainSky, w->menuMode = s.menuMode;
  memcpy(w->lodBand, s.lodBand, sizeof s.lodBand);
  w->viewDistance = s.viewDistance, w->fogStart = s.fogStart, w->columnStep = s.columnStep;
  w->interlacePhase = s.interlacePhase, w->frameRate = s.frameRate, w->cpuMhz = s.cpuMhz;
  gameSound = s.sound;
}

// A best replay from disk, simulated a slice a front-page frame; the
// simulated run's game state waits in runState between slices.
struct GhostBuild {
  bool active = false;
  Replay replay;
  ReplaySimulation simulation;
  std::vector<PathStep> path;
  SavedGame runState{};
};
GhostBuild build;


void collectStep(void* context, GameWindow* w, uint32 step) {
  std::vector<PathStep>* path = static_cast<std::vector<PathStep>*>(context);
  const voxel* v = w->world;
  (*path)[step - 1] = {lapNo, v->camX, v->camY, v->camZ, v->camAngle};
}

// The ghost from a run's steps and where each left the car (done of them):
// its fastest lap (of lapCount, times in tenths) timed from the lap's clock
// readings. No ghost when the lap cannot be found or timed.
void ghostFromRun(const std::vector<ReplayStep>& steps, const std::vector<PathStep>& path, size_t done,
                  int32 lapCount, const uint32* lapTimes, int32 cpu) {
  game.ghost.clear();
  if (lapCount == 0) return;
  int32 k = 0;
  for (int32 i = 1; i < lapCount; i++)
    if (lapTimes[i] < lapTimes[k]) k = i;
  // Lap k runs from the step that takes lapNo to k to the one that takes it past k.
  size_t first = 0, last = 0;
  while (first < done && path[first].lapAfter != k) first++;
  last = first;
  while (last < done && path[last].lapAfter == k) last++;
  if (first >= done || last >= done) return;
  const ReplayStep &begin = steps[first], &end = steps[last];
  if (!begin.clockRead || !end.clockRead) return;
  double lapSeconds = 2147.0 / cpu * (int32)((uint32)end.clock - (uint32)begin.clock) / 1e6;
  double total = 0;
  for (size_t i = first + 1; i <= last; i++) total += 1.0 / steps[i].frameRate;
  if (!(lapSeconds > 0) || !(total > 0)) return;
  game.ghost.reserve(last - first + 1);
  double t = 0;
  for (size_t i = first; i <= last; i++) {
    if (i > first) t += 1.0 / steps[i].frameRate;
    game.ghost.push_back({t * lapSeconds / total, path[i].x, path[i].y, path[i].z, path[i].angle});
  }
  game.ghostLap = lapSeconds;
}

// The simulated run's surroundings: no records, no sound and an overlay of
// its own, so nothing it does reaches the player.
void enterSimulation(GameWindow* w) {
  static std::vector<uint32> scratch(SCREEN_WORDS);
  static SilentSound silent;
  records.enabled = false;
  gameSound = &silent;
  w->overlay = scratch.data();
}

// Starts the ghost's path from the best replay of the track on disk (on a
// front-page frame, the track loaded): the file is read and checked and the
// run set at its start; its steps come a slice a frame (ghostSlice).
void startGhost(GameWindow* w) {
  const int32 index = w->world->trackIndex;
  game.ghostTrack = index;
  game.ghost.clear();
  build.active = false;
  if (ghostSprite.pixels.empty() || game.folder.empty() || index < 0 ||
      index >= (int32)records.trackHashes.size())
    return;
  std::string path = replayPath(index, "best"), error;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return;  // no best replay yet: no ghost
  ReplayTrack track{index + 1, replayTrackName(index + 1), records.trackHashes[(size_t)index]};
  if (!readReplayFile(path, &build.replay, &error) || !replayMatchesTrack(build.replay, track, path, &error)) {
    fprintf(stderr, "ravolt: no ghost: %s\n", error.c_str());
    return;
  }
  build.path.assign(build.replay.steps.size(), PathStep{-1, 0, 0, 0, 0});
  SavedGame kept;
  save(kept, w);
  enterSimulation(w);
  build.simulation.begin(build.replay, w);
  save(build.runState, w);
  restore(kept, w);
  build.active = true;
}

// Up to ghostSliceSteps more steps of the ghost's run, between the screens'
// own state set aside and put back; the path is made when the run is over.
void ghostSlice(GameWindow* w) {
  SavedGame kept;
  save(kept, w);
  restore(build.runState, w);
  const bool over = build.simulation.run(w, std::max(ghostSliceSteps, 1u), collectStep, &build.path);
  if (!over) {
    save(build.runState, w);
    restore(kept, w);
    return;
  }
  int32 simLaps = lapNo < 0 ? 0 : std::min(lapNo, 10);
  uint32 simLapTimes[10];
  memcpy(simLapTimes, laps, sizeof simLapTimes);
  int32 cpu = w->cpuMhz;
  restore(kept, w);
  build.active = false;
  const uint32 done = build.simulation.done;
  if (done == 0) return;
  ghostFromRun(build.replay.steps, build.path, done, simLaps, simLapTimes, cpu);
}

// A build left half done shows nothing; back on the front page it starts over.
void abandonGhost() {
  build.active = false;
  game.ghostTrack = -2;
}

// The ghost's part of a screen frame: a build goes on only on the front page
// of its own track, loaded.
void ghostScreenFrame(GameWindow* w) {
  const bool frontPage = !setupScreen && !keyScreen && !reportScreen && !endPage;
  const bool loaded = w->trackLoaded.load(std::memory_order_acquire);
  const int32 index = w->world->trackIndex;
  if (build.active && (!frontPage || !loaded || game.ghostTrack != index)) abandonGhost();
  if (!loaded || !frontPage) return;
  if (build.active)
    ghostSlice(w);
  else if (game.ghostTrack != index)
    startGhost(w);
}

int32 gKeyCode() {
  static int32 code = -2;
  if (code == -2) {
    code = -1;
    for (int32 c = 0; c < 128; c++)
      if (!strcmp(keyNames[c], "g")) code = c;
  }
  return code;
}

// G toggles the ghost when no action is bound to it; then where it is now,
// as far into its lap as the car is into this one.
void placeGhost(GameWindow* w) {
  int32 g = gKeyCode();
  bool bound = g < 0 || keyBoundToAction(g);
  bool down = !bound && (keyInfo.key_states[g / 8] & (0x80 >> (g % 8)));
  if (down && !game.gWasDown) game.ghostOn = !game.ghostOn;
  game.gWasDown = down;
  ghostPose.shown = false;
  if (!game.ghostOn || game.ghost.empty() || lap_time == -1 || game.ghostTrack != w->world->trackIndex) return;
  int32 elapsed = (int32)((uint32)system_time() - (uint32)lap_time);
  double t = 2147.0 / w->cpuMhz * elapsed / 1e6;
  if (t < 0 || t > game.ghostLap) return;  // its lap is over: it waits for the next one
  auto after = std::upper_bound(game.ghost.begin(), game.ghost.end(), t,
                                [](double value, const GhostSample& s) { return value < s.t; });
  const GhostSample& a = *(after - 1);
  const GhostSample& b = after == game.ghost.end() ? a : *after;
  double f = b.t > a.t ? (t - a.t) / (b.t - a.t) : 0;
  ghostPose = GhostPose{true, a.x + (int32)((b.x - a.x) * f), a.y + (int32)((b.y - a.y) * f),
                        a.z + (int32)((b.z - a.z) * f), f < 0.5 ? a.angle : b.angle};
}

void runStarted(GameWindow* w) {
  game.recorder.begin(captureReplayStart(w));
  // As the recorder: ten minutes at 100 steps a second in one go.
  game.livePath.clear();
  if (game.livePath.capacity() < 60000) game.livePath.reserve(60000);
  game.inRun = true;
  const TrackRecord* record = trackRecord(w->world->trackIndex);
  game.bestBefore = record ? record->bestLap : -1;
}

// One recorded step done: where it left the car.
void keepStep(GameWindow* w) {
  const voxel* v = w->world;
  // Past the reserved ten minutes the vector doubles: no allocation per step.
  game.livePath.push_back({lapNo, v->camX, v->camY, v->camZ, v->camAngle});
}

void runFinished(GameWindow* w) {
  game.inRun = false;
  const int32 index = w->world->trackIndex;
  if (game.folder.empty() || index < 0 || index >= (int32)records.trackHashes.size()) return;
  Replay run = game.recorder.finish({index + 1, replayTrackName(index + 1), records.trackHashes[(size_t)index]});
  bool best = false;
  if (run.lapCount > 0) {
    uint32 fastest = *std::min_element(run.laps, run.laps + run.lapCount);
    best = game.bestBefore < 0 || (int32)fastest < game.bestBefore;
  }
  if (best) {
    // The new best lap is the ghost from now on, straight from this run.
    game.ghostTrack = index;
    game.ghost.clear();
    if (!ghostSprite.pixels.empty())
      ghostFromRun(run.steps, game.livePath, std::min(game.livePath.size(), run.steps.size()), run.lapCount,
                   run.laps, w->cpuMhz);
  }
  // Coded once, on the writer's thread, for both files.
  auto content = std::make_shared<FileContent>();
  content->make = [replay = std::move(run)](std::vector<uint8_t>* bytes) { *bytes = serializeReplay(replay); };
  postFile({replayPath(index, "last"), content, makeFoldersAboveThenWrite, warn});
  if (best) postFile({replayPath(index, "best"), std::move(content), makeFoldersAboveThenWrite, warn});
}

void quitPlayback() {
  if (game.phase == GameReplays::DONE) return;
  game.phase = GameReplays::DONE;
  if (be_app) be_app->PostMessage(B_QUIT_REQUESTED);
}

void playbackFrame(GameWindow* w) {
  switch (game.phase) {
    case GameReplays::WAIT:
      // The splash stays up while the track is prepared.
      if (!w->trackLoaded.load(std::memory_order_acquire) || !w->overlay ||
          w->world->trackIndex != game.playback.track - 1) {
        if (splashScreen < 1) splashScreen = 1;
        w->frameCallback(w);
        return;
      }
      applyReplayStart(game.playback.start, w);
      memset(w->overlay, 0, SCREEN_WORDS * sizeof(uint32));
      if (effects) gameSound->engineOn();
      if (be_app) be_app->HideCursor();
      game.phase = GameReplays::PLAY;
      return;
    case GameReplays::PLAY: {
      if (game.next >= game.playback.steps.size()) {
        if (!w->menuMode) {  // a run that did not end where its file does
          lap_time = -1;
          vvv = 0;
          w->menuMode = true;
          runEnd(w);
        }
        game.phase = GameReplays::REPORT;
        return;
      }
      const ReplayStep& step = game.playback.steps[game.next++];
      w->frameRate = step.frameRate;
      // At its own pace: each step lasts as long as it did (the rate is in the
      // recording machine's clock figure).
      w->framePeriod = (int32)std::clamp(1e6 * game.playback.start.cpuMhz / (2147.0 * step.frameRate), 1000.0, 1e6);
      replayStep = step;
      replayMode = REPLAY_PLAY;
      // Watching never switches the viewer's screen mode.
      bool fullScreenKey = changeFullScreen;
      changeFullScreen = false;
      w->frameCallback(w);
      changeFullScreen = fullScreenKey;
      replayMode = REPLAY_OFF;
      if (replayEscapeLive) quitPlayback();
      if (w->menuMode) game.phase = GameReplays::REPORT;
      return;
    }
    case GameReplays::REPORT: {
      engineNoteOff();
      if (w->overlay) reportCardFrame(w, ScreenMouse{0, -1, -1});
      key_info live;
      get_key_info(&live);
      if ((live.key_states[0] & 0x40) || w->mousePressed.exchange(0)) quitPlayback();
      return;
    }
    case GameReplays::DONE:
      return;
  }
}

}  // namespace

void enableGameReplays() {
  game.recording = true;
  size_t slash = records.path.rfind('/');
  game.folder = slash == std::string::npos ? "" : records.path.substr(0, slash) + "/replays";
}

void resetGameReplays() {
  game.~GameReplays();
  new (&game) GameReplays();
  build.~GhostBuild();
  new (&build) GhostBuild();
  warned = false;
  ghostPose = GhostPose{};
}

void startReplayPlayback(const Replay& replay) {
  game.playing = true;
  game.playback = replay;
  game.phase = GameReplays::WAIT;
  game.next = 0;
}

const std::vector<GhostSample>& ghostPath() { return game.ghost; }

bool ghostBuilding() { return build.active; }

uint32 ghostBuildSteps() { return build.active ? build.simulation.done : 0; }

bool replayFrame(GameWindow* w) {
  if (!w->ownsWorld || !w->frameCallback) return false;
  if (game.playing) {
    playbackFrame(w);
    return true;
  }
  if (!game.recording) return false;
  const bool wasMenu = w->menuMode;
  const bool race = !wasMenu && game.inRun;
  if (race) game.recorder.stepBegin(w);
  w->frameCallback(w);
  if (race) {
    game.recorder.stepEnd();
    keepStep(w);
  }
  if (race && w->menuMode)
    runFinished(w);
  else if (wasMenu && !w->menuMode && !endPage)
    runStarted(w);
  if (!w->menuMode) {
    if (build.active) abandonGhost();  // START: the race has no ghost
    placeGhost(w);
  } else {
    ghostPose.shown = false;
    ghostScreenFrame(w);
  }
  return true;
}
