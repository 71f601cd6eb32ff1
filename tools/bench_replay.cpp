// Replay and ghost figures: what recording adds to a game step and what the
// ghost adds to a race frame, against the frame period of 100 frames a second.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file_writer.h"
#include "race/game_state.h"
#include "race/race.h"
#include "race/records.h"
#include "race/replay.h"
#include "shell/platform/headless.h"
#include "terrain/ghost.h"
#include "terrain/renderer.h"
#include "terrain/track_info.h"
#include "terrain/voxel.h"
#include "tools/autopilot.h"
#include "tools/bench.h"
#include "tools/track_loader.h"
#include "window/game_window.h"

namespace {

using Clock = std::chrono::steady_clock;
const double FRAME_US = 10000.0;  // one frame at 100 frames a second

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Recording a step: its inputs taken around the step and coded into the
// buffer. The inputs change as a player's do: steering every few steps, the
// frame rate by one now and then, the lap clock read once a lap.
double recordMicrosPerStep(GameWindow* window) {
  const int32 steps = 200000;
  std::vector<double> rounds;
  for (int round = 0; round < 5; round++) {
    ReplayRecorder recorder;
    recorder.begin(captureReplayStart(window));
    auto t0 = Clock::now();
    for (int32 i = 0; i < steps; i++) {
      StepInput input;
      input.frameRate = 99 + (i / 37) % 3;
      input.keys[12] = (i / 23) % 2 ? 0x01 : 0x09;
      input.focus = true;
      input.clockRead = true;
      input.clock = i;
      recorder.add(input, i % 5000 == 0 ? STEP_USED_CLOCK : 0, window);
    }
    rounds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / steps);
  }
  return median(rounds);
}

// The ghost 20 cells ahead on the track's start (the picture at its largest
// in normal play), its preparation and blending over a whole frame's blocks.
double ghostMicrosPerFrame(GameWindow* window, const int32* info) {
  voxel* v = window->world;
  std::vector<uint32> out((size_t)16 * (480 + 3));
  GhostSprite keptSprite = ghostSprite;
  if (ghostSprite.pixels.empty()) {
    ghostSprite.width = 64;
    ghostSprite.height = 40;
    ghostSprite.pixels.assign(64 * 40, 0xFF80C0FF);
  }
  v->camX = info[0], v->camY = info[1], v->camZ = info[2], v->camAngle = ((info[3] % 2880) + 2880) % 2880;
  v->camPitch = 1440, v->camRoll = 1440;
  double a = v->camAngle * 2 * 3.14159265358979 / 2880;
  ghostPose = GhostPose{true, v->camX - (int32)(20 * 256 * sin(a)), v->camY + (int32)(20 * 256 * cos(a)), v->camZ,
                        v->camAngle};
  std::vector<double> rounds;
  for (int round = 0; round < 5; round++) {
    const int frames = 2000;
    auto t0 = Clock::now();
    for (int f = 0; f < frames; f++) {
      prepareGhost(window);
      for (int32 c = 0; c < 640; c += 16) drawGhostBlock(c, 16, 1, 480, out.data(), 16);
    }
    rounds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / frames);
  }
  bool shown = ghostInFrame();
  ghostPose = GhostPose{};
  ghostSprite = keptSprite;
  return shown ? median(rounds) : 0.0;
}

struct GhostBuildFigures {
  double readMs = 0, sliceMsMedian = 0, sliceMsMax = 0;
  size_t slices = 0, steps = 0;
};

// The ghost's build on the front page: a ten-lap run the autopilot drives on
// the track, read back from its file and simulated again in the game's
// slices of steps, each timed.
GhostBuildFigures ghostBuild(GameWindow* window, const int32* info) {
  GhostBuildFigures figures;
  std::vector<uint32> overlay(SCREEN_WORDS);
  std::vector<int32> trackInfo(info, info + lastTrackInfoCount);
  window->overlay = overlay.data();
  window->trackInfo = trackInfo.data();
  window->trackLoaded = true;
  headless::useVirtualClock(1000000);
  headless::forceFocus(1);
  resetGameState();
  splashScreen = 0;
  init = false;
  TrackInfo{window->trackInfo}.placeCamera(window->world);
  window->menuMode = false;
  ReplayRecorder recorder;
  recorder.begin(captureReplayStart(window));
  Autopilot pilot(window);
  for (int32 i = 0; i < 100 * 60 * 30 && !window->menuMode; i++) {
    uint8 states[16] = {};
    pilot.decide(states);
    headless::advanceClock(10000);
    window->frameRate = 100;
    headless::setKeyStates(states);
    const StepInput input = readStepInput(window);
    update(window, input);
    recorder.add(input, stepUsed, window);
  }
  headless::clearKeys();
  std::vector<uint8> bytes = serializeReplay(recorder.finish({1, "Track 1", 0}, window));
  std::vector<double> reads, slices;
  Replay run;
  for (int round = 0; round < 3; round++) {
    std::string error;
    auto t0 = Clock::now();
    parseReplay(bytes.data(), bytes.size(), "bench", &run, &error);
    reads.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    ReplaySimulation simulation;
    simulation.begin(run, window);
    for (bool over = false; !over;) {
      auto s0 = Clock::now();
      over = simulation.run(window, GHOST_SLICE_STEPS);
      slices.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s0).count());
    }
    figures.steps = simulation.done;
  }
  figures.readMs = median(reads);
  figures.slices = slices.size() / 3;
  figures.sliceMsMedian = median(slices);
  figures.sliceMsMax = *std::max_element(slices.begin(), slices.end());
  headless::forceFocus(-1);
  headless::useRealClock();
  resetGameState();
  window->overlay = nullptr;
  window->trackInfo = nullptr;
  return figures;
}

// The game's own step call (replayFrame) around a run's end, with the
// records and replays kept through the file writer's thread as in the game:
// the call that ends a ten-lap autopilot run, the longest of the report
// card's and the front page's calls after it, and, as at the next launch,
// the front page's calls while the ghost is prepared from the best replay
// on disk (the first, which starts the file's read on its own thread, and
// the longest of the following 200, one of which takes it). The step
// calls only: drawing a frame costs the same before and after.
struct RunEndFigures {
  double endMs = 0, afterMaxMs = 0, prepareMs = 0, prepareMaxMs = 0;
  bool ghost = false;
};

RunEndFigures runEndFrames(GameWindow* window, const int32* info) {
  RunEndFigures figures;
  char folderTemplate[] = "/tmp/ravolt-bench-XXXXXX";
  if (!mkdtemp(folderTemplate)) return figures;
  const std::string folder = folderTemplate;
  std::vector<uint32> overlay(SCREEN_WORDS);
  std::vector<int32> trackInfo(info, info + lastTrackInfoCount);
  window->overlay = overlay.data();
  window->trackInfo = trackInfo.data();
  window->trackLoaded = true;
  window->ownsWorld = true;  // the game's window: its runs are recorded
  window->world->trackIndex = 0;
  headless::useVirtualClock(1000000);
  headless::forceFocus(1);
  records = RecordBook();
  records.enabled = true;
  records.path = folder + "/records";
  records.trackHashes = {1};
  enableGameReplays();
  startFileWriter();
  resetGameState();
  splashScreen = 0;
  init = false;
  TrackInfo{window->trackInfo}.placeCamera(window->world);
  window->menuMode = true;
  auto call = [&] {
    auto t0 = Clock::now();
    replayFrame(window, readStepInput(window));
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  };
  window->frameCallback = [](GameWindow* w, const StepInput&) { w->menuMode = false; };  // START
  call();
  window->frameCallback = update;
  Autopilot pilot(window);
  for (int32 i = 0; i < 100 * 60 * 30 && !window->menuMode; i++) {
    uint8 states[16] = {};
    pilot.decide(states);
    headless::advanceClock(10000);
    window->frameRate = 100;
    headless::setKeyStates(states);
    double ms = call();
    if (window->menuMode) figures.endMs = ms;
  }
  headless::clearKeys();
  // The report card, a click (the track again), the front page.
  for (int32 i = 0; i < 60; i++) {
    headless::advanceClock(100000);
    if (i == 30) {
      qualified = false;
      window->mousePressed = B_PRIMARY_MOUSE_BUTTON;
    }
    figures.afterMaxMs = std::max(figures.afterMaxMs, call());
  }
  stopFileWriter();  // the files are on disk
  // The next launch: the ghost from the best replay.
  resetGameReplays();
  enableGameReplays();
  for (int32 i = 0; i <= 200; i++) {
    headless::advanceClock(100000);
    double ms = call();
    if (i == 0) {
      figures.prepareMs = ms;
      finishGhostLoad();  // the read's own thread, not timed: the frames go on meanwhile
    } else
      figures.prepareMaxMs = std::max(figures.prepareMaxMs, ms);
  }
  figures.ghost = !ghostPath().empty();
  resetGameReplays();
  records = RecordBook();
  window->ownsWorld = false;
  headless::forceFocus(-1);
  headless::useRealClock();
  resetGameState();
  window->overlay = nullptr;
  window->trackInfo = nullptr;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return figures;
}

}  // namespace

int benchReplay(voxel* world, const char* file) {
  GameWindow* window = new GameWindow(world, update);
  applyApplicationSettings(window, 2147, 100.0);
  window->worldWidth = td.worldWidth;
  window->eyeHeight = td.eyeHeight;
  window->fbLeft = window->fbTop = 0;
  window->fbRight = 639;
  window->fbBottom = 479;
  std::string dir = file;
  size_t slash = dir.rfind('/');
  std::string error;
  loadGhostSprite((slash == std::string::npos ? std::string(".") : dir.substr(0, slash)) + "/ghost.png", &error);
  double record = recordMicrosPerStep(window);
  double ghost = lastTrackInfo && lastTrackInfoCount >= 6 ? ghostMicrosPerFrame(window, lastTrackInfo) : 0.0;
  GhostBuildFigures build;
  if (lastTrackInfo && lastTrackInfoCount >= INFO_BASE_ENTRIES) build = ghostBuild(window, lastTrackInfo);
  RunEndFigures end;
  if (lastTrackInfo && lastTrackInfoCount >= INFO_BASE_ENTRIES && !ghostSprite.pixels.empty())
    end = runEndFrames(window, lastTrackInfo);
  ghostSprite = GhostSprite{};
  delete window;
  printf("record_us_per_step: %.3f\n", record);
  printf("record_percent_of_frame: %.4f\n", 100.0 * record / FRAME_US);
  printf("ghost_us_per_frame: %.2f\n", ghost);
  printf("ghost_percent_of_frame: %.3f\n", 100.0 * ghost / FRAME_US);
  // The front page shows a frame every 100 ms: slices is also the build's length in tenths of a second.
  printf("ghost_build_steps: %zu\n", build.steps);
  printf("ghost_build_read_ms: %.2f\n", build.readMs);
  printf("ghost_build_slices: %zu\n", build.slices);
  printf("ghost_build_slice_ms_median: %.2f\n", build.sliceMsMedian);
  printf("ghost_build_slice_ms_max: %.2f\n", build.sliceMsMax);
  printf("run_end_step_ms: %.2f\n", end.endMs);
  printf("run_end_next_steps_ms_max: %.2f\n", end.afterMaxMs);
  printf("ghost_prepare_step_ms: %.2f\n", end.prepareMs);
  printf("ghost_prepare_next_steps_ms_max: %.2f\n", end.prepareMaxMs);
  printf("ghost_prepared: %s\n", end.ghost ? "yes" : "no");
  return 0;
}
