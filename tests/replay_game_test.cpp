// Replays in the game, through the frame loop's step call: a run from START
// to Escape is kept as the track's last and best replay and verifies; the
// next run's ghost follows the best lap and G toggles it; a best replay on
// disk makes the same ghost a slice of steps per front-page frame; with no
// game replays the step call is left to the loop.
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <tuple>

#include "base/file_writer.h"
#include "base/safe_file.h"
#include "race/records.h"
#include "race/replay.h"
#include "race_fixture.h"
#include "shell/game_sound.h"
#include "terrain/ghost.h"

namespace {

class ReplayGame : public RaceTest {
protected:
  std::string folder;

  void SetUp() override {
    RaceTest::SetUp();
    folder = std::string(RAVOLT_TEST_TMP) + "/replay_game";
    std::filesystem::remove_all(folder);
    records = RecordBook();
    records.enabled = true;
    records.path = folder + "/ravolt/records";
    records.trackHashes = {0xABCDEF};
    world->trackIndex = 0;
    // The lap box across the road a few cells ahead; no gates.
    info[INFO_LAP_X_HIGH] = 1010;
    info[INFO_LAP_X_LOW] = 990;
    info[INFO_LAP_Y_LOW] = 1003;
    info[INFO_LAP_Y_HIGH] = 1008;
    window->ownsWorld = true;  // the game's own window: replays apply
    window->menuMode = true;
    ghostSprite.width = ghostSprite.height = 4;
    ghostSprite.pixels.assign(16, 0xFFFFFFFFu);
  }
  void TearDown() override {
    window->ownsWorld = false;
    resetGameReplays();
    ghostSprite = GhostSprite{};
    ghostPose = GhostPose{};
    records = RecordBook();
    RaceTest::TearDown();
  }

  static void pressStart(GameWindow* w, const StepInput&) {
    w->menuMode = false;
    memset(w->overlay, 0, SCREEN_WORDS * sizeof(uint32));
  }
  // One pass of the frame loop's step call.
  void frame(frame_callback callback = update) {
    window->frameCallback = callback;
    window->frameRate = 100;
    headless::advanceClock(10000);
    ASSERT_TRUE(replayFrame(window, readStepInput(window)));
  }
  void look(float x) {
    headless::sendMouse(window, B_MOUSE_MOVED, 0, x, 240.0f);
    hold({});
    headless::setKey(75, true);  // L Shift: the heading follows the mouse
    frame();
    headless::setKey(75, false);
  }
  // Drives on until lapNo reaches laps and the car is past the box.
  void driveThrough(int32 laps, bool north) {
    hold({ACCEL});
    for (int32 i = 0; i < 20000 && !(lapNo >= laps && (north ? world->camY > 1012 * 256 : world->camY < 999 * 256));
         i++)
      frame();
    ASSERT_EQ(lapNo, laps);
  }
  // A run with two laps: through the box, round with the mouse, back through it, round again.
  void twoLapRun(bool escape = true) {
    frame(pressStart);
    driveThrough(0, true);
    look(320.0f);  // heading 1439: back the other way
    driveThrough(1, false);
    look(0.0f);
    driveThrough(2, true);
    if (!escape) return;
    hold({});
    headless::setKey(1, true);  // Escape
    frame();
    headless::setKey(1, false);
    ASSERT_TRUE(window->menuMode);
  }
};

TEST_F(ReplayGame, AFileOfItsOwnKeepsItsReplaysByTheTracksHash) {
  // Track 1 of a file of its own (--track-file) is not the campaign's track 1:
  // its runs never take the place of the campaign's replays.
  enableGameReplays(true);
  twoLapRun();
  const std::string dir = folder + "/ravolt/replays/";
  EXPECT_EQ(gameReplayPath(0, "best"), dir + "track-0000000000abcdef-best.rvr");
  EXPECT_TRUE(std::filesystem::exists(dir + "track-0000000000abcdef-last.rvr"));
  EXPECT_TRUE(std::filesystem::exists(dir + "track-0000000000abcdef-best.rvr"));
  EXPECT_FALSE(std::filesystem::exists(dir + "track1-last.rvr"));
  EXPECT_FALSE(std::filesystem::exists(dir + "track1-best.rvr"));
  Replay kept;
  std::string error;
  ASSERT_TRUE(readReplayFile(dir + "track-0000000000abcdef-last.rvr", &kept, &error)) << error;
  EXPECT_EQ(kept.trackHash, 0xABCDEFu);
  // The campaign names them by number, as it always has.
  enableGameReplays();
  EXPECT_EQ(gameReplayPath(0, "last"), dir + "track1-last.rvr");
}

TEST_F(ReplayGame, ARunIsKeptAndVerifiesAndItsBestLapIsTheNextRunsGhost) {
  enableGameReplays();
  twoLapRun();
  const uint32 lap1 = laps[0], lap2 = laps[1];
  std::string last = folder + "/ravolt/replays/track1-last.rvr", best = folder + "/ravolt/replays/track1-best.rvr";
  Replay kept;
  std::string error;
  ASSERT_TRUE(readReplayFile(last, &kept, &error)) << error;
  ASSERT_TRUE(std::filesystem::exists(best));
  EXPECT_EQ(kept.track, 1);
  EXPECT_EQ(kept.trackHash, 0xABCDEFu);
  EXPECT_EQ(kept.lapCount, 2);
  EXPECT_EQ(kept.laps[0], lap1);
  EXPECT_EQ(kept.laps[1], lap2);

  // Re-simulated elsewhere, from another state, it ends on its last step with its laps.
  resetGameState();
  world->camX = world->camY = 5;
  uint32 done = simulateReplay(kept, window);
  EXPECT_EQ(done, kept.stepCount);
  EXPECT_TRUE(window->menuMode);
  EXPECT_EQ(lapNo, 2);
  EXPECT_EQ(laps[0], lap1);
  EXPECT_EQ(laps[1], lap2);
  EXPECT_FALSE(replayDiverged);

  // A screen frame makes the ghost from the best replay; the game state is as it was.
  resetGameState();
  splashScreen = 0;
  init = true;
  window->menuMode = true;
  frame();
  EXPECT_EQ(world->camX, 1000 * 256);  // placed at the start by this frame, not moved by the simulation
  EXPECT_EQ(lapNo, -1);
  EXPECT_FALSE(ghostPose.shown);

  // The next run: no ghost until the car crosses the line, then one near it.
  frame(pressStart);
  hold({ACCEL});
  int32 shown = 0, steps = 0;
  for (; steps < 3000 && lapNo < 0; steps++) {
    frame();
    if (lapNo < 0) shown += ghostPose.shown;
  }
  EXPECT_EQ(shown, 0);
  ASSERT_EQ(lapNo, 0);
  for (int32 i = 0; i < 50; i++) frame();
  ASSERT_TRUE(ghostPose.shown);
  // On the best lap's road near the box, and moving along it.
  const GhostPose seen = ghostPose;
  EXPECT_NEAR(seen.x, 1000 * 256, 2 * 256);
  EXPECT_NEAR(seen.y, 1005 * 256, 15 * 256);
  frame();
  EXPECT_NE(ghostPose.y, seen.y);
  // G (bound to no action) hides it and shows it again.
  int32 g = 0;
  for (int32 c = 0; c < 128; c++)
    if (!strcmp(keyNames[c], "g")) g = c;
  headless::setKey(g, true);
  frame();
  EXPECT_FALSE(ghostPose.shown);
  frame();
  EXPECT_FALSE(ghostPose.shown);
  headless::setKey(g, false);
  frame();
  headless::setKey(g, true);
  frame();
  EXPECT_TRUE(ghostPose.shown);
  headless::setKey(g, false);
}

// A run with restarts and respawns: its replay holds both keys and
// re-simulates to the laps of the run after the last restart.
TEST_F(ReplayGame, ARunWithRestartsAndRespawnsReplaysToItsLaps) {
  enableGameReplays();
  auto tap = [&](int32 code) {
    hold({});
    headless::setKey(code, true);
    frame();
    headless::setKey(code, false);
  };
  frame(pressStart);
  driveThrough(0, true);
  tap(71);  // Enter: back on the line, standing, the clock running on
  EXPECT_EQ(vvv, 0.0);
  EXPECT_EQ(lapNo, 0);
  driveThrough(0, true);
  look(320.0f);
  driveThrough(1, false);
  const uint32 abandoned = laps[0];
  tap(30);
  EXPECT_EQ(lapNo, -1);
  EXPECT_FALSE(window->menuMode);
  driveThrough(0, true);
  for (int32 i = 0; i < 40; i++) frame();
  tap(71);
  driveThrough(0, true);
  look(320.0f);
  driveThrough(1, false);
  hold({});
  headless::setKey(1, true);  // Escape
  frame();
  headless::setKey(1, false);
  ASSERT_TRUE(window->menuMode);
  const uint32 lap1 = laps[0];
  EXPECT_NE(lap1, abandoned) << "the lap after the respawn took longer";

  Replay kept;
  std::string error;
  ASSERT_TRUE(readReplayFile(folder + "/ravolt/replays/track1-last.rvr", &kept, &error)) << error;
  EXPECT_EQ(kept.format, REPLAY_FORMAT_VERSION);
  ASSERT_EQ(kept.lapCount, 1);
  EXPECT_EQ(kept.laps[0], lap1);
  EXPECT_FALSE(kept.ghost.empty()) << "the ghost is the last run's lap";
  EXPECT_EQ(records.lines.size(), 1u);
  EXPECT_EQ(records.lines[0].bestLap, (int32)lap1) << "the abandoned run recorded nothing";

  resetGameState();
  uint32 done = simulateReplay(kept, window);
  EXPECT_EQ(done, kept.stepCount);
  EXPECT_EQ(lapNo, 1);
  EXPECT_EQ(laps[0], lap1);
  EXPECT_EQ(replayEndDigest(window), kept.endDigest);
  EXPECT_FALSE(replayDiverged);

  // Read as a replay from before the keys acted, the same steps make another run.
  kept.format = 2;
  resetGameState();
  simulateReplay(kept, window);
  EXPECT_NE(replayEndDigest(window), kept.endDigest);
}

// The front page's own state: the start fields (the whole race state with
// them, from the one table the replay uses), the screens' flags, and the
// window's and the game's fields a simulated run's set-up changes.
auto screenState(GameWindow* w) {
  return std::make_tuple(captureReplayStart(w), screenFlags, w->overlay, w->menuMode, w->frameRate.load(),
                         records.enabled, newBestLap, (const void*)gameSound);
}

// The best replay on disk as the first format wrote it: no poses, so the
// game simulates it again to make the ghost.
void makeFirstFormat(const std::string& path) {
  Replay r;
  std::string error;
  ASSERT_TRUE(readReplayFile(path, &r, &error)) << error;
  r.ghost.clear();
  std::vector<uint8> bytes = serializeReplay(r);
  bytes.erase(bytes.end() - 4 - 12, bytes.end());
  bytes[8] = 1;
  uint32 crc = (uint32)crc32(0L, bytes.data(), (uInt)bytes.size());
  for (int i = 0; i < 4; i++) bytes.push_back((uint8)(crc >> (8 * i)));
  ASSERT_TRUE(writeFileAtomically(path, bytes.data(), bytes.size(), &error)) << error;
  ASSERT_TRUE(readReplayFile(path, &r, &error)) << error;
  ASSERT_EQ(r.format, 1);
}

// A front-page frame that shows nothing and changes nothing itself.
void stillPage(GameWindow*, const StepInput&) {}

// The front page stirs the state the simulated run also uses between its
// slices; none of it may reach the run, none of the run may reach the page.
void busyPage(GameWindow* w, const StepInput& input) {
  update(w, input);
  vvv = 7.25;
  angvel = -30;
  lap_time = 4242;
  lapNo = 5;
  nextGate = 3;
  w->world->camX += 256;
  w->world->camAngle = (w->world->camAngle + 7) % 2880;
  keyInfo.key_states[3] ^= 0x10;
  w->frameRate = 17;
}

// The new best lap's ghost comes from the live run; the best replay on disk,
// read again as at the next launch, gives the very same path: from its poses
// at once, or, in the first format, simulated again in one slice or in many
// with the front page running between them.
TEST_F(ReplayGame, TheBestReplayGivesTheLiveGhostFromItsPosesOrSimulatedInSlices) {
  enableGameReplays();
  twoLapRun();
  const std::vector<GhostSample> live = ghostPath();
  ASSERT_GT(live.size(), 10u);
  EXPECT_EQ(live.front().t, 0.0);
  EXPECT_GT(live.back().t, live.front().t);
  const std::string best = folder + "/ravolt/replays/track1-best.rvr";

  for (uint32 slice : {0u, 0xFFFFFFFFu, GHOST_SLICE_STEPS, 7u}) {
    if (slice == 0xFFFFFFFFu) makeFirstFormat(best);
    SCOPED_TRACE(slice);
    resetGameReplays();
    enableGameReplays();
    ghostSliceSteps = slice;
    resetGameState();
    splashScreen = 0;
    window->menuMode = true;
    int32 frames = 0;
    do {
      frame(busyPage);
      finishGhostLoad();  // the file is read on a thread of its own
      ASSERT_TRUE(ghostPath().empty() || !ghostBuilding());  // never a half path
    } while ((ghostBuilding() || ghostLoading()) && ++frames < 100000);
    if (slice == 0) {
      EXPECT_EQ(frames, 1);  // the read's frame, then the file's poses as they are
    }
    const std::vector<GhostSample>& again = ghostPath();
    ASSERT_EQ(again.size(), live.size());
    for (size_t i = 0; i < live.size(); i++) {
      ASSERT_EQ(again[i].t, live[i].t) << i;
      ASSERT_EQ(again[i].x, live[i].x) << i;
      ASSERT_EQ(again[i].y, live[i].y) << i;
      ASSERT_EQ(again[i].z, live[i].z) << i;
      ASSERT_EQ(again[i].angle, live[i].angle) << i;
    }
  }
  ghostSliceSteps = GHOST_SLICE_STEPS;
}

// A build runs at most its slice of steps a frame and leaves the page's state
// as it was; leaving the front page drops it with no ghost and nothing
// changed, and coming back starts it over.
TEST_F(ReplayGame, ABuildKeepsToItsSliceAndLeavingDropsIt) {
  enableGameReplays();
  twoLapRun();
  const size_t replaySteps = [&] {
    Replay best;
    std::string error;
    EXPECT_TRUE(readReplayFile(folder + "/ravolt/replays/track1-best.rvr", &best, &error)) << error;
    return (size_t)best.stepCount;
  }();
  makeFirstFormat(folder + "/ravolt/replays/track1-best.rvr");
  ASSERT_GT(replaySteps, 40u);
  records.trackHashes = {0xABCDEF, 0x123456};

  struct Leave {
    const char* name;
    frame_callback away;
    frame_callback back;
  };
  const Leave leaves[] = {
      {"start", [](GameWindow* w, const StepInput&) { w->menuMode = false; },
       [](GameWindow* w, const StepInput&) { w->menuMode = true; }},
      {"setup", [](GameWindow*, const StepInput&) { setupScreen = true; },
       [](GameWindow*, const StepInput&) { setupScreen = false; }},
      {"keys", [](GameWindow*, const StepInput&) { keyScreen = true; },
       [](GameWindow*, const StepInput&) { keyScreen = false; }},
      {"track",
       [](GameWindow* w, const StepInput&) {
         w->world->trackIndex = 1;
         w->trackLoaded = false;
       },
       [](GameWindow* w, const StepInput&) {
         w->world->trackIndex = 0;
         w->trackLoaded = true;
       }},
  };
  for (const Leave& leave : leaves) {
    SCOPED_TRACE(leave.name);
    resetGameReplays();
    enableGameReplays();
    ghostSliceSteps = 9;
    resetGameState();
    splashScreen = 0;
    window->menuMode = true;
    // The page's state differs from the replay's start wherever it can.
    pauseOnFocusLoss = true;
    pauseButtons = B_PRIMARY_MOUSE_BUTTON;
    vvv = 1.5;
    lap_time = 777;
    gear = 0.75f;
    world->camX = 900 * 256;
    window->frameRate = 100;
    const auto before = screenState(window);
    frame(stillPage);  // the file is read on a thread of its own ...
    EXPECT_TRUE(ghostLoading());
    EXPECT_FALSE(ghostBuilding());
    finishGhostLoad();
    frame(stillPage);  // ... and the next frame sets the run at its start
    EXPECT_FALSE(ghostLoading());
    EXPECT_TRUE(ghostBuilding());
    EXPECT_EQ(ghostBuildSteps(), 0u);
    EXPECT_EQ(screenState(window), before);
    for (uint32 slice = 1; slice <= 3; slice++) {
      frame(stillPage);
      EXPECT_EQ(ghostBuildSteps(), 9 * slice);
      EXPECT_TRUE(ghostPath().empty());
      EXPECT_EQ(screenState(window), before);
    }
    leave.away(window, StepInput{});
    const auto away = screenState(window);
    leave.back(window, StepInput{});
    frame(leave.away);
    EXPECT_FALSE(ghostBuilding());
    EXPECT_TRUE(ghostPath().empty());
    EXPECT_FALSE(ghostPose.shown);
    EXPECT_EQ(screenState(window), away);
    frame(leave.back);
    finishGhostLoad();
    frame(stillPage);
    frame(stillPage);
    EXPECT_TRUE(ghostBuilding());
    EXPECT_EQ(ghostBuildSteps(), 9u);
  }
  ghostSliceSteps = GHOST_SLICE_STEPS;
  pauseOnFocusLoss = false;
  pauseButtons = 0;
}

// With the file writer running, the run's end only posts its files: they are
// all there, whole, once the writer is stopped as the game does on quit.
class ThreadsReplayGame : public ReplayGame {
protected:
  void TearDown() override {
    stopFileWriter();
    ReplayGame::TearDown();
  }
};

TEST_F(ThreadsReplayGame, TheFilesOfARunArePostedAndOnDiskAfterTheWriterStops) {
  ASSERT_TRUE(startFileWriter());
  enableGameReplays();
  twoLapRun();
  const uint32 lap1 = laps[0];
  stopFileWriter();
  for (const char* which : {"last", "best"}) {
    Replay kept;
    std::string error;
    ASSERT_TRUE(readReplayFile(folder + "/ravolt/replays/track1-" + which + ".rvr", &kept, &error)) << error;
    EXPECT_EQ(kept.lapCount, 2);
    EXPECT_EQ(kept.laps[0], lap1);
  }
  records.lines.clear();
  readRecords();
  ASSERT_EQ(records.lines.size(), 1u);
  EXPECT_EQ(records.lines[0].bestLap, (int32)std::min(laps[0], laps[1]));
}

// A best replay still being read when a run sets a new best is out of date:
// the new run's ghost stays.
TEST_F(ReplayGame, AReadUnderWayDoesNotReplaceANewBestsGhost) {
  enableGameReplays();
  twoLapRun();
  const std::vector<GhostSample> live = ghostPath();
  ASSERT_GT(live.size(), 10u);
  // The file on disk now holds another ghost (shifted a cell).
  const std::string best = folder + "/ravolt/replays/track1-best.rvr";
  Replay r;
  std::string error;
  ASSERT_TRUE(readReplayFile(best, &r, &error)) << error;
  for (GhostSample& g : r.ghost) g.x += 256;
  ASSERT_TRUE(writeReplayFile(best, r, &error)) << error;

  resetGameReplays();
  enableGameReplays();
  resetGameState();
  splashScreen = 0;
  window->menuMode = true;
  frame();  // the front page starts reading the file
  ASSERT_TRUE(ghostLoading());
  finishGhostLoad();
  records.lines.clear();  // the next run's laps are a new best
  twoLapRun();
  frame();  // the report card: the finished read is set aside
  EXPECT_FALSE(ghostLoading());
  ASSERT_EQ(ghostPath().size(), live.size());
  for (size_t i = 0; i < live.size(); i++) ASSERT_EQ(ghostPath()[i].x, live[i].x) << i;
}

// ravolt --ghost: any file's fastest lap on the track its hash names, drawn
// from its poses; a track the data does not have, or a run without a timed
// lap, is refused with the file's name.
TEST_F(ReplayGame, AGhostFromAnyFileIsItsFastestLapOnTheTrackOfItsHash) {
  enableGameReplays();
  twoLapRun();
  const std::vector<GhostSample> live = ghostPath();
  ASSERT_GT(live.size(), 10u);
  Replay theirs;
  std::string error;
  ASSERT_TRUE(readReplayFile(folder + "/ravolt/replays/track1-last.rvr", &theirs, &error)) << error;
  std::filesystem::remove_all(folder);  // no best of our own on disk

  int32 index = -1;
  EXPECT_TRUE(ghostTrackOf(theirs, {0x77, 0xABCDEF}, "their.rvr", "game2.dat", &index, &error));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(ghostTrackOf(theirs, {0x77, 0x78}, "their.rvr", "game2.dat", &index, &error));
  EXPECT_EQ(error, "their.rvr: recorded on Track 1, a track game2.dat does not have");
  Replay none = theirs;
  none.lapCount = 0;
  none.ghost.clear();
  EXPECT_FALSE(setGhostFile(none, 0, "none.rvr", &error));
  EXPECT_EQ(error.rfind("none.rvr: ", 0), 0u) << error;

  resetGameReplays();
  ASSERT_TRUE(setGhostFile(theirs, 0, "their.rvr", &error)) << error;
  enableGameReplays();
  resetGameState();
  splashScreen = 0;
  window->menuMode = true;
  frame();  // the front page: the ghost comes straight from the file
  EXPECT_FALSE(ghostBuilding());
  const std::vector<GhostSample>& again = ghostPath();
  ASSERT_EQ(again.size(), live.size());
  for (size_t i = 0; i < live.size(); i++) {
    ASSERT_EQ(again[i].t, live[i].t) << i;
    ASSERT_EQ(std::make_tuple(again[i].x, again[i].y, again[i].z, again[i].angle),
              std::make_tuple(live[i].x, live[i].y, live[i].z, live[i].angle))
        << i;
  }
  // Another track's front page has none of it.
  world->trackIndex = 1;
  records.trackHashes = {0xABCDEF, 0x123456};
  frame();
  EXPECT_TRUE(ghostPath().empty());
  world->trackIndex = 0;
}

// The game ending in a race (the window closed, Ctrl+Q, a quit signal, a
// lost display: the frame loop ends the run before it ends) keeps the laps
// driven and the replay as Escape does; paused or not. Once the run is over
// there is nothing more to keep.
TEST_F(ReplayGame, ARunCutShortIsKeptAsEscapeKeepsIt) {
  enableGameReplays();
  twoLapRun(false);
  ASSERT_FALSE(window->menuMode);
  paused = true;  // the hardest moment: paused, the lap's clock stopped
  const uint32 lap1 = laps[0], lap2 = laps[1];
  cutRunShort(window);
  EXPECT_TRUE(window->menuMode);
  EXPECT_FALSE(paused);
  ASSERT_NE(trackRecord(0), nullptr);
  EXPECT_EQ(trackRecord(0)->bestLap, (int32)std::min(lap1, lap2));
  for (const char* which : {"last", "best"}) {
    Replay kept;
    std::string error;
    ASSERT_TRUE(readReplayFile(folder + "/ravolt/replays/track1-" + which + ".rvr", &kept, &error)) << error;
    EXPECT_EQ(kept.lapCount, 2);
    EXPECT_EQ(kept.laps[0], lap1);
    EXPECT_EQ(kept.laps[1], lap2);
  }
  // It ends as an Escape ends a run, so it verifies: re-simulated from its
  // start it ends on its last step with its laps.
  Replay kept;
  std::string error;
  ASSERT_TRUE(readReplayFile(folder + "/ravolt/replays/track1-last.rvr", &kept, &error)) << error;
  resetGameState();
  EXPECT_EQ(simulateReplay(kept, window), kept.stepCount);
  EXPECT_FALSE(replayDiverged);
  EXPECT_TRUE(window->menuMode);
  EXPECT_EQ(laps[0], lap1);
  EXPECT_EQ(laps[1], lap2);
  window->menuMode = true;
  // On the report card (or any screen) there is nothing more to keep.
  std::filesystem::remove_all(folder + "/ravolt/replays");
  cutRunShort(window);
  EXPECT_FALSE(std::filesystem::exists(folder + "/ravolt/replays"));
}

// Two games on one profile: a best replay the other wrote since this one
// started is kept when its lap is faster, replaced when it is slower.
TEST_F(ReplayGame, TheOtherGamesFasterBestReplayIsKept) {
  enableGameReplays();
  twoLapRun();
  const std::string best = folder + "/ravolt/replays/track1-best.rvr";
  Replay theirs;
  std::string error;
  ASSERT_TRUE(readReplayFile(best, &theirs, &error)) << error;
  for (uint32 theirLap : {1u, 99999u}) {
    SCOPED_TRACE(theirLap);
    theirs.laps[0] = theirs.laps[1] = theirLap;
    std::vector<uint8> bytes = serializeReplay(theirs);
    ASSERT_TRUE(writeFileAtomically(best, bytes.data(), bytes.size(), &error)) << error;
    records.lines.clear();  // this game knows of no best: its run is one
    resetGameState();
    splashScreen = 0;
    init = true;
    window->menuMode = true;
    frame();
    twoLapRun();
    Replay kept;
    ASSERT_TRUE(readReplayFile(best, &kept, &error)) << error;
    EXPECT_EQ(kept.laps[0] == theirLap, theirLap == 1u);
  }
}

TEST_F(ReplayGame, NothingIsKeptForAWindowThatIsNotTheGames) {
  window->ownsWorld = false;
  window->frameCallback = update;
  EXPECT_FALSE(replayFrame(window, readStepInput(window)));
}

}  // namespace
