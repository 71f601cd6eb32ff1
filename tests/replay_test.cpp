// Replays: the file's round trip and its damaged forms, and a recorded run
// re-simulated on the real step ending exactly where it ended.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <tuple>
#include <functional>
#include <string>
#include <vector>

#include "race/replay.h"
#include "race_fixture.h"
#include "shell/platform/headless.h"

namespace {

Replay sampleReplay() {
  Replay r;
  r.gameVersion = "0.1.0";
  r.track = 2;
  r.trackName = "Redcliff Lakes";
  r.trackHash = 0x0123456789ABCDEFull;
  memcpy(r.start.bindings, defaultKeys, sizeof r.start.bindings);
  r.start.camera[0] = r.start.camera[1] = 1000 * 256;
  r.start.camera[4] = r.start.camera[5] = 1440;
  r.start.race.lap_time = 123456;
  r.start.race.angvel = -40;
  std::vector<ReplayStep> steps;
  for (int i = 0; i < 40; i++) {
    ReplayStep s;
    s.keys[i % 16] = (uint8)(i < 20 ? 0x80 : 0);
    s.focus = i != 7;
    s.frameRate = 95 + i % 7;
    s.mouseX = i > 30 ? 100.5f + (float)i : 0.0f;
    s.mouseY = i > 30 ? 17.25f : 0.0f;
    s.buttons = i == 12 ? 1 : 0;
    s.clockRead = i % 13 == 5;
    s.clock = s.clockRead ? -2000000000 + i : 0;
    steps.push_back(s);
  }
  setReplaySteps(&r, steps);
  r.lapCount = 3;
  r.laps[0] = 539;
  r.laps[1] = 505;
  r.laps[2] = 4;
  r.endDigest = 0xFEEDFACE12345678ull;
  r.ghostLap = 50.5;
  for (int i = 0; i <= 10; i++) r.ghost.push_back({5.05 * i, 1000 * 256 + 300 * i, 900 * 256 - 77 * i, 4000 + i, 2879 - i});
  return r;
}

// Sets every start field the table names to a value of its range that is
// none of the defaults (each its own, from n), so a field the writer or the
// reader skips, or two fields swapped, shows.
struct Unusual {
  int n = 0, camera = 0;
  template <class T>
  void number(const char* what, T& v, double low, double high, const char*) {
    n++;
    if constexpr (std::is_same_v<T, bool>) {
      v = !v;
    } else if constexpr (std::is_same_v<T, int32>) {
      // Fields checked together with others get values that fit them.
      const std::string name = what;
      const int32 cameraValues[6] = {1001 * 256 + 5, 990 * 256 + 3, 5000, 17, 1500, 1441};
      if (name == "camera") v = cameraValues[camera++];
      else if (name == "interlace phase") v = 1;
      else if (name == "view distance") v = 1234;
      else if (name == "fog start") v = 987;
      else if (high - low > 1e6) v = 100000 + n;
      else v = v == (int32)high ? (int32)low : (int32)high;
    } else {
      v = (T)(low + (std::min(high, 1e4) - low) * (0.1 + 0.013 * n));
    }
  }
  void bytes(const char*, uint8* data, size_t size) {
    for (size_t i = 0; i < size; i++) data[i] = (uint8)((n + i * 3) % 16);
    n++;
  }
  template <class C>
  void check(C&&, const char*) {}
};

// Each field's name and bytes, in the table's order.
struct Listing {
  std::vector<std::pair<std::string, std::string>> fields;
  template <class T>
  void number(const char* what, T& v, double, double, const char*) {
    fields.push_back({what, std::string(reinterpret_cast<const char*>(&v), sizeof v)});
  }
  void bytes(const char* what, uint8* data, size_t size) {
    fields.push_back({what, std::string(reinterpret_cast<const char*>(data), size)});
  }
  template <class C>
  void check(C&&, const char*) {}
};

std::vector<std::pair<std::string, std::string>> listing(ReplayStart s) {
  Listing l;
  visitReplayStart(s, l);
  return l.fields;
}

bool parse(const std::vector<uint8>& bytes, Replay* out, std::string* error) {
  return parseReplay(bytes.data(), bytes.size(), "run.rvr", out, error);
}

TEST(ReplayFile, RoundTripKeepsEveryField) {
  Replay r = sampleReplay();
  Unusual unusual;
  visitReplayStart(r.start, unusual);
  // The table's values must pass its own checks, and differ from the defaults everywhere.
  const auto defaults = listing(ReplayStart{}), changed = listing(r.start);
  ASSERT_EQ(defaults.size(), changed.size());
  for (size_t i = 0; i < defaults.size(); i++)
    EXPECT_NE(defaults[i].second, changed[i].second) << defaults[i].first;
  std::vector<uint8> bytes = serializeReplay(r);
  Replay back;
  std::string error;
  ASSERT_TRUE(parse(bytes, &back, &error)) << error;
  EXPECT_EQ(back.format, REPLAY_FORMAT_VERSION);
  EXPECT_EQ(back.gameVersion, r.gameVersion);
  EXPECT_EQ(back.track, 2);
  EXPECT_EQ(back.trackName, "Redcliff Lakes");
  EXPECT_EQ(back.trackHash, r.trackHash);
  const auto read = listing(back.start);
  ASSERT_EQ(read.size(), changed.size());
  for (size_t i = 0; i < read.size(); i++) EXPECT_EQ(read[i].second, changed[i].second) << read[i].first;
  EXPECT_EQ(replaySteps(back), replaySteps(r));
  EXPECT_EQ(back.lapCount, 3);
  EXPECT_EQ(0, memcmp(back.laps, r.laps, sizeof r.laps));
  EXPECT_EQ(back.endDigest, r.endDigest);
  EXPECT_EQ(back.ghostLap, r.ghostLap);
  ASSERT_EQ(back.ghost.size(), r.ghost.size());
  for (size_t i = 0; i < r.ghost.size(); i++) {
    EXPECT_EQ(back.ghost[i].t, r.ghost[i].t);
    EXPECT_EQ(std::make_tuple(back.ghost[i].x, back.ghost[i].y, back.ghost[i].z, back.ghost[i].angle),
              std::make_tuple(r.ghost[i].x, r.ghost[i].y, r.ghost[i].z, r.ghost[i].angle));
  }
  // Serialising what was read gives the same bytes.
  EXPECT_EQ(serializeReplay(back), bytes);
}

// The first format: the same layout without the end state and the ghost.
std::vector<uint8> asFormat1(std::vector<uint8> bytes, const Replay& r) {
  EXPECT_TRUE(r.ghost.empty());
  bytes.erase(bytes.end() - 4 - 12, bytes.end());
  bytes[8] = 1;
  uint32 crc = (uint32)crc32(0L, bytes.data(), (uInt)bytes.size());
  for (int i = 0; i < 4; i++) bytes.push_back((uint8)(crc >> (8 * i)));
  return bytes;
}

TEST(ReplayFile, TheFirstFormatIsStillRead) {
  Replay r = sampleReplay();
  r.ghost.clear();
  r.ghostLap = 0;
  r.endDigest = 0;
  Replay back;
  std::string error;
  ASSERT_TRUE(parse(asFormat1(serializeReplay(r), r), &back, &error)) << error;
  EXPECT_EQ(back.format, 1);
  EXPECT_EQ(back.start, r.start);
  EXPECT_EQ(replaySteps(back), replaySteps(r));
  EXPECT_EQ(back.lapCount, 3);
  EXPECT_TRUE(back.ghost.empty());
  // A later format than this game's is named.
  std::vector<uint8> later = serializeReplay(r);
  later[8] = (uint8)(REPLAY_FORMAT_VERSION + 1);
  EXPECT_FALSE(parse(later, &back, &error));
  EXPECT_NE(error.find("replay format " + std::to_string(REPLAY_FORMAT_VERSION + 1)), std::string::npos) << error;
}

TEST(ReplayFile, EveryChangedByteAndEveryTruncationIsRefused) {
  std::vector<uint8> bytes = serializeReplay(sampleReplay());
  Replay back;
  std::string error;
  for (size_t at = 0; at < bytes.size(); at++) {
    std::vector<uint8> changed = bytes;
    changed[at] ^= 0x10;
    EXPECT_FALSE(parse(changed, &back, &error)) << "byte " << at;
    EXPECT_EQ(error.rfind("run.rvr: ", 0), 0u) << error;
  }
  for (size_t keep = 0; keep < bytes.size(); keep++) {
    std::vector<uint8> cut(bytes.begin(), bytes.begin() + (long)keep);
    EXPECT_FALSE(parse(cut, &back, &error)) << "first " << keep << " bytes";
  }
  std::vector<uint8> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(parse(longer, &back, &error));
}

void spoilStep(Replay& r, size_t at, void (*spoil)(ReplayStep&)) {
  std::vector<ReplayStep> steps = replaySteps(r);
  spoil(steps[at]);
  setReplaySteps(&r, steps);
}

// Fields a game could not have written, in a file whose checksum is right.
TEST(ReplayFile, ImpossibleFieldsAreNamed) {
  struct Case {
    const char* what;
    std::function<void(Replay&)> spoil;
  };
  const Case cases[] = {
      {"gear", [](Replay& r) { r.start.race.gear = 2.5f; }},
      {"wing", [](Replay& r) { r.start.race.wing = NAN; }},
      {"power", [](Replay& r) { r.start.race.hp = INFINITY; }},
      {"steering", [](Replay& r) { r.start.race.angvel = 81; }},
      {"camera", [](Replay& r) { r.start.camera[0] = 2000 * 256; }},
      {"bank", [](Replay& r) { r.start.camera[5] = 700; }},
      {"interlac", [](Replay& r) { r.start.columnStep = 3; }},
      {"key bindings", [](Replay& r) { r.start.bindings[4] = 16; }},
      {"frame rate", [](Replay& r) { spoilStep(r, 3, [](ReplayStep& s) { s.frameRate = 0; }); }},
      {"mouse", [](Replay& r) { spoilStep(r, 35, [](ReplayStep& s) { s.mouseX = NAN; }); }},
      {"lap count", [](Replay& r) { r.lapCount = 11; }},
      {"track name", [](Replay& r) { r.trackName = ""; }},
      {"control character", [](Replay& r) { r.gameVersion = "0.1\n"; }},
      {"track number", [](Replay& r) { r.track = 0; }},
      {"camera height", [](Replay& r) { r.start.camera[2] = INT32_MIN; }},
      {"frame-rate text", [](Replay& r) { r.start.race.frSum = INT32_MAX; }},
      {"ghost pose 4", [](Replay& r) { r.ghost[3].x = -1; }},
      {"ghost pose 6", [](Replay& r) { r.ghost[5].t = r.ghost[4].t - 0.01; }},
      {"ghost pose 11", [](Replay& r) { r.ghost[10].angle = 2880; }},
      {"ghost lap", [](Replay& r) { r.ghostLap = NAN; }},
      {"more poses", [](Replay& r) { r.ghost.resize(60, r.ghost.back()); }},
  };
  for (const Case& c : cases) {
    Replay r = sampleReplay();
    c.spoil(r);
    Replay back;
    std::string error;
    EXPECT_FALSE(parse(serializeReplay(r), &back, &error)) << c.what;
    EXPECT_NE(error.find(c.what), std::string::npos) << c.what << ": " << error;
  }
}

TEST(ReplayFile, AnotherTrackOrAnotherVersionOfItIsRefused) {
  Replay r = sampleReplay();
  std::string error;
  EXPECT_TRUE(replayMatchesTrack(r, {2, "Redcliff Lakes", r.trackHash}, "run.rvr", &error));
  EXPECT_FALSE(replayMatchesTrack(r, {2, "Redcliff Lakes", r.trackHash ^ 1}, "run.rvr", &error));
  EXPECT_EQ(error, "run.rvr: recorded on a different Redcliff Lakes");
  EXPECT_FALSE(replayMatchesTrack(r, {1, "Granite Pass", 7}, "run.rvr", &error));
  EXPECT_NE(error.find("track 2"), std::string::npos) << error;
}

class ReplayRunTest : public RaceTest {};

// A run with everything the step reads changing: keys, a focus loss, mouse
// look, frame rates and a start inside the lap box (a clock reading), ended
// by Escape. Played back with a different live clock and no live keys, it
// goes through the same states and ends on the same step.
TEST_F(ReplayRunTest, PlaybackRetracesTheRecordedRun) {
  for (int32 r = 950; r < 1050; r++)
    for (int32 c = 950; c < 1200; c++) setCell(r, c, (c - 950) * 3 % 50, 0);
  info[INFO_LAP_X_HIGH] = 1003;
  info[INFO_LAP_X_LOW] = 997;
  info[INFO_LAP_Y_LOW] = 997;
  info[INFO_LAP_Y_HIGH] = 1003;
  // Pauses too: P then a click, and a focus loss that pauses (the option is
  // part of the start) ended by a click.
  pauseOnFocusLoss = true;
  ReplayRecorder recorder;
  recorder.begin(captureReplayStart(window));
  std::vector<std::array<int32, 5>> trace;
  auto note = [&] {
    trace.push_back({world->camX, world->camY, world->camAngle, world->camPitch, (int32)(vvv * 1000)});
  };
  const int32 steps = 400;
  for (int32 i = 0; i < steps && !window->menuMode; i++) {
    if (i < 200) hold({ACCEL});
    else if (i < 260) hold({ACCEL, LEFT});
    else hold({BRAKE});
    if (i >= 300 && i < 320) headless::setKey(75, true);  // L Shift: mouse look
    headless::sendMouse(window, B_MOUSE_MOVED, 0, 100.0f + (float)i, 200.0f);
    headless::forceFocus(i >= 150 && i < 170 ? 0 : 1);
    if (i == 399) headless::setKey(1, true);  // Escape
    headless::setKey(48, i == 100);            // P pauses
    int32 buttons = i == 120 || i == 175 ? B_PRIMARY_MOUSE_BUTTON : 0;  // a click goes on
    headless::sendMouse(window, buttons ? B_MOUSE_DOWN : B_MOUSE_UP, buttons, 100.0f + (float)i, 200.0f);
    window->frameRate = 90 + i % 20;
    headless::advanceClock(10000 + i % 3);
    const StepInput input = readStepInput(window);
    update(window, input);
    recorder.add(input, stepUsed, window);
    note();
  }
  ASSERT_TRUE(window->menuMode);
  Replay replay = recorder.finish({1, "Test", 1}, window);
  ASSERT_EQ(replay.stepCount, trace.size());
  int32 clockReads = 0;
  for (const ReplayStep& s : replaySteps(replay)) clockReads += s.clockRead;
  EXPECT_EQ(clockReads, 5);  // the start in the box starts the lap clock; each pause reads it twice

  // Through the file, then a start elsewhere: the replay puts it all back.
  Replay read;
  std::string error;
  std::vector<uint8> bytes = serializeReplay(replay);
  ASSERT_TRUE(parseReplay(bytes.data(), bytes.size(), "x", &read, &error)) << error;
  resetGameState();
  pauseOnFocusLoss = false;
  world->camX = world->camY = 10;
  headless::clearKeys();
  headless::forceFocus(1);
  headless::advanceClock(77777);
  lap_time = 5;
  struct Seen {
    std::vector<std::array<int32, 5>>* trace;
    int32 mismatches = 0;
  } seen{&trace};
  uint32 done = simulateReplay(read, window, [](void* context, GameWindow* w, uint32 step, const ReplayStep&) {
    Seen* s = static_cast<Seen*>(context);
    const voxel* v = w->world;
    std::array<int32, 5> now{v->camX, v->camY, v->camAngle, v->camPitch, (int32)(vvv * 1000)};
    if (now != (*s->trace)[step - 1]) s->mismatches++;
  }, &seen);
  EXPECT_EQ(done, replay.stepCount);
  EXPECT_TRUE(window->menuMode);
  EXPECT_EQ(seen.mismatches, 0);
  EXPECT_FALSE(replayDiverged);
  EXPECT_EQ(replayEndDigest(window), replay.endDigest);
}

// Random inputs, each step's one value: the recorder keeps exactly what the
// step was given (the pointer when it looked round, the clock when it read
// it), and the replay, verified, retraces every pose to the same end.
TEST_F(ReplayRunTest, RandomInputsAreRecordedAsGivenAndReplayToTheSameEnd) {
  for (int32 r = 900; r < 1100; r++)
    for (int32 c = 900; c < 1100; c++) setCell(r, c, (r * 7 + c * 3) % 40, (r + c) % 11 == 0 ? 1 : 0);
  info[INFO_LAP_X_HIGH] = 1004;
  info[INFO_LAP_X_LOW] = 996;
  info[INFO_LAP_Y_LOW] = 1001;
  info[INFO_LAP_Y_HIGH] = 1006;
  for (uint32 seed = 1; seed <= 6; seed++) {
    SCOPED_TRACE(seed);
    resetGameState();
    init = false;
    splashScreen = 0;
    window->menuMode = false;
    world->camX = world->camY = 1000 * 256;
    world->camAngle = 0;
    world->camPitch = world->camRoll = 1440;
    pauseOnFocusLoss = seed % 2;
    std::mt19937 rng(seed);
    auto chance = [&](int percent) { return (int)(rng() % 100) < percent; };
    ReplayRecorder recorder;
    recorder.begin(captureReplayStart(window));
    std::vector<StepInput> given;
    std::vector<uint8> used;
    std::vector<std::array<int32, 4>> poses;
    int32 clock = (int32)rng();
    StepInput in;
    in.focus = true;
    for (int32 i = 0; i < 3000 && !window->menuMode; i++) {
      if (chance(10)) {
        memset(in.keys, 0, sizeof in.keys);
        for (int32 a : {ACCEL, BRAKE, LEFT, RIGHT})
          if (chance(a == ACCEL ? 70 : 25)) in.keys[keys[2 * a]] |= keys[2 * a + 1];
        if (chance(15)) in.keys[75 / 8] |= 0x80 >> (75 % 8);  // L Shift: look round
        if (chance(5)) in.keys[48 / 8] |= 0x80 >> (48 % 8);   // P
      }
      if (chance(2)) in.focus = !in.focus;
      if (chance(5)) in.buttons = chance(50) ? B_PRIMARY_MOUSE_BUTTON : 0;
      in.mouseX = (float)(rng() % 640);
      in.mouseY = (float)(rng() % 480);
      in.frameRate = 30 + (int32)(rng() % 200);
      clock += 1000000 / in.frameRate + (int32)(rng() % 50);
      in.clockRead = true;
      in.clock = clock;
      if (i == 2999) {
        in.keys[0] |= 0x40;  // Escape ends it
        in.focus = true;
      }
      update(window, in);
      given.push_back(in);
      used.push_back(stepUsed);
      recorder.add(in, stepUsed, window);
      poses.push_back({world->camX, world->camY, world->camAngle, world->camPitch});
    }
    ASSERT_TRUE(window->menuMode);
    Replay replay = recorder.finish({1, "Test", 1}, window);
    const std::vector<ReplayStep> recorded = replaySteps(replay);
    ASSERT_EQ(recorded.size(), given.size());
    int32 looked = 0, read = 0;
    float lastX = 0, lastY = 0;
    for (size_t i = 0; i < given.size(); i++) {
      const StepInput &g = given[i], &r = recorded[i];
      EXPECT_EQ(0, memcmp(r.keys, g.keys, sizeof g.keys)) << i;
      EXPECT_EQ(std::make_tuple(r.focus, r.buttons, r.frameRate), std::make_tuple(g.focus, g.buttons, g.frameRate))
          << i;
      if (used[i] & STEP_USED_MOUSE) lastX = g.mouseX, lastY = g.mouseY, looked++;
      EXPECT_EQ(std::make_pair(r.mouseX, r.mouseY), std::make_pair(lastX, lastY)) << i;
      const bool clockUsed = (used[i] & STEP_USED_CLOCK) != 0;
      read += clockUsed;
      EXPECT_EQ(r.clockRead, clockUsed) << i;
      EXPECT_EQ(r.clock, clockUsed ? g.clock : 0) << i;
    }
    EXPECT_GT(looked, 0);
    EXPECT_GT(read, 0);

    // From another state entirely, through the file.
    Replay back;
    std::string error;
    std::vector<uint8> bytes = serializeReplay(replay);
    ASSERT_TRUE(parseReplay(bytes.data(), bytes.size(), "x", &back, &error)) << error;
    resetGameState();
    world->camX = world->camY = 3 * 256;
    struct Seen {
      const std::vector<std::array<int32, 4>>* poses;
      int32 mismatches = 0;
    } seen{&poses};
    uint32 done = simulateReplay(back, window, [](void* context, GameWindow* w, uint32 step, const ReplayStep&) {
      Seen* s = static_cast<Seen*>(context);
      const voxel* v = w->world;
      if (std::array<int32, 4>{v->camX, v->camY, v->camAngle, v->camPitch} != (*s->poses)[step - 1]) s->mismatches++;
    }, &seen);
    EXPECT_EQ(done, given.size());
    EXPECT_EQ(seen.mismatches, 0);
    EXPECT_TRUE(replayVerdict(back, done, replayDiverged, window).verified);
    EXPECT_TRUE(verifyReplay(back, window).verified);
  }
  pauseOnFocusLoss = false;
}

// One input changed after the last lap leaves the laps as they were: the
// first format cannot tell, the end state in the second refuses it.
TEST_F(ReplayRunTest, AChangeAfterTheLastLapIsRefusedByTheEndState) {
  info[INFO_LAP_X_HIGH] = 1003;
  info[INFO_LAP_X_LOW] = 997;
  info[INFO_LAP_Y_LOW] = 1002;
  info[INFO_LAP_Y_HIGH] = 1004;
  ReplayRecorder recorder;
  recorder.begin(captureReplayStart(window));
  int32 lastLapStep = -1;
  for (int32 i = 0; i < 300 && !window->menuMode; i++) {
    hold(i < 200 ? std::initializer_list<int32>{ACCEL} : std::initializer_list<int32>{BRAKE});
    if (i == 299) headless::setKey(1, true);
    headless::advanceClock(10000);
    const int32 before = lapNo;
    const StepInput input = readStepInput(window);
    update(window, input);
    recorder.add(input, stepUsed, window);
    if (lapNo != before) lastLapStep = i;
  }
  ASSERT_TRUE(window->menuMode);
  Replay honest = recorder.finish({1, "Test", 1}, window);
  ASSERT_GE(lastLapStep, 0);
  ASSERT_LT(lastLapStep, 200);
  EXPECT_TRUE(verifyReplay(honest, window).verified) << verifyReplay(honest, window).why;

  Replay tampered = honest;
  std::vector<ReplayStep> steps = replaySteps(tampered);
  memset(steps[210].keys, 0, sizeof steps[210].keys);  // steering instead of braking, after the last lap
  for (int32 a : {ACCEL, RIGHT}) steps[210].keys[keys[2 * a]] |= keys[2 * a + 1];
  setReplaySteps(&tampered, steps);
  const ReplayVerdict second = verifyReplay(tampered, window);
  EXPECT_FALSE(second.verified);
  EXPECT_EQ(second.why, "the run does not end in the state the file gives");
  tampered.format = 1;
  EXPECT_TRUE(verifyReplay(tampered, window).verified);
}

}  // namespace
