// Replays in the game: every run from START to the report card recorded and
// kept as the track's last (and, holding its best lap, best) replay; the best
// one's fastest lap driven again as the ghost; and a replay played back in the
// window. All of it runs on the frame-loop thread, around the game step, but
// the files: a finished run is handed whole to the file writer, whose thread
// codes and writes it (base/file_writer.h).
//
// The ghost of a run that just set the best lap is made from the run itself:
// each recorded step keeps the lap number and the car's pose in a buffer
// reserved when the run starts, and the run's file carries its fastest lap's
// poses, so a ghost from a file (the track's best, or --ghost) is drawn as
// it is. Only a file in the first format, which has no poses, is simulated
// again to make it.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "base/file_writer.h"
#include "race/game_state.h"
#include "race/race.h"
#include "race/race_clock.h"
#include "race/race_internal.h"
#include "race/records.h"
#include "race/replay.h"
#include "screens/keys.h"
#include "screens/screens_internal.h"
#include "screens/text.h"
#include "shell/game_sound.h"
#include "shell/platform/be_interface.h"
#include "terrain/ghost.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

// The ghost build's slice; tests make it small.
uint32 ghostSliceSteps = GHOST_SLICE_STEPS;

namespace {

struct GameReplays {
  bool recording = false;
  ReplayRecorder recorder;
  bool inRun = false;
  int32 bestBefore = -1;  // the track's best lap when the run started, tenths
  std::string folder;     // .../ravolt/replays

  bool playing = false;
  Replay playback;
  enum { WAIT, PLAY, REPORT, DONE } phase = WAIT;
  ReplayStepReader next{Replay{}};

  // --ghost FILE: its track's ghost for the whole session.
  bool ghostFromFile = false;
  Replay ghostFile;
  int32 ghostFileTrack = -1;

  std::vector<GhostSample> ghost;
  double ghostLap = 0;       // seconds
  int32 ghostTrack = -2;     // track index the path was made for
  uint32 ghostMade = 0;      // counts the ghosts a run made: a file read before is out of date
  bool ghostOn = true;       // the G key's toggle
  bool gWasDown = false;
  bool byHash = false;       // replays named by the track's hash (a file of tracks of its own)
};
GameReplays game;

// Once a session; set on the file writer's thread.
std::atomic<bool> warned{false};

void warn(const std::string& error) {
  if (warned.exchange(true)) return;
  fprintf(stderr, "ravolt: replay not kept: %s\n", error.c_str());
}

std::string replayPath(int32 index, const char* which) { return gameReplayPath(index, which); }

// Everything a simulated run changes, set aside across it: the start
// fields (the whole race state with them), the screens' flags and the
// window's drawing and pacing fields that the race step or its set-up touch.
struct SavedGame {
  ReplayStart start;
  ScreenFlags screens;
  uint32* overlay = nullptr;
  bool menuMode = true;
  int32 frameRate = 1;
  bool records = false, newBestLap = false;
  GameSound* sound = nullptr;
  RaceClock clock;  // a simulated lap must not become the splits' best
};

void save(SavedGame& s, GameWindow* w) {
  s.start = captureReplayStart(w);
  s.screens = screenFlags;
  s.overlay = w->overlay;
  s.menuMode = w->menuMode;
  s.frameRate = w->frameRate;
  s.records = records.enabled;
  s.newBestLap = newBestLap;
  s.sound = gameSound;
  s.clock = raceClock;
}

void restore(const SavedGame& s, GameWindow* w) {
  placeReplayStart(s.start, w);
  screenFlags = s.screens;
  w->overlay = s.overlay;
  w->menuMode = s.menuMode;
  w->frameRate = s.frameRate;
  records.enabled = s.records;
  newBestLap = s.newBestLap;
  gameSound = s.sound;
  raceClock = s.clock;
}

// A best replay from disk, simulated a slice a front-page frame; the
// simulated run's game state waits in runState between slices.
struct GhostBuild {
  bool active = false;
  Replay replay;
  ReplaySimulation simulation;
  std::vector<ReplayPose> path;
  SavedGame runState{};
};
GhostBuild build;

// The track's best replay read and checked on a thread of its own, so that
// the front page never waits on the disk; the frame loop takes the result
// once done is set (and the thread joined).
struct GhostLoad {
  std::thread thread;
  std::atomic<bool> done{false};
  int32 track = -1;
  uint32 made = 0;  // game.ghostMade when it started
  Replay replay;
  bool found = false, ok = false;
  std::string error;
  ~GhostLoad() {
    if (thread.joinable()) thread.join();
  }
};
std::unique_ptr<GhostLoad> load;


void collectStep(void* context, GameWindow* w, uint32 step, const ReplayStep& input) {
  std::vector<ReplayPose>* path = static_cast<std::vector<ReplayPose>*>(context);
  (*path)[step - 1] = replayPose(w, input);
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

// The ghost of a replay that is on this track: its poses as they are, or,
// from a file of the first format, the run simulated again a slice a frame
// (ghostSlice), starting now.
void ghostOfReplay(const Replay& replay, GameWindow* w) {
  if (replay.format >= 2) {
    game.ghost = replay.ghost;
    game.ghostLap = replay.ghostLap;
    return;
  }
  build.replay = replay;
  build.path.assign(build.replay.stepCount, ReplayPose{-1, 0, 0, 0, 0, 1, false, 0});
  SavedGame kept;
  save(kept, w);
  enterSimulation(w);
  build.simulation.begin(build.replay, w);
  save(build.runState, w);
  restore(kept, w);
  build.active = true;
}

// Starts the ghost of the track (on a front-page frame, the track loaded):
// the --ghost file's when it is on this track, else the track's best
// replay on disk, read and checked.
void startGhost(GameWindow* w) {
  const int32 index = w->world->trackIndex;
  game.ghostTrack = index;
  game.ghost.clear();
  build.active = false;
  if (ghostSprite.pixels.empty() || index < 0) return;
  if (game.ghostFromFile && game.ghostFileTrack == index) {
    ghostOfReplay(game.ghostFile, w);
    return;
  }
  if (game.folder.empty() || index >= (int32)records.trackHashes.size()) return;
  auto next = std::make_unique<GhostLoad>();
  next->track = index;
  next->made = game.ghostMade;
  GhostLoad* l = next.get();
  const std::string path = replayPath(index, "best");
  const ReplayTrack track{index + 1, replayTrackName(index + 1), records.trackHashes[(size_t)index]};
  try {
    next->thread = std::thread([l, path, track] {
      struct stat info;
      l->found = stat(path.c_str(), &info) == 0;  // no best replay yet: no ghost
      l->ok = l->found && readReplayFile(path, &l->replay, &l->error) &&
              replayMatchesTrack(l->replay, track, path, &l->error);
      l->done.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    return;  // no thread, no ghost this time
  }
  load = std::move(next);
}

// A finished read: its ghost when the page still wants it. True when it
// set a ghost or started its build (which goes on from the next frame).
bool takeGhostLoad(GameWindow* w, bool frontPage, bool loaded) {
  if (!load || !load->done.load(std::memory_order_acquire)) return false;
  load->thread.join();
  std::unique_ptr<GhostLoad> done = std::move(load);
  const int32 index = w->world->trackIndex;
  if (!frontPage || !loaded || done->track != index || game.ghostTrack != index || done->made != game.ghostMade ||
      build.active)
    return false;
  if (!done->ok) {
    if (done->found) fprintf(stderr, "ravolt: no ghost: %s\n", done->error.c_str());
    return false;
  }
  ghostOfReplay(done->replay, w);
  return true;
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
  // A run that does not prove itself gives no ghost.
  const ReplayVerdict verdict = replayVerdict(build.replay, build.simulation.done, build.simulation.diverged, w);
  int32 simLaps = lapsDriven(lapNo);
  uint32 simLapTimes[10];
  memcpy(simLapTimes, laps, sizeof simLapTimes);
  int32 cpu = w->cpuMhz;
  restore(kept, w);
  build.active = false;
  const uint32 done = build.simulation.done;
  if (done == 0 || !verdict.verified) return;
  game.ghost = fastestLapGhost(build.path.data(), done, simLaps, simLapTimes, cpu, &game.ghostLap);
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
  if (takeGhostLoad(w, frontPage, loaded)) return;
  if (!loaded || !frontPage) return;
  if (build.active) {
    ghostSlice(w);
  } else if (game.ghostTrack != index) {
    // One read at a time: this track's is taken over, another's waits.
    if (load && load->track != index) return;
    if (load) {
      game.ghostTrack = index;
      game.ghost.clear();
      return;
    }
    startGhost(w);
  }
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
  game.inRun = true;
  const TrackRecord* record = trackRecord(w->world->trackIndex);
  game.bestBefore = record ? record->bestLap : -1;
}

uint32 fastestLap(const Replay& r) { return *std::min_element(r.laps, r.laps + r.lapCount); }

// Two games on one profile: a best replay the other game wrote since this
// one started stays when its lap is faster than this one's.
void keepTheBetterBest(const std::string& path, const std::vector<uint8_t>* onDisk, std::vector<uint8_t>* bytes) {
  if (!onDisk) return;
  Replay theirs, ours;
  std::string error;
  if (!parseReplay(onDisk->data(), onDisk->size(), path, &theirs, &error) ||
      !parseReplay(bytes->data(), bytes->size(), path, &ours, &error))
    return;
  if (theirs.track == ours.track && theirs.trackHash == ours.trackHash && theirs.lapCount > 0 && ours.lapCount > 0 &&
      fastestLap(theirs) < fastestLap(ours))
    *bytes = *onDisk;
}

void runFinished(GameWindow* w) {
  game.inRun = false;
  const int32 index = w->world->trackIndex;
  if (game.folder.empty() || index < 0 || index >= (int32)records.trackHashes.size()) return;
  // The run's fastest lap goes into its file, and is the ghost from now on
  // when it is the track's new best (unless a --ghost file holds this track).
  Replay run = game.recorder.finish({index + 1, replayTrackName(index + 1), records.trackHashes[(size_t)index]}, w);
  bool best = false;
  if (run.lapCount > 0) {
    uint32 fastest = *std::min_element(run.laps, run.laps + run.lapCount);
    best = game.bestBefore < 0 || (int32)fastest < game.bestBefore;
  }
  if (best && !(game.ghostFromFile && game.ghostFileTrack == index)) {
    game.ghostMade++;
    game.ghostTrack = index;
    game.ghost.clear();
    if (!ghostSprite.pixels.empty()) game.ghost = run.ghost;
    game.ghostLap = run.ghostLap;
  }
  // Coded once, on the writer's thread, for both files.
  auto content = std::make_shared<FileContent>();
  content->make = [replay = std::move(run)](std::vector<uint8_t>* bytes) { *bytes = serializeReplay(replay); };
  postFile({replayPath(index, "last"), content, makeFoldersAboveThenWrite, warn});
  if (best) {
    FileJob job{replayPath(index, "best"), std::move(content), makeFoldersAboveThenWrite, warn};
    job.merge = keepTheBetterBest;
    postFile(std::move(job));
  }
}

void quitPlayback() {
  if (game.phase == GameReplays::DONE) return;
  game.phase = GameReplays::DONE;
  if (be_app) be_app->PostMessage(B_QUIT_REQUESTED);
}

const int32 KEY_RIGHT_ARROW = 99;
// Right of the lap texts, under the frame-rate text.
const int32 REPLAY_SIGN_X = 486, REPLAY_SIGN_Y = 392;

void playbackFrame(GameWindow* w, const StepInput& live) {
  switch (game.phase) {
    case GameReplays::WAIT:
      // The splash stays up while the track is prepared.
      if (!w->trackLoaded.load(std::memory_order_acquire) || !w->overlay ||
          w->world->trackIndex != game.playback.track - 1) {
        if (splashScreen < 1) splashScreen = 1;
        w->frameCallback(w, live);
        return;
      }
      applyReplayStart(game.playback.start, w);
      game.next = ReplayStepReader(game.playback);
      memset(w->overlay, 0, SCREEN_WORDS * sizeof(uint32));
      if (effects) gameSound->engineOn();
      if (be_app) be_app->HideCursor();
      game.phase = GameReplays::PLAY;
      return;
    case GameReplays::PLAY: {
      if (!game.next.next()) {
        if (!w->menuMode) {  // a run that did not end where its file does
          lap_time = -1;
          vvv = 0;
          w->menuMode = true;
          runEnd(w);
        }
        game.phase = GameReplays::REPORT;
        return;
      }
      const ReplayStep& step = game.next.step;
      // At its own pace: each step lasts as long as it did (the rate is in the
      // recording machine's clock figure).
      w->framePeriod = (int32)std::clamp(1e6 * game.playback.start.cpuMhz / (2147.0 * step.frameRate), 1000.0, 1e6);
      // Right held on the real keyboard: four times as fast.
      if (live.keys[KEY_RIGHT_ARROW / 8] & (0x80 >> (KEY_RIGHT_ARROW % 8)))
        w->framePeriod = std::max<int32>(w->framePeriod / 4, 1000);
      // Watching never switches the viewer's screen mode.
      bool fullScreenKey = changeFullScreen;
      changeFullScreen = false;
      bool restarts = restartKeysOn;
      restartKeysOn = game.playback.format >= 3;
      w->frameCallback(w, step);
      restartKeysOn = restarts;
      changeFullScreen = fullScreenKey;
      // Said on every frame: the car picture copied in at the start covers it.
      if (w->overlay) drawString(w->world, "REPLAY", w->overlay, REPLAY_SIGN_X, REPLAY_SIGN_Y, 0xff4040, 0, 1);
      if (live.keys[0] & 0x40) quitPlayback();  // Escape on the real keyboard
      if (w->menuMode) game.phase = GameReplays::REPORT;
      return;
    }
    case GameReplays::REPORT: {
      engineNoteOff();
      if (w->overlay) reportCardFrame(w, ScreenMouse{0, -1, -1});
      if ((live.keys[0] & 0x40) || w->mousePressed.exchange(0)) quitPlayback();
      return;
    }
    case GameReplays::DONE:
      return;
  }
}

}  // namespace

std::string gameReplayPath(int32 index, const char* which) {
  // game2.dat's tracks by number, as they always were; others by hash.
  if (!game.byHash && !isAddOnTrack(index))
    return game.folder + "/track" + std::to_string(index + 1) + "-" + which + ".rvr";
  char name[64];
  uint64_t hash = index >= 0 && index < (int32)records.trackHashes.size() ? records.trackHashes[(size_t)index] : 0;
  snprintf(name, sizeof name, "/track-%016llx-%s.rvr", (unsigned long long)hash, which);
  return game.folder + name;
}

void enableGameReplays(bool byHash) {
  // Named by hash, a replay needs the tracks' hashes (the records have them).
  game.recording = !byHash || !records.trackHashes.empty();
  game.byHash = byHash;
  size_t slash = records.path.rfind('/');
  game.folder = slash == std::string::npos ? "" : records.path.substr(0, slash) + "/replays";
}

void resetGameReplays() {
  load.reset();  // waits for a read under way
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
}

bool ghostTrackOf(const Replay& replay, const std::vector<uint64_t>& hashes, const std::string& path,
                  const std::string& resourceFile, int32* index, std::string* error) {
  auto found = std::find(hashes.begin(), hashes.end(), replay.trackHash);
  if (found == hashes.end()) {
    *error = path + ": recorded on " + replay.trackName + ", a track " + resourceFile + " does not have";
    return false;
  }
  *index = (int32)(found - hashes.begin());
  return true;
}

bool setGhostFile(const Replay& replay, int32 index, const std::string& path, std::string* error) {
  if (replay.lapCount == 0 || (replay.format >= 2 && replay.ghost.empty())) {
    *error = path + ": the run has no timed lap to race against";
    return false;
  }
  game.ghostFromFile = true;
  game.ghostFile = replay;
  game.ghostFileTrack = index;
  game.ghostTrack = -2;
  return true;
}

const std::vector<GhostSample>& ghostPath() { return game.ghost; }

bool ghostBuilding() { return build.active; }

bool ghostLoading() { return load != nullptr; }

void finishGhostLoad() {
  if (load && load->thread.joinable()) {
    while (!load->done.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

uint32 ghostBuildSteps() { return build.active ? build.simulation.done : 0; }

void cutRunShort(GameWindow* w) {
  if (!w->ownsWorld || !w->frameCallback || game.playing || w->menuMode || endPage) return;
  if (game.recording) {
    // One more step, recorded, whose inputs are Escape alone with the
    // window active: the replay ends as the run did and verifies.
    StepInput input = readStepInput(w);
    memset(input.keys, 0, sizeof input.keys);
    input.keys[0] = 0x40;  // key code 1
    input.focus = true;
    replayFrame(w, input);
    if (w->menuMode) return;
  }
  // What Escape does in the game step, then what the step call does at a run's end.
  paused = false;
  lap_time = -1;
  vvv = 0;
  w->menuMode = true;
  runEnd(w);
  if (game.recording && game.inRun) runFinished(w);
}

bool replayFrame(GameWindow* w, const StepInput& input) {
  if (!w->ownsWorld || !w->frameCallback) return false;
  if (game.playing) {
    playbackFrame(w, input);
    return true;
  }
  if (!game.recording) return false;
  const bool wasMenu = w->menuMode;
  const bool race = !wasMenu && game.inRun;
  w->frameCallback(w, input);
  if (race) game.recorder.add(input, stepUsed, w);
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
