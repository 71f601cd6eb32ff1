// ravolt-tool drive: runs the real game step on a prepared track with a
// virtual clock, the keys coming from a script or from an autopilot.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "race/game_state.h"
#include "race/race.h"
#include "race/race_internal.h"
#include "race/replay.h"
#include "screens/keys.h"
#include "shell/platform/headless.h"
#include "shell/startup.h"
#include "shell/platform/be_storage.h"
#include "terrain/resource_check.h"
#include "terrain/resource_format.h"
#include "terrain/track_info.h"
#include "terrain/voxel.h"
#include "tools/autopilot.h"
#include "tools/track_loader.h"
#include "tools/drive.h"
#include "tools/tool.h"
#include "window/game_window.h"

namespace {

// Steps the game by calling update() directly, once per virtual frame, so a run does not depend on
// how fast the machine is. drive() parses the options, reads the script, opens the run, then
// loops: keys from the autopilot or the script, clock forward, input read, update, measurements.
// The run's state lives partly in DriveRun and partly in the game's globals, such as td, vvv,
// lapNo and laps. openDriveRun must come before the loop, and closeDriveRun after the last use of
// the window.
const int32 KEY_ESCAPE = 1, KEY_LSHIFT = 75, KEY_BACKSPACE = 30, KEY_ENTER = 71;

// One script line: a key map and the number of steps it is held. With 0 steps the line is read but
// never applied.
struct ScriptLine {
  long steps;
  uint8 states[16];
};

// Keys are bits in a 16-byte map, the highest bit of a byte first, so codes 0 to 127 fit. Code 75
// goes to byte 9, and 75 % 8 = 3 gives the mask 0x10.
void pressCode(uint8* states, int32 code) { states[code / 8] |= (uint8)(0x80 >> (code % 8)); }

// Lines "STEPS ACTION ACTION ..."; '#' starts a comment.
bool readScript(const char* path, std::vector<ScriptLine>* script) {
  FILE* f = fopen(path, "r");
  if (!f) {
    fprintf(stderr, "%s: cannot open the script\n", path);
    return false;
  }
  char text[1024];
  int number = 0;
  bool ok = true;
  while (ok && fgets(text, sizeof text, f)) {
    number++;
    // Cutting at '#' comes before splitting, so a line with only a comment yields no word and is
    // skipped like a blank one.
    if (char* hash = strchr(text, '#')) *hash = 0;
    char* save = nullptr;
    char* word = strtok_r(text, " \t\r\n", &save);
    if (!word) continue;
    char* end = nullptr;
    long steps = strtol(word, &end, 10);
    // strtol stops at the first character it cannot use, so "12x" leaves *end at 'x' and is
    // refused.
    if (*end || steps < 0) {
      fprintf(stderr, "%s: line %d: '%s' is not a step count\n", path, number, word);
      ok = false;
      break;
    }
    // The braces zero the key map. A line with a count and no actions therefore drives with every
    // key released.
    ScriptLine line{steps, {}};
    while ((word = strtok_r(nullptr, " \t\r\n", &save))) {
      int32 action = -1;
      for (int32 a = 0; a < ACTION_COUNT; a++)
        if (!strcmp(word, actionNames[a])) action = a;
      if (action >= 0)
        pressAction(line.states, action);
      else if (!strcmp(word, "ESCAPE"))
        pressCode(line.states, KEY_ESCAPE);
      else if (!strcmp(word, "LSHIFT"))
        pressCode(line.states, KEY_LSHIFT);
      else if (!strcmp(word, "RESTART"))  // Backspace: the run again from the start
        pressCode(line.states, KEY_BACKSPACE);
      else if (!strcmp(word, "RESPAWN"))  // Enter: the car back at the lap's last gate
        pressCode(line.states, KEY_ENTER);
      else {
        fprintf(stderr, "%s: line %d: unknown action '%s'\n", path, number, word);
        ok = false;
        break;
      }
    }
    // After an unknown action the half-read line is dropped, and the false result tells the caller
    // not to use the earlier lines either.
    if (ok) script->push_back(line);
  }
  fclose(f);
  return ok;
}

// drive() needs the command for its usage errors, while the command's registration needs drive().
// This declaration breaks the circle.
Subcommand* driveCommand();

}  // namespace

bool openDriveRun(const char* file, int track, DriveRun* run, std::string* error, bool check) {
  // A false return can leave run partly filled or empty; closeDriveRun copes with both because it
  // skips or deletes null pointers.
  if (check && !checkResourceFile(file, error)) return false;
  resourceFileName = file;
  run->world = openTrackWorld(file, track, &run->info);
  if (!run->world) {
    *error = std::string(file) + ": there is no track " + std::to_string(track);
    return false;
  }
  startDriveRun(run);
  return true;
}

void startDriveRun(DriveRun* run) {
  GameWindow* window = new GameWindow(run->world, update);
  run->window = window;
  applyApplicationSettings(window, processor, fps);
  window->trackInfo = reinterpret_cast<int32*>(run->info);
  // td must already hold this track's record, since the world's width and the eye height are taken
  // from it.
  window->worldWidth = td.worldWidth;
  window->eyeHeight = td.eyeHeight;
  // The parentheses zero the overlay. It belongs to run, and the window only borrows it.
  run->overlay = new uint32[SCREEN_WORDS]();
  window->overlay = run->overlay;
  window->trackLoaded = true;

  // A run starts as the front page's start button starts it, the camera
  // already at the start (as the front page's first step puts it).
  headless::useVirtualClock(DRIVE_CLOCK_START);
  headless::forceFocus(1);
  headless::clearKeys();
  splashScreen = 0;
  init = false;
  TrackInfo{window->trackInfo}.placeCamera(run->world);
  window->menuMode = false;
}

void closeDriveRun(DriveRun* run) {
  headless::clearKeys();
  headless::forceFocus(-1);
  headless::useRealClock();
  // The borrowed overlay is taken from the window before both are deleted. The window goes before
  // the world it was built on, and the final reset of run makes a second call delete only nulls.
  if (run->window) run->window->overlay = nullptr;
  delete run->window;
  delete[] run->overlay;
  delete run->world;
  delete[] run->info;
  *run = DriveRun{};
}

void printDriveLaps() {
  int32 done = lapsDriven(lapNo);
  // Lap times are whole tenths of a second: 754 prints as 75.4s.
  for (int32 i = 0; i < done; i++)
    printf("Lap %d: %ld.%lds\n", i + 1, (long)(laps[i] / 10), (long)(laps[i] % 10));
  printf("qualified: %s\n", qualified ? "yes" : "no");
}

namespace {

int drive(int argc, char** argv) {
  if (argc < 3) return usageError(*driveCommand());
  const char* file = argv[1];
  char* end = nullptr;
  long track = strtol(argv[2], &end, 10);
  // The whole argument must be a number, so "2a" gets the usage text just as 0 does.
  if (*end || track < 1) return usageError(*driveCommand());
  bool autopilot = false;
  const char* scriptPath = nullptr;
  const char* tracePath = nullptr;
  const char* recordPath = nullptr;
  long rate = 100;
  for (int i = 3; i < argc; i++) {
    // An option that takes a value but stands last on the line matches no branch and ends in the
    // usage error.
    if (!strcmp(argv[i], "--autopilot")) {
      autopilot = true;
    } else if (!strcmp(argv[i], "--script") && i + 1 < argc) {
      scriptPath = argv[++i];
    } else if (!strcmp(argv[i], "--trace") && i + 1 < argc) {
      tracePath = argv[++i];
    } else if (!strcmp(argv[i], "--record") && i + 1 < argc) {
      recordPath = argv[++i];
    } else if (!strcmp(argv[i], "--frame-rate") && i + 1 < argc) {
      rate = strtol(argv[++i], &end, 10);
      if (*end || rate < 1 || rate > 1000) {
        fprintf(stderr, "drive: --frame-rate: '%s' is not a whole number from 1 to 1000\n", argv[i]);
        return 2;
      }
    } else {
      return usageError(*driveCommand());
    }
  }
  // The two sides are equal when both sources are given or neither is, and both cases are refused.
  if (autopilot == (scriptPath != nullptr)) {
    fprintf(stderr, "drive: give exactly one of --autopilot and --script FILE\n");
    return 2;
  }

  std::vector<ScriptLine> script;
  if (scriptPath && !readScript(scriptPath, &script)) return 1;

  std::string error;
  ReplayTrack replayTrack;
  // The track's identity for the recording is fetched before the run opens, so a failure here has
  // nothing to release.
  if (recordPath && !replayTrackOf(file, (int32)track, &replayTrack, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  DriveRun run;
  if (!openDriveRun(file, (int)track, &run, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    closeDriveRun(&run);
    return 1;
  }
  voxel* world = run.world;
  GameWindow* window = run.window;

  FILE* trace = nullptr;
  if (tracePath) {
    trace = fopen(tracePath, "w");
    if (!trace) {
      fprintf(stderr, "%s: cannot write the trace\n", tracePath);
      closeDriveRun(&run);
      return 1;
    }
    fprintf(trace, "step,camX,camY,camZ,camAngle,camPitch,vvv,angvel,acc,df,skid,lapNo\n");
  }
  const bigtime_t start = DRIVE_CLOCK_START;
  ReplayRecorder recorder;
  // The start state has to be captured before the first update changes it.
  if (recordPath) recorder.begin(captureReplayStart(window));

  Autopilot pilot(window);
  size_t scriptLine = 0;
  long scriptLeft = script.empty() ? 0 : script[0].steps;
  // Ten laps of well over ten minutes each would be no race at all.
  const long limit = rate * 60 * 120;
  long step = 0;
  bool ended = false, scriptDone = false;
  long offRoad = 0, sliding = 0, stops = 0;
  while (step < limit) {
    uint8 states[16] = {};
    if (autopilot) {
      pilot.decide(states);
    } else {
      // A loop rather than a single test, so that several lines with 0 steps in a row are all
      // passed over before a key map is chosen.
      while (scriptLine < script.size() && scriptLeft == 0) {
        scriptLine++;
        if (scriptLine < script.size()) scriptLeft = script[scriptLine].steps;
      }
      // The script ran out before this step was counted, so step holds only the updates really
      // made.
      if (scriptLine >= script.size()) {
        scriptDone = true;
        break;
      }
      memcpy(states, script[scriptLine].states, 16);
      scriptLeft--;
    }
    step++;
    // The time is worked out from the total step count, so rounding does not add up. At 60 per
    // second the first three steps fall 16666, 33333 and 50000 microseconds after the start.
    bigtime_t now = start + step * 1000000 / rate;
    headless::advanceClock(now - system_time());
    window->frameRate = (int32)rate;
    headless::setKeyStates(states);
    double before = vvv;
    // The input is read once, after the clock and keys are set, and the same value goes to update
    // and the recorder. Reading it twice could let the recording differ from the run.
    const StepInput input = readStepInput(window);
    update(window, input);
    if (recordPath) recorder.add(input, stepUsed, window);
    // The top two bits of the cell under the camera, read after the move, give a surface from 0 to
    // 3. A cell of 0x4123 gives 1 and counts as off the road.
    uint16 surface = cellAt(world, world->camX, world->camY) >> 14;
    if (surface == 1 || surface == 3) offRoad++;
    if (skid) sliding++;
    // A dead stop is a fall of vvv from above 1.0 to exactly 0 within one step. Slowing down
    // gradually does not count, nor does the step that returns to the menu.
    if (before > 1.0 && vvv == 0 && !window->menuMode) stops++;
    if (trace)
      fprintf(trace, "%ld,%d,%d,%d,%d,%d,%.6f,%d,%d,%.6f,%d,%d\n", step, world->camX, world->camY,
              world->camZ, world->camAngle, world->camPitch, vvv, angvel, acc, df, skid ? 1 : 0,
              lapNo);
    // startDriveRun cleared menuMode, so finding it set means the run is over. The test comes last
    // so that the final step is still recorded, counted and traced.
    if (window->menuMode) {
      ended = true;
      break;
    }
  }

  printDriveLaps();

  // How the drive went, for whoever tunes the autopilot or the tracks.
  fprintf(stderr, "drive: %ld steps, %.1f%% off the road, %.1f%% sliding, %ld dead stops\n", step,
          step ? 100.0 * offRoad / step : 0.0, step ? 100.0 * sliding / step : 0.0, stops);
  if (trace) fclose(trace);
  int status = 0;
  // A recording that cannot be written changes only the exit status; the lap times are already
  // printed.
  if (recordPath) {
    // Only a run that ended (ten laps or Escape) is one a replay can prove.
    if (!ended) {
      fprintf(stderr, "%s: not written: the run did not end (no tenth lap, no ESCAPE)\n", recordPath);
      status = 1;
    } else if (!writeReplayFile(recordPath, recorder.finish(replayTrack, window), &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      status = 1;
    }
  }
  // recorder.finish still reads the window, so the run is released only after the recording is
  // dealt with.
  closeDriveRun(&run);
  // Running out of script lines is a normal end. Only reaching the step limit is reported as a
  // failure here.
  if (!ended && !scriptDone) {
    fprintf(stderr, "drive: no end of the run after %ld steps\n", step);
    return 1;
  }
  return status;
}

RAVOLT_SUBCOMMAND(drive_cmd, "drive",
                  "FILE TRACK [--autopilot | --script FILE] [--frame-rate N] [--trace CSV] [--record RVR]",
                  "run the game step on track TRACK (from 1) with a virtual clock; print the lap times", drive);

Subcommand* driveCommand() { return &drive_cmd_command; }

}  // namespace
