// Replays: the file's round trip and its damaged forms, and a recorded run
// re-simulated on the real step ending exactly where it ended.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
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
  r.start.lapTime = 123456;
  r.start.angvel = -40;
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
    r.steps.push_back(s);
  }
  r.lapCount = 3;
  r.laps[0] = 539;
  r.laps[1] = 505;
  r.laps[2] = 4;
  return r;
}

bool sameStep(const ReplayStep& a, const ReplayStep& b) {
  return !memcmp(a.keys, b.keys, 16) && a.focus == b.focus && a.clockRead == b.clockRead &&
         a.buttons == b.buttons && a.mouseX == b.mouseX && a.mouseY == b.mouseY && a.frameRate == b.frameRate &&
         a.clock == b.clock;
}

bool parse(const std::vector<uint8>& bytes, Replay* out, std::string* error) {
  return parseReplay(bytes.data(), bytes.size(), "run.rvr", out, error);
}

TEST(ReplayFile, RoundTripKeepsEveryField) {
  Replay r = sampleReplay();
  std::vector<uint8> bytes = serializeReplay(r);
  Replay back;
  std::string error;
  ASSERT_TRUE(parse(bytes, &back, &error)) << error;
  EXPECT_EQ(back.gameVersion, r.gameVersion);
  EXPECT_EQ(back.track, 2);
  EXPECT_EQ(back.trackName, "Redcliff Lakes");
  EXPECT_EQ(back.trackHash, r.trackHash);
  EXPECT_EQ(back.start.lapTime, 123456);
  EXPECT_EQ(back.start.angvel, -40);
  EXPECT_EQ(0, memcmp(back.start.bindings, defaultKeys, sizeof back.start.bindings));
  ASSERT_EQ(back.steps.size(), r.steps.size());
  for (size_t i = 0; i < r.steps.size(); i++) EXPECT_TRUE(sameStep(back.steps[i], r.steps[i])) << "step " << i;
  EXPECT_EQ(back.lapCount, 3);
  EXPECT_EQ(back.laps[1], 505u);
  // Serialising what was read gives the same bytes.
  EXPECT_EQ(serializeReplay(back), bytes);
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

// Fields a game could not have written, in a file whose checksum is right.
TEST(ReplayFile, ImpossibleFieldsAreNamed) {
  struct Case {
    const char* what;
    std::function<void(Replay&)> spoil;
  };
  const Case cases[] = {
      {"gear", [](Replay& r) { r.start.gear = 2.5f; }},
      {"wing", [](Replay& r) { r.start.wing = NAN; }},
      {"power", [](Replay& r) { r.start.hp = INFINITY; }},
      {"steering", [](Replay& r) { r.start.angvel = 81; }},
      {"camera", [](Replay& r) { r.start.camera[0] = 2000 * 256; }},
      {"bank", [](Replay& r) { r.start.camera[5] = 700; }},
      {"interlac", [](Replay& r) { r.start.columnStep = 3; }},
      {"key bindings", [](Replay& r) { r.start.bindings[4] = 16; }},
      {"frame rate", [](Replay& r) { r.steps[3].frameRate = 0; }},
      {"mouse", [](Replay& r) { r.steps[35].mouseX = NAN; }},
      {"lap count", [](Replay& r) { r.lapCount = 11; }},
      {"track name", [](Replay& r) { r.trackName = ""; }},
      {"control character", [](Replay& r) { r.gameVersion = "0.1\n"; }},
      {"track number", [](Replay& r) { r.track = 0; }},
      {"camera height", [](Replay& r) { r.start.camera[2] = INT32_MIN; }},
      {"frame-rate text", [](Replay& r) { r.start.frSum = INT32_MAX; }},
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
    recorder.stepBegin(window);
    update(window);
    recorder.stepEnd();
    note();
  }
  ASSERT_TRUE(window->menuMode);
  Replay replay = recorder.finish({1, "Test", 1});
  ASSERT_EQ(replay.steps.size(), trace.size());
  int32 clockReads = 0;
  for (const ReplayStep& s : replay.steps) clockReads += s.clockRead;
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
  uint32 done = simulateReplay(read, window, [](void* context, GameWindow* w, uint32 step) {
    Seen* s = static_cast<Seen*>(context);
    const voxel* v = w->world;
    std::array<int32, 5> now{v->camX, v->camY, v->camAngle, v->camPitch, (int32)(vvv * 1000)};
    if (now != (*s->trace)[step - 1]) s->mismatches++;
  }, &seen);
  EXPECT_EQ(done, replay.steps.size());
  EXPECT_TRUE(window->menuMode);
  EXPECT_EQ(seen.mismatches, 0);
  EXPECT_FALSE(replayDiverged);
  EXPECT_EQ(replayMode, REPLAY_OFF);
}

// With no replay in use the hooks hand back the live values untouched.
TEST(ReplayHooks, OffLeavesEveryInputAlone) {
  ASSERT_EQ(replayMode, REPLAY_OFF);
  uint8 states[16] = {1, 2, 3};
  replayKeys(states);
  EXPECT_EQ(states[2], 3);
  EXPECT_TRUE(replayFocus(true));
  EXPECT_FALSE(replayFocus(false));
  float x = 3.5f, y = -2.0f;
  replayMouse(&x, &y);
  EXPECT_EQ(x, 3.5f);
  EXPECT_EQ(replayClock(-17), -17);
}

}  // namespace
