// Replays: a run recorded as the inputs the game step reads, step by step,
// so that it can be re-simulated anywhere to prove its lap times, watched
// again, or driven against as a ghost. The file format is in
// docs/replay-format.md.
//
// The game step reads its inputs through the small hooks below (keys,
// focus, mouse, lap clock). With replayMode at REPLAY_OFF each hook returns
// the live value untouched, so the step is exactly what it was.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "shell/platform/be_types.h"

class GameWindow;
class voxel;

const uint16 REPLAY_FORMAT_VERSION = 1;
const size_t REPLAY_MAX_FILE_BYTES = 64u << 20;  // far above ten laps of any length the drive allows
// Two hours at the drive tool's highest frame rate, 1000 a second.
const uint32 REPLAY_MAX_STEPS = 7200000;
const uint32 REPLAY_MAX_RAW_BYTES = 64u << 20;

// One game step's inputs, as update reads them.
struct ReplayStep {
  uint8 keys[16] = {};  // key_states
  bool focus = false;   // IsActive()
  bool clockRead = false;
  int32 buttons = 0;    // mouse buttons
  float mouseX = 0.0f, mouseY = 0.0f;
  int32 frameRate = 0;
  int32 clock = 0;      // the lap clock's reading (low 32 bits of system_time), when read
};

// Everything a run's steps depend on besides their inputs, as it was when
// START was pressed: the car set-up, the bindings, the game state the last
// run left, the camera and the view settings the hot-keys change.
struct ReplayStart {
  float gear = 1.0f, wing = 0.0f;
  double hp = 10.0;
  int32 cpuMhz = 2147;
  uint8 bindings[42] = {};
  double vvv = 0.0, df = 1.0;
  int32 angvel = 0, acc = 0;
  bool autobrake = false, autobrakeon = false, skid = false, effects = true, lap = false;
  int32 lapTime = -1, lapNo = -1;
  double fastestLap = 9999.0;
  bool qualified = false;
  int32 nextGate = 0;
  int32 maxSpeed = 0;
  bool drawCar = true;
  double oldvvv = -1.0;
  int32 frCount = 0, frSum = 0;
  uint8 oldkeys[16] = {};
  int32 camera[6] = {};  // camX, camY, camZ, camAngle, camPitch, camRoll
  bool carView = true, showFrameRate = false, bilinear = true, plainSky = false;
  int32 columnStep = 1, interlacePhase = 0, viewDistance = 1000, fogStart = 750;
  int32 lodBand[4] = {300, 350, 400, 450};
  bool pauseOnFocusLoss = false;  // the option, which decides what a focus loss does
};

struct Replay {
  std::string gameVersion;
  int32 track = 1;          // from 1
  std::string trackName;
  uint64 trackHash = 0;
  ReplayStart start;
  std::vector<ReplayStep> steps;
  int32 lapCount = 0;       // laps in the footer, 0..10
  uint32 laps[10] = {};     // tenths
};

// The track a replay belongs to, as the game and the tools know it.
struct ReplayTrack {
  int32 number = 1;
  std::string name;
  uint64 hash = 0;
};

// The file's bytes.
std::vector<uint8> serializeReplay(const Replay& replay);
// Parses and checks every field and size. False with error = "PATH: what is
// wrong" (path as given).
bool parseReplay(const uint8* data, size_t size, const std::string& path, Replay* replay, std::string* error);
bool readReplayFile(const std::string& path, Replay* replay, std::string* error);
bool writeReplayFile(const std::string& path, const Replay& replay, std::string* error);
// False with the message when the replay was recorded on another track or
// another version of it ("PATH: recorded on a different Redcliff Lakes").
bool replayMatchesTrack(const Replay& replay, const ReplayTrack& track, const std::string& path,
                        std::string* error);

// The state of the game now, as a run that starts now would record it; and
// the reverse, putting a replay's start in place.
ReplayStart captureReplayStart(const GameWindow* window);
void applyReplayStart(const ReplayStart& start, GameWindow* window);

// ---- the step's inputs ----------------------------------------------------

enum ReplayMode : uint8 { REPLAY_OFF, REPLAY_RECORD, REPLAY_PLAY };
extern ReplayMode replayMode;  // frame-loop thread only, like the game state
extern ReplayStep replayStep;  // this step's inputs: filled while recording, given while playing
extern bool replayEscapeLive;  // playing: Escape is down on the real keyboard
// The step that ends a run cut short (cutRunShort): the keys it reads are
// Escape alone and the window counts as active, so the run ends, recorded,
// as Escape ends it.
extern bool escapeStep;
extern bool replayDiverged;    // playing: the step read a clock the record does not hold

inline void replayKeys(uint8* states) {
  if (escapeStep) {
    memset(states, 0, 16);
    states[0] = 0x40;  // key code 1
  }
  if (replayMode == REPLAY_RECORD) {
    memcpy(replayStep.keys, states, 16);
  } else if (replayMode == REPLAY_PLAY) {
    replayEscapeLive = (states[0] & 0x40) != 0;  // key code 1
    memcpy(states, replayStep.keys, 16);
  }
}
// The mouse buttons as the step saw them (the recorder takes them when the
// step begins).
inline int32 replayButtons(int32 live) { return replayMode == REPLAY_PLAY ? replayStep.buttons : live; }
inline bool replayFocus(bool live) {
  if (escapeStep) live = true;
  if (replayMode == REPLAY_RECORD) replayStep.focus = live;
  return replayMode == REPLAY_PLAY ? replayStep.focus : live;
}
inline void replayMouse(float* x, float* y) {
  if (replayMode == REPLAY_RECORD) {
    replayStep.mouseX = *x;
    replayStep.mouseY = *y;
  } else if (replayMode == REPLAY_PLAY) {
    *x = replayStep.mouseX;
    *y = replayStep.mouseY;
  }
}
inline int32 replayClock(int32 live) {
  if (replayMode == REPLAY_RECORD) {
    replayStep.clockRead = true;
    replayStep.clock = live;
  } else if (replayMode == REPLAY_PLAY) {
    if (replayStep.clockRead) return replayStep.clock;
    replayDiverged = true;
  }
  return live;
}

// ---- recording --------------------------------------------------------------

// Collects a run's steps, delta-coded into one buffer reserved ahead, so a
// step costs a few bytes and no allocation but the buffer's amortised growth.
struct ReplayRecorder {
  std::vector<uint8> data;
  uint32 steps = 0;
  ReplayStep last;
  ReplayStart start;

  void begin(const ReplayStart& startState);
  void add(const ReplayStep& step);
  // The whole replay, with the run's laps (lapNo, laps) in the footer.
  Replay finish(const ReplayTrack& track) const;

  // Around one call of update: the inputs it reads go into this step.
  void stepBegin(const GameWindow* window);
  void stepEnd();
};

// Step coding shared by the recorder and the reader: appends step's change
// against previous; returns bytes appended.
size_t encodeReplayStep(const ReplayStep& previous, const ReplayStep& step, uint8* out);
const size_t REPLAY_STEP_MAX_BYTES = 1 + 16 + 4 + 8 + 4 + 4;

// Runs a replay's steps through update on window (a window of its own for
// tools and the ghost: its overlay may be null), from its start state, with
// a virtual clock. after, when given, is called after every step. Returns
// the number of steps run before the run ended (menuMode set); the caller
// compares it and the laps with the replay's. Game state is left as the
// run left it.
typedef void (*ReplayStepObserver)(void* context, GameWindow* window, uint32 step);
uint32 simulateReplay(const Replay& replay, GameWindow* window, ReplayStepObserver after = nullptr,
                      void* context = nullptr);

// The same run a slice at a time: begin puts the start in place, each run
// goes on for at most limit more steps. Between calls the caller may set the
// game state aside and put it back; the position and the divergence live
// here. replay must outlive the simulation.
struct ReplaySimulation {
  const Replay* replay = nullptr;
  uint32 done = 0;        // steps run so far
  bool ended = false;     // the run ended (menuMode set) or ran out of steps
  bool diverged = false;  // replayDiverged of the steps run so far

  void begin(const Replay& replay, GameWindow* window);
  // True once the run is over.
  bool run(GameWindow* window, uint32 limit, ReplayStepObserver after = nullptr, void* context = nullptr);
};

// Number, name and hash of track number (from 1) of a resource file; the
// hash is the one the records key the track by. The resource file names no
// track, so the name is "Track N".
std::string replayTrackName(int32 number);
bool replayTrackOf(const char* file, int32 number, ReplayTrack* track, std::string* error);

// ---- in the game ------------------------------------------------------------

// The game's own run (start-up, with the records): every run from START to
// the report card is kept in the replays folder beside the records file as
// trackN-last.rvr, and as trackN-best.rvr when it holds the track's best
// lap; that one's fastest lap is the ghost.
void enableGameReplays();
// Back to no replays in the game, nothing kept (tests).
void resetGameReplays();
// Instead of the game: this replay played back in the window, ending at its
// report card; Escape stops it. Nothing is recorded or kept.
void startReplayPlayback(const Replay& replay);
// One step of the ghost's lap: seconds since the lap began and the car there.
struct GhostSample {
  double t;
  int32 x, y, z, angle;
};
// The ghost's path as it stands (empty: no ghost).
const std::vector<GhostSample>& ghostPath();
// A best replay found on disk is simulated again to make the ghost, a slice
// of steps per front-page frame, so that the page stays responsive; leaving
// the page or the track drops a build half done. Sliced by steps, not by a
// clock: a step costs nearly the same everywhere on a track, and the frames a
// build takes then do not depend on the machine's load.
// About 15 ms here (10 us a step) against the page's 100 ms between frames:
// unseen, and a ten-lap run's ghost is ready in a few seconds.
const uint32 GHOST_SLICE_STEPS = 1500;
extern uint32 ghostSliceSteps;
bool ghostBuilding();
uint32 ghostBuildSteps();  // steps of the build in progress simulated so far

// The game's window ends while a run is in progress (its frame loop ends or
// is asked to keep the run, see keepRunNow): the run ends as Escape ends it,
// its laps go into the records and its replay is kept. Nothing for a replay
// being watched, on the screens, or for a window that is not the game's.
void cutRunShort(GameWindow* window);

// The frame loop's step call for the game's window: runs the step itself
// (true) while replays are recorded or played, else leaves it to the caller.
bool replayFrame(GameWindow* window);
