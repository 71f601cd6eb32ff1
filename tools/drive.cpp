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
#include "screens/keys.h"
#include "shell/platform/headless.h"
#include "shell/startup.h"
#include "terrain/resource_check.h"
#include "terrain/voxel.h"
#include "tools/tool.h"
#include "window/game_window.h"

namespace {

const int32 KEY_ESCAPE = 1, KEY_LSHIFT = 75;

struct ScriptLine {
  long steps;
  uint8 states[16];
};

void pressCode(uint8* states, int32 code) { states[code / 8] |= (uint8)(0x80 >> (code % 8)); }
void pressAction(uint8* states, int32 action) {
  if (keys[2 * action] < 16) states[keys[2 * action]] |= keys[2 * action + 1];
}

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
    if (char* hash = strchr(text, '#')) *hash = 0;
    char* save = nullptr;
    char* word = strtok_r(text, " \t\r\n", &save);
    if (!word) continue;
    char* end = nullptr;
    long steps = strtol(word, &end, 10);
    if (*end || steps < 0) {
      fprintf(stderr, "%s: line %d: '%s' is not a step count\n", path, number, word);
      ok = false;
      break;
    }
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
      else {
        fprintf(stderr, "%s: line %d: unknown action '%s'\n", path, number, word);
        ok = false;
        break;
      }
    }
    if (ok) script->push_back(line);
  }
  fclose(f);
  return ok;
}

// Drives like a player who reads the road: it looks along a fan of rays for
// the longest stretch of road ahead, steers towards it and sets its speed
// from how sharp the turn there is.
class Autopilot {
public:
  Autopilot(GameWindow* window) : window(window) {}

  void decide(uint8* states) {
    voxel* world = window->world;
    double metresPerCell = window->worldWidth / MAP_SIZE;
    double cx = world->camX / 256.0, cy = world->camY / 256.0;
    const int32 fan = 40;        // rays each side
    const int32 spread = 10;     // 2880ths between rays (1.25 degrees)
    const double reach = 160.0;  // metres looked ahead
    double limit = reach / metresPerCell;
    bool onRoad = drivable(cellAt(world, world->camX, world->camY));
    double lengths[2 * fan + 1];
    double best = 0;
    for (int32 i = -fan; i <= fan; i++) {
      int32 angle = world->camAngle + i * spread;
      // Off the road the nearest road counts, not the (empty) road ahead.
      double length = onRoad ? roadLength(cx, cy, angle, limit) : limit - distanceToRoad(cx, cy, angle, limit);
      lengths[i + fan] = length * metresPerCell;
      if (lengths[i + fan] > best) best = lengths[i + fan];
    }
    // Aim at the middle of the rays that see nearly as far as the best one,
    // preferring those nearest straight ahead.
    double sum = 0, weight = 0;
    for (int32 i = -fan; i <= fan; i++)
      if (lengths[i + fan] >= best * 0.92) {
        double w = 1.0 / (1.0 + abs(i) * 0.02);
        sum += i * spread * w;
        weight += w;
      }
    double aim = weight > 0 ? sum / weight : 0;  // 2880ths, left positive
    // Nothing in sight: turn until something is.
    if (best <= 0) aim = 2 * fan * spread;

    int32 rate = window->frameRate;
    // The heading should close on the aim within about a quarter second.
    double wanted = aim / (0.25 * rate);
    int32 stepSize = 200 / rate;
    if (wanted > stepSize * 0.5 && angvel < wanted)
      pressAction(states, LEFT);
    else if (wanted < -stepSize * 0.5 && angvel > wanted)
      pressAction(states, RIGHT);

    // Brake when even the tightest turn the grip allows at this speed,
    // towards the aim, runs off the road before the car could stop.
    double target = 100.0;
    if (!onRoad) {
      target = 6.0;
    } else if (lengths[fan] < reach * 0.9) {
      double radius = vvv * vvv / (9.8 * df * 0.95);  // metres
      double curvature = radius > 0.5 ? metresPerCell / radius : 2.0;  // per cell
      // Any turn up to the tightest will do; the straight ahead too.
      double free = lengths[fan];
      for (double share : {0.25, 0.5, 0.75, 1.0})
        free = std::max(free, arcLength(cx, cy, world->camAngle,
                                        (aim >= 0 ? share : -share) * curvature, limit) *
                                  metresPerCell);
      double stopping = vvv * vvv / (2 * 9.0) + vvv * 0.2 + 3.0;
      if (free < stopping) target = std::max(6.0, vvv * 0.9);
    }
    // Never coast: at high frame rates the drag of a coasting step slows
    // the car more than the brakes do.
    if (vvv > target)
      pressAction(states, BRAKE);
    else
      pressAction(states, ACCEL);
  }

private:
  GameWindow* window;

  static bool drivable(uint16 cell) {
    int surface = cell >> 14;
    return surface == 0 || surface == 2;
  }
  bool drivableAt(double x, double y) const {
    int32 row = (int32)floor(x), column = (int32)floor(y);
    if (row < 0 || row >= MAP_SIZE || column < 0 || column >= MAP_SIZE) return false;
    return drivable(window->world->heightMap[row * MAP_SIZE + column]);
  }

  // Cells of road from (x, y) along heading angle, up to limit cells.
  double roadLength(double x, double y, int32 angle, double limit) const {
    double a = angle * M_PI / 1440.0;
    double dx = -sin(a), dy = cos(a);
    for (double d = 0.5; d < limit; d += 0.5)
      if (!drivableAt(x + dx * d, y + dy * d)) return d;
    return limit;
  }

  // Cells to the first road cell along heading angle; limit when none.
  double distanceToRoad(double x, double y, int32 angle, double limit) const {
    double a = angle * M_PI / 1440.0;
    double dx = -sin(a), dy = cos(a);
    for (double d = 0.5; d < limit; d += 0.5)
      if (drivableAt(x + dx * d, y + dy * d)) return d;
    return limit;
  }

  // Cells of road along an arc of the given curvature (radians per cell,
  // left positive), up to limit cells or a half turn.
  double arcLength(double x, double y, int32 angle, double curvature, double limit) const {
    double a = angle * M_PI / 1440.0;
    for (double d = 0.5; d < limit; d += 0.5) {
      a += curvature * 0.5;
      x -= sin(a) * 0.5;
      y += cos(a) * 0.5;
      if (!drivableAt(x, y)) return d;
      if (fabs(curvature) * d > M_PI) return limit;
    }
    return limit;
  }
};

// Reads the store up to track number (from 1) and prepares its terrain.
voxel* prepareTrack(int track, char** info) {
  voxel* world = new voxel(&td, info);
  for (int n = 1; n < track; n++) {
    world->load(td.lightY, td.lightX, td.lightZ, td.smoothRadius, td.smoothWeight, td.ambient,
                td.normalSpan);
    delete[] *info;
    *info = nullptr;
    if (!world->loadFront(&td, info)) {
      delete world;
      return nullptr;
    }
  }
  world->load(td.lightY, td.lightX, td.lightZ, td.smoothRadius, td.smoothWeight, td.ambient,
              td.normalSpan);
  return world;
}

Subcommand* driveCommand();

int drive(int argc, char** argv) {
  if (argc < 3) return usageError(*driveCommand());
  const char* file = argv[1];
  char* end = nullptr;
  long track = strtol(argv[2], &end, 10);
  if (*end || track < 1) return usageError(*driveCommand());
  bool autopilot = false;
  const char* scriptPath = nullptr;
  const char* tracePath = nullptr;
  long rate = 100;
  for (int i = 3; i < argc; i++) {
    if (!strcmp(argv[i], "--autopilot")) {
      autopilot = true;
    } else if (!strcmp(argv[i], "--script") && i + 1 < argc) {
      scriptPath = argv[++i];
    } else if (!strcmp(argv[i], "--trace") && i + 1 < argc) {
      tracePath = argv[++i];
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
  if (autopilot == (scriptPath != nullptr)) {
    fprintf(stderr, "drive: give exactly one of --autopilot and --script FILE\n");
    return 2;
  }

  std::vector<ScriptLine> script;
  if (scriptPath && !readScript(scriptPath, &script)) return 1;

  std::string error;
  if (!checkResourceFile(file, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  resourceFileName = file;
  char* info = nullptr;
  voxel* world = prepareTrack((int)track, &info);
  if (!world) {
    fprintf(stderr, "%s: there is no track %ld\n", file, track);
    return 1;
  }

  FILE* trace = nullptr;
  if (tracePath) {
    trace = fopen(tracePath, "w");
    if (!trace) {
      fprintf(stderr, "%s: cannot write the trace\n", tracePath);
      delete world;
      return 1;
    }
    fprintf(trace, "step,camX,camY,camZ,camAngle,camPitch,vvv,angvel,acc,df,skid,lapNo\n");
  }

  GameWindow* window = new GameWindow(world, update);
  applyApplicationSettings(window, processor, fps);
  window->trackInfo = reinterpret_cast<int32*>(info);
  window->worldWidth = td.worldWidth;
  window->eyeHeight = td.eyeHeight;
  uint32* overlay = new uint32[SCREEN_WORDS]();
  window->overlay = overlay;
  window->trackLoaded = true;

  // A run starts as the front page's start button starts it.
  const bigtime_t start = 1000000;
  headless::useVirtualClock(start);
  headless::forceFocus(1);
  headless::clearKeys();
  splashScreen = 0;
  init = true;
  window->menuMode = false;
  memset(overlay, 0, SCREEN_WORDS * sizeof *overlay);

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
      while (scriptLine < script.size() && scriptLeft == 0) {
        scriptLine++;
        if (scriptLine < script.size()) scriptLeft = script[scriptLine].steps;
      }
      if (scriptLine >= script.size()) {
        scriptDone = true;
        break;
      }
      memcpy(states, script[scriptLine].states, 16);
      scriptLeft--;
    }
    step++;
    bigtime_t now = start + step * 1000000 / rate;
    headless::advanceClock(now - system_time());
    window->frameRate = (int32)rate;
    headless::setKeyStates(states);
    double before = vvv;
    update(window);
    uint16 surface = cellAt(world, world->camX, world->camY) >> 14;
    if (surface == 1 || surface == 3) offRoad++;
    if (skid) sliding++;
    if (before > 1.0 && vvv == 0 && !window->menuMode) stops++;
    if (trace)
      fprintf(trace, "%ld,%d,%d,%d,%d,%d,%.6f,%d,%d,%.6f,%d,%d\n", step, world->camX, world->camY,
              world->camZ, world->camAngle, world->camPitch, vvv, angvel, acc, df, skid ? 1 : 0,
              lapNo);
    if (window->menuMode) {
      ended = true;
      break;
    }
  }

  int32 done = lapNo < 0 ? 0 : lapNo > 10 ? 10 : lapNo;
  for (int32 i = 0; i < done; i++)
    printf("Lap %d: %ld.%lds\n", i + 1, (long)(laps[i] / 10), (long)(laps[i] % 10));
  printf("qualified: %s\n", qualified ? "yes" : "no");

  // How the drive went, for whoever tunes the autopilot or the tracks.
  fprintf(stderr, "drive: %ld steps, %.1f%% off the road, %.1f%% sliding, %ld dead stops\n", step,
          step ? 100.0 * offRoad / step : 0.0, step ? 100.0 * sliding / step : 0.0, stops);
  if (trace) fclose(trace);
  headless::clearKeys();
  headless::forceFocus(-1);
  headless::useRealClock();
  window->overlay = nullptr;
  delete window;
  delete[] overlay;
  delete world;
  delete[] info;
  if (!ended && !scriptDone) {
    fprintf(stderr, "drive: no end of the run after %ld steps\n", step);
    return 1;
  }
  return 0;
}

RAVOLT_SUBCOMMAND(drive_cmd, "drive", "FILE TRACK [--autopilot | --script FILE] [--frame-rate N] [--trace CSV]",
                  "run the game step on track TRACK (from 1) with a virtual clock; print the lap times", drive);

Subcommand* driveCommand() { return &drive_cmd_command; }

}  // namespace
