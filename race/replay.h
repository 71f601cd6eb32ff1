// Replays: a run recorded as the inputs the game step used, step by step,
// so that it can be re-simulated anywhere to prove its lap times, watched
// again, or driven against as a ghost. The file format is in
// docs/replay-format.md.
//
// The frame loop builds each step's inputs (StepInput, race/race.h) before
// the step; recording keeps that value, playback hands the recorded one to
// the step instead. Nothing else is patched.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "race/game_state.h"
#include "race/race.h"
#include "shell/platform/be_types.h"

class GameWindow;
class voxel;

// Written; formats 1 and 2 are still read. Format 3 is laid out as 2; in it
// Backspace and Enter restart and respawn (restartKeysOn), as they did not before.
const uint16 REPLAY_FORMAT_VERSION = 3;
const size_t REPLAY_MAX_FILE_BYTES = 64u << 20;  // far above ten laps of any length the drive allows
// Two hours at the drive tool's highest frame rate, 1000 a second.
const uint32 REPLAY_MAX_STEPS = 7200000;
const uint32 REPLAY_MAX_RAW_BYTES = 64u << 20;

// One game step's inputs as the file keeps them: the mouse is the position
// the step last used (the race reads it only while it looks round), and
// clockRead says whether the step read the lap clock (clock is 0 if not).
using ReplayStep = StepInput;

// Everything a run's steps depend on besides their inputs, as it was when
// START was pressed: the race state (the car set-up and what the last run
// left), the clock figure, the bindings, the camera, the view settings the
// hot-keys change and the pause option. The file holds the fields that
// visitReplayStart names; the race state's others are their START values.
struct ReplayStart {
  RaceState race;
  int32 cpuMhz = 2147;
  uint8 bindings[42] = {};
  int32 camera[6] = {};  // camX, camY, camZ, camAngle, camPitch, camRoll
  bool carView = true, showFrameRate = false, bilinear = true, plainSky = false;
  int32 columnStep = 1, interlacePhase = 0, viewDistance = 1000, fogStart = 750;
  int32 lodBand[4] = {300, 350, 400, 450};
  bool pauseOnFocusLoss = false;  // the option, which decides what a focus loss does

  bool operator==(const ReplayStart&) const = default;
};

// The start state's fields in file order: v.number(what, field, low, high,
// message) for numbers and flags (a flag's range is 0 to 1; message is what
// the reader says out of range, null for no check of its own), v.bytes(what,
// data, n) for byte blocks, and v.check(condition, message) for the checks
// that span fields, which only the reader evaluates (condition is called).
// The writer, the reader with its range checks and the tests all go by it.
bool replayBindingsValid(const uint8* bindings, std::string* message);
template <class V>
void visitReplayStart(ReplayStart& s, V& v) {
  RaceState& r = s.race;
  v.number("gear", r.gear, 0.5, 2.0, "gear is not 0.5 to 2.0");
  v.number("wing", r.wing, 0.0, 0.78, "wing is not 0 to 0.78");
  v.number("power", r.hp, 0.0, 1e6, "power is not a number from 0 to 1000000");
  v.number("clock figure", s.cpuMhz, 1, 2147483647.0, "clock figure is below 1");
  v.bytes("key bindings", s.bindings, sizeof s.bindings);
  v.check([&](std::string* message) { return replayBindingsValid(s.bindings, message); }, "");
  v.number("speed", r.vvv, 0.0, 1e4, "speed is not 0 to 10000");
  v.number("grip", r.df, 0.0, 1e4, "grip is not 0 to 10000");
  v.number("steering", r.angvel, -80, 80, "steering is not -80 to 80");
  v.number("throttle", r.acc, -1, 1, "throttle is not -1 to 1");
  v.number("braking assist", r.autobrake, 0, 1, nullptr);
  v.number("assist braking", r.autobrakeon, 0, 1, nullptr);
  v.number("skid", r.skid, 0, 1, nullptr);
  v.number("sound effects", r.effects, 0, 1, nullptr);
  v.number("lap box", r.lap, 0, 1, nullptr);
  v.number("lap clock", r.lap_time, -2147483648.0, 2147483647.0, nullptr);
  v.number("lap count", r.lapNo, -1, 9, "lap count at the start is not -1 to 9");
  v.number("fastest lap", r.fastest_lap, 0.0, 1e6, "fastest lap is not 0 to 1000000");
  v.number("qualified", r.qualified, 0, 1, nullptr);
  v.number("next gate", r.nextGate, 0, 32, "next gate is not 0 to 32");
  v.number("top speed", r.maxSpeed, 0, 2147483647.0, "top speed is negative");
  v.number("car picture", r.drawCar, 0, 1, nullptr);
  v.number("needle", r.oldvvv, -1.0, 1e4, "needle speed is not -1 to 10000");
  // The text averages ten frames; larger sums would overflow as frames add to them.
  v.number("frame-rate count", r.frCount, 0, 10, "frame-rate text state is out of range");
  v.number("frame-rate sum", r.frSum, 0, 10 * 1000000, "frame-rate text state is out of range");
  v.bytes("key snapshot", r.oldkeys.key_states, sizeof r.oldkeys.key_states);
  for (int32& c : s.camera) v.number("camera", c, -2147483648.0, 2147483647.0, nullptr);
  v.check([&](std::string*) {
    return s.camera[0] >= 0 && (s.camera[0] >> 8) < 2000 && s.camera[1] >= 0 && (s.camera[1] >> 8) < 2000;
  }, "camera is off the map");
  // Heights reach 16383 eighths of a cell; the eye stands well below this.
  v.check([&](std::string*) { return s.camera[2] >= 0 && s.camera[2] <= (1 << 24); },
          "camera height is not 0 to 16777216");
  v.check([&](std::string*) {
    return s.camera[3] >= 0 && s.camera[3] < 2880 && s.camera[4] >= 0 && s.camera[4] < 2880;
  }, "camera heading or pitch is not 0 to 2879");
  v.check([&](std::string*) { return s.camera[5] >= 721 && s.camera[5] <= 2159; }, "camera bank is not 721 to 2159");
  v.number("car view", s.carView, 0, 1, nullptr);
  v.number("frame-rate text", s.showFrameRate, 0, 1, nullptr);
  v.number("filtering", s.bilinear, 0, 1, nullptr);
  v.number("plain sky", s.plainSky, 0, 1, nullptr);
  v.number("interlacing", s.columnStep, 1, 2, "interlacing is not 1 or 2");
  v.number("interlace phase", s.interlacePhase, -2147483648.0, 2147483647.0, nullptr);
  v.check([&](std::string*) { return s.interlacePhase >= 0 && s.interlacePhase < s.columnStep; },
          "interlace phase is out of range");
  v.number("view distance", s.viewDistance, -2147483648.0, 2147483647.0, nullptr);
  v.number("fog start", s.fogStart, -2147483648.0, 2147483647.0, nullptr);
  v.check([&](std::string*) {
    return s.viewDistance >= 1 && s.viewDistance <= 4000 && s.fogStart >= 0 && s.fogStart <= 4000 &&
           s.fogStart != s.viewDistance;
  }, "view distance or fog start is out of range");
  for (int32& b : s.lodBand) v.number("quality", b, 1, 4000, "quality bands are not 1 to 4000");
  v.number("pause on focus loss", s.pauseOnFocusLoss, 0, 1, nullptr);
}

// The best lap of a run as a ghost: one pose per step, seconds since the lap began.
struct GhostSample {
  double t;
  int32 x, y, z, angle;
};

struct Replay {
  uint16 format = REPLAY_FORMAT_VERSION;  // as read; written is always the current one
  std::string gameVersion;
  int32 track = 1;          // from 1
  std::string trackName;
  uint64 trackHash = 0;
  ReplayStart start;
  // The steps in the file's step coding (replaySteps, setReplaySteps and
  // ReplayStepReader turn it into steps): a few bytes a step, where a step
  // in memory takes 40, so a file never costs more than its coded size.
  uint32 stepCount = 0;
  std::vector<uint8> stepCode;
  int32 lapCount = 0;       // laps in the footer, 0..10
  uint32 laps[10] = {};     // tenths
  // Format 2: the state the run ended in (replayEndDigest) and its fastest
  // lap's poses; no poses when it has no timed lap.
  uint64 endDigest = 0;
  double ghostLap = 0;      // seconds
  std::vector<GhostSample> ghost;
};

// The steps one at a time from a replay's step coding (checked when it was
// read or made): next gives false after the last.
struct ReplayStepReader {
  const uint8* p = nullptr;
  size_t left = 0;
  uint32 remaining = 0;
  ReplayStep step;  // the last one given

  explicit ReplayStepReader(const Replay& replay)
      : p(replay.stepCode.data()), left(replay.stepCode.size()), remaining(replay.stepCount) {}
  bool next();
};
std::vector<ReplayStep> replaySteps(const Replay& replay);
void setReplaySteps(Replay* replay, const std::vector<ReplayStep>& steps);

// The track a replay belongs to, as the game and the tools know it.
struct ReplayTrack {
  int32 number = 1;
  std::string name;
  uint64 hash = 0;
};

// The file's bytes (always the current format).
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

// The state of the game now, as a run that starts now would record it
// (the whole race state, the window's start fields, the world's camera, the
// bindings and the option); placeReplayStart puts exactly that back, and
// applyReplayStart puts a replay's start in place for its run (the race
// running, no screen, no pause).
ReplayStart captureReplayStart(GameWindow* window);
void placeReplayStart(const ReplayStart& start, GameWindow* window);
void applyReplayStart(const ReplayStart& start, GameWindow* window);

// FNV-1a 64 of the end of a run: the camera, the speed and steering, the lap
// state with the laps driven, the gates and the pause. The same run ends on
// the same digest wherever it is simulated (display counters, which depend
// on whether an overlay exists, are left out).
uint64 replayEndDigest(const GameWindow* window);

// ---- recording --------------------------------------------------------------

// After one step of a run: the lap number and the car's pose, with the
// step's frame rate and clock reading, which time the lap.
struct ReplayPose {
  int32 lapAfter;
  int32 x, y, z, angle;
  int32 frameRate;
  bool clockRead;
  int32 clock;
};
ReplayPose replayPose(const GameWindow* window, const StepInput& input);
// The ghost of a run from where each of its steps left the car (done of
// them): its fastest lap (of lapCount, times in tenths), timed from the
// lap's clock readings, and the lap's length in seconds. Empty when the lap
// cannot be found or timed.
std::vector<GhostSample> fastestLapGhost(const ReplayPose* path, size_t done, int32 lapCount,
                                         const uint32* lapTimes, int32 cpuMhz, double* lapSeconds);

// Collects a run's steps, delta-coded into one buffer reserved ahead, and
// the pose each left the car in, so a step costs a few bytes and no
// allocation but the buffers' amortised growth.
struct ReplayRecorder {
  std::vector<uint8> data;
  std::vector<ReplayPose> poses;
  uint32 steps = 0;
  ReplayStep last;
  ReplayStart start;

  void begin(const ReplayStart& startState);
  // The inputs a step was given and what of them it used (stepUsed after
  // it), with window as the step left it: the mouse is kept only when used,
  // the clock reading only when read.
  void add(const StepInput& input, uint8 used, const GameWindow* window);
  // The whole replay, with the run's laps (lapNo, laps), its end state and
  // its fastest lap's ghost in the footer; the step buffer moves into it.
  Replay finish(const ReplayTrack& track, GameWindow* window);
};

// Step coding shared by the recorder and the reader: appends step's change
// against previous; returns bytes appended.
size_t encodeReplayStep(const ReplayStep& previous, const ReplayStep& step, uint8* out);
const size_t REPLAY_STEP_MAX_BYTES = 1 + 16 + 4 + 8 + 4 + 4;

// Runs a replay's steps through update on window (a window of its own for
// tools and the ghost: its overlay may be null), from its start state. after,
// when given, is called after every step with the step. Returns the number
// of steps run before the run ended (menuMode set); the caller compares it
// and the laps with the replay's (verifyReplay does). Game state is left as
// the run left it.
typedef void (*ReplayStepObserver)(void* context, GameWindow* window, uint32 step, const ReplayStep& input);
uint32 simulateReplay(const Replay& replay, GameWindow* window, ReplayStepObserver after = nullptr,
                      void* context = nullptr);
// Playing: a step read a clock the record does not hold (the run cannot be
// the recorded one); set by simulateReplay and ReplaySimulation.
extern bool replayDiverged;

// The same run a slice at a time: begin puts the start in place, each run
// goes on for at most limit more steps. Between calls the caller may set the
// game state aside and put it back; the position and the divergence live
// here. replay must outlive the simulation.
struct ReplaySimulation {
  const Replay* replay = nullptr;
  ReplayStepReader reader{Replay{}};
  uint32 done = 0;        // steps run so far
  bool ended = false;     // the run ended (menuMode set) or ran out of steps
  bool diverged = false;  // a step read a clock the record does not hold

  void begin(const Replay& replay, GameWindow* window);
  // True once the run is over.
  bool run(GameWindow* window, uint32 limit, ReplayStepObserver after = nullptr, void* context = nullptr);
};

// Whether a replay proves its run: re-simulated on window (a window on the
// replay's track, prepared, as openDriveRun or the game's own make it), it
// ends on its last step with its laps and (format 2) its end state.
struct ReplayVerdict {
  bool verified = false;
  uint32 done = 0;       // steps run
  std::string why;       // when not: what differs
};
ReplayVerdict verifyReplay(const Replay& replay, GameWindow* window);
// The verdict on a simulation that ran done steps (diverged as it says),
// from the state it left.
ReplayVerdict replayVerdict(const Replay& replay, uint32 done, bool diverged, const GameWindow* window);

// Number, name and hash of track number (from 1) of a resource file; the
// hash is the one the records key the track by. The resource file names no
// track, so the name is "Track N".
std::string replayTrackName(int32 number);
bool replayTrackOf(const char* file, int32 number, ReplayTrack* track, std::string* error);

// ---- in the game ------------------------------------------------------------

// The game's own run (start-up, with the records): every run from START to
// the report card is kept in the replays folder beside the records file as
// trackN-last.rvr, and as trackN-best.rvr when it holds the track's best
// lap; that one's fastest lap is the ghost. byHash (a file of tracks of its
// own, not game2.dat) names them track-HASH-last.rvr and track-HASH-best.rvr
// by the track's content hash instead, so that they never take the place of
// the campaign's.
void enableGameReplays(bool byHash = false);
// The file a track's replay of that kind ("last", "best") is kept in.
std::string gameReplayPath(int32 index, const char* which);
// Back to no replays in the game, nothing kept (tests).
void resetGameReplays();
// Instead of the game: this replay played back in the window, ending at its
// report card; Escape stops it. Nothing is recorded or kept.
void startReplayPlayback(const Replay& replay);
// ravolt --ghost FILE: the ghost on track index (from 0, the one whose hash
// is the replay's) is the replay's fastest lap, for the whole session (a new
// best does not replace it); G toggles it as any ghost. False with error
// when the file has no lap to race against.
bool setGhostFile(const Replay& replay, int32 index, const std::string& path, std::string* error);
// The track (index from 0) of the resource file whose hash (hashes, in file
// order, as hashTracks gives them) is the replay's; false with error "PATH:
// recorded on Track N, a track FILE does not have" when none is.
bool ghostTrackOf(const Replay& replay, const std::vector<uint64_t>& hashes, const std::string& path,
                  const std::string& resourceFile, int32* index, std::string* error);
// The ghost's path as it stands (empty: no ghost).
const std::vector<GhostSample>& ghostPath();
// A best replay of the first format (no poses) found on disk is simulated
// again to make the ghost, a slice of steps per front-page frame, so that
// the page stays responsive; leaving the page or the track drops a build
// half done, and a run that does not verify gives no ghost. Sliced by
// steps, not by a clock: a step costs nearly the same everywhere on a
// track, and the frames a build takes then do not depend on the machine's
// load. About 10 ms here (15 to 20 us a step on a loaded machine) against
// the page's 100 ms between frames: unseen, and a ten-lap run's ghost is
// ready in about ten seconds. Files of the second format need none of it.
const uint32 GHOST_SLICE_STEPS = 600;
extern uint32 ghostSliceSteps;
bool ghostBuilding();
uint32 ghostBuildSteps();  // steps of the build in progress simulated so far
// The track's best replay is read and checked on a thread of its own (the
// front page goes on; a later front-page frame takes the ghost from it).
bool ghostLoading();
// Waits until a read under way is done; the next front-page frame takes it (tests, bench).
void finishGhostLoad();

// The game's window ends while a run is in progress (its frame loop ends or
// is asked to keep the run, see keepRunNow): the run ends as Escape ends it,
// its laps go into the records and its replay is kept. Nothing for a replay
// being watched, on the screens, or for a window that is not the game's.
void cutRunShort(GameWindow* window);

// The frame loop's step call for the game's window: runs the step itself
// (true) while replays are recorded or played, else leaves it to the caller.
bool replayFrame(GameWindow* window, const StepInput& input);
