// The game as its threads run it: the real frame loop ("drawing_thread")
// drawing into a frame buffer and calling the real game step, the loading
// thread preparing tracks, and this thread acting as the window's message
// thread (mouse messages, key state) and finally closing the window. Run
// under ThreadSanitizer with the Threads* suites: track changes, clicks and
// quits land while a track is still being prepared.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "race/game_state.h"
#include "race/race.h"
#include "screens/keys.h"
#include "shell/platform/headless.h"
#include "terrain/voxel.h"
#include "tests/fixture_file.h"
#include "window/game_window.h"

namespace {

// What the frame-loop thread saw after its last step, published for this
// thread (the game state itself belongs to the frame loop alone).
enum Phase { SPLASH, FRONT, SETUP, RACE, REPORT, END };
std::atomic<int> phase{SPLASH};
std::atomic<long> steps{0};
std::atomic<int> qualifying{0};  // the current track's qualifying time: which track it is
std::atomic<bool> loaded{false};
std::atomic<bool> qualifyNextRun{false};  // make the shown report card a qualifying one
std::atomic<int32*> currentInfo{nullptr};   // the window's info array after the last step

void drivenStep(GameWindow* w, const StepInput& input) {
  if (qualifyNextRun.load() && reportScreen) qualified = true;
  update(w, input);
  if (qualifyNextRun.load() && reportScreen) qualified = true;
  int p = endPage ? END
          : !w->menuMode ? RACE
          : reportScreen ? REPORT
          : splashScreen > 0 ? SPLASH
          : (setupScreen || keyScreen) ? SETUP
                                       : FRONT;
  phase.store(p);
  loaded.store(w->trackLoaded.load());
  qualifying.store(w->trackInfo ? w->trackInfo[10] : -1);
  currentInfo.store(w->trackInfo);
  steps.fetch_add(1);
}

const std::string& fixturePath() {
  static const std::string path = [] {
    // Decoding a track's maps under the sanitizer takes long enough for
    // clicks and the quit to land while it runs.
    return writeFixture("threads_game.dat", makeResourceFile(validFixture(2)));
  }();
  return path;
}

class ThreadsGame : public ::testing::Test {
protected:
  voxel* world = nullptr;
  GameWindow* window = nullptr;
  std::vector<uint32> screen = std::vector<uint32>(640 * 480);
  const char* savedName = nullptr;

  // The game's start: store, window, settings, direct access, then the frame
  // loop and the first track's preparation, in the window constructor's order.
  void start() {
    resetGameState();
    memcpy(keys, defaultKeys, sizeof keys);
    headless::useVirtualClock(5000000);
    headless::clearKeys();
    headless::forceFocus(1);
    phase = SPLASH;
    steps = 0;
    loaded = false;
    qualifyNextRun = false;
    savedName = resourceFileName;
    resourceFileName = fixturePath().c_str();
    char* info = nullptr;
    world = new voxel(&td, &info);
    ASSERT_NE(info, nullptr);
    window = new GameWindow(world, drivenStep);
    window->trackInfo = reinterpret_cast<int32*>(info);
    currentInfo = window->trackInfo;
    window->worldWidth = td.worldWidth;
    window->eyeHeight = td.eyeHeight;
    applyApplicationSettings(window, 2147, 100.0);
    headless::connectMemory(window, screen.data(), 640 * 4, {0, 0, 639, 479});
    window->drawThread = spawn_thread(DrawingThread, "drawing_thread", B_NORMAL_PRIORITY, window);
    ASSERT_GE(window->drawThread, 0);
    resume_thread(window->drawThread);
    window->loadThread = spawn_thread(LoadingThread, "loading_thread", B_NORMAL_PRIORITY, window);
    ASSERT_GE(window->loadThread, 0);
    resume_thread(window->loadThread);
  }

  // Closing the window: the destructor stops the frame loop and waits for a
  // loading thread that may still be writing the store. Then the info array
  // (the detached window leaves it to its owner) and the store go.
  void quit() {
    if (!window) return;
    GameWindow* w = window;
    window = nullptr;
    delete w;
    delete[] reinterpret_cast<char*>(currentInfo.exchange(nullptr));
    delete world;
    world = nullptr;
  }

  void TearDown() override {
    quit();
    headless::clearKeys();
    headless::forceFocus(-1);
    headless::useRealClock();
    if (savedName) resourceFileName = savedName;
  }

  bool waitFor(const std::function<bool()>& done, int seconds = 120) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  void waitSteps(long n) {
    long target = steps.load() + n;
    ASSERT_TRUE(waitFor([&] { return steps.load() >= target; }));
  }
  void click(float x, float y) {
    headless::sendMouse(window, B_MOUSE_DOWN, B_PRIMARY_MOUSE_BUTTON, x, y);
    waitSteps(2);
    headless::sendMouse(window, B_MOUSE_UP, 0, x, y);
    waitSteps(1);
  }
  void clickStart() { click(600, 140); }
  // Race a little, then Escape to the report card.
  void raceThenEscape() {
    ASSERT_TRUE(waitFor([&] {
      if (phase.load() != RACE) clickStart();
      return phase.load() == RACE;
    }));
    headless::setKey(87, true);  // accelerate
    headless::setKey(97, true);  // and steer
    waitSteps(20);
    headless::setKey(97, false);
    headless::setKey(1, true);  // Escape
    ASSERT_TRUE(waitFor([&] { return phase.load() == REPORT; }));
    headless::clearKeys();
  }
  // The report card's click, after a qualifying run (set on the frame loop's
  // thread before the click can be seen).
  void qualifyAndClick() {
    qualifyNextRun = true;
    waitSteps(2);
    click(300, 300);
  }
};

// Closed at once, while the splash shows and the first track is prepared.
TEST_F(ThreadsGame, QuitOnTheSplashWhileLoading) {
  start();
  waitSteps(1);
  quit();
}

// A run, a qualifying report card, the next track's preparation started by
// the click, clicks on start while it loads (refused), and the window closed
// before the preparation ends.
TEST_F(ThreadsGame, TrackChangeThenQuitWhileLoading) {
  start();
  ASSERT_TRUE(waitFor([&] { return phase.load() == FRONT && loaded.load(); }));
  int first = qualifying.load();
  raceThenEscape();
  qualifyAndClick();
  ASSERT_TRUE(waitFor([&] { return qualifying.load() != first; }));
  EXPECT_EQ(phase.load(), FRONT);
  clickStart();  // still loading (most likely): refused, nothing breaks either way
  headless::setKey(1, true);  // Escape does nothing on the screens
  waitSteps(3);
  quit();
}

// Through every track to the end page: each run ends on Escape, each report
// card qualifies, each next track is started as soon as its bar is gone.
TEST_F(ThreadsGame, EveryTrackToTheEndPageThenQuit) {
  start();
  for (int track = 0; track < 2; track++) {
    ASSERT_TRUE(waitFor([&] { return phase.load() == FRONT && loaded.load(); })) << track;
    raceThenEscape();
    qualifyAndClick();
  }
  ASSERT_TRUE(waitFor([&] { return phase.load() == END; }));
  waitSteps(5);
  quit();
}

// The window closed in the race, with the keys held.
TEST_F(ThreadsGame, QuitInTheRace) {
  start();
  ASSERT_TRUE(waitFor([&] { return phase.load() == FRONT && loaded.load(); }));
  ASSERT_TRUE(waitFor([&] {
    if (phase.load() != RACE) clickStart();
    return phase.load() == RACE;
  }));
  headless::setKey(87, true);
  waitSteps(15);
  quit();
}

}  // namespace
