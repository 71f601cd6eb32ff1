// Level loading: the two stages, the order of the two final stores, the one
// loading thread, and the report card leading to the next track or the end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "race/game_state.h"
#include "screens/screens.h"
#include "screens/screens_internal.h"
#include "shell/platform/headless.h"
#include "terrain/voxel.h"
#include "tests/fixture_file.h"
#include "window/game_window.h"

namespace {

// A world store read from a small file of the given number of tracks, and a
// detached window over it, as the game's window sets them up.
class ThreadsLevelLoading : public ::testing::Test {
protected:
  voxel* world = nullptr;
  GameWindow* window = nullptr;
  std::string path;
  const char* savedName = nullptr;

  void open(int tracks) {
    resetGameState();
    resetScreenState();
    path = writeFixture("level_loading_" + std::to_string(tracks) + ".dat",
                        makeResourceFile(validFixture(tracks)));
    savedName = resourceFileName;
    resourceFileName = path.c_str();
    char* info = nullptr;
    world = new voxel(&td, &info);
    window = new GameWindow(world, nullptr);
    window->trackInfo = reinterpret_cast<int32*>(info);
    window->worldWidth = td.worldWidth;
    window->eyeHeight = td.eyeHeight;
  }
  void TearDown() override {
    if (window) {
      int32* info = window->trackInfo;
      delete window;  // waits for a running loader
      delete[] reinterpret_cast<char*>(info);
    }
    delete world;
    if (savedName) resourceFileName = savedName;
  }
  // The first track's preparation, started the way the window's constructor does.
  void startFirstLoader() {
    window->loadThread = spawn_thread(LoadingThread, "loading_thread", B_NORMAL_PRIORITY, window);
    ASSERT_GE(window->loadThread, 0);
    resume_thread(window->loadThread);
  }
  // Polls as the front page does; whenever the flag is seen the bar is full.
  bool waitLoaded() {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit) {
      if (window->trackLoaded.load(std::memory_order_acquire)) {
        EXPECT_EQ(world->loadProgress.load(std::memory_order_acquire), 100);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
};

TEST_F(ThreadsLevelLoading, FirstTrackThenNextThenNoMore) {
  open(2);
  ASSERT_NE(window->trackInfo, nullptr);
  EXPECT_EQ(window->trackInfo[10], 601);
  EXPECT_FALSE(window->trackLoaded.load());
  startFirstLoader();
  ASSERT_TRUE(waitLoaded());

  ASSERT_TRUE(window->loadNextTrack());
  EXPECT_GE(window->loadThread, 0) << "the loader's id is kept for the destructor";
  ASSERT_NE(window->trackInfo, nullptr);
  EXPECT_EQ(window->trackInfo[10], 602);
  EXPECT_EQ(window->worldWidth, td.worldWidth);
  EXPECT_EQ(window->eyeHeight, td.eyeHeight);
  ASSERT_TRUE(waitLoaded());

  EXPECT_FALSE(window->loadNextTrack());
  EXPECT_EQ(window->trackInfo, nullptr) << "the finished track's array is released";
  EXPECT_FALSE(window->trackLoaded.load());
  EXPECT_EQ(window->loadThread, -1) << "the last loader has been joined";
}

TEST_F(ThreadsLevelLoading, WindowClosedWhileLoading) {
  open(2);
  startFirstLoader();
  ASSERT_TRUE(waitLoaded());
  ASSERT_TRUE(window->loadNextTrack());
  int32* info = window->trackInfo;
  delete window;  // the loader is still writing the store
  window = nullptr;
  delete[] reinterpret_cast<char*>(info);
}

TEST_F(ThreadsLevelLoading, ReportCardLeadsToNextTrackThenEndPage) {
  open(2);
  headless::forceFocus(1);
  window->overlay = new uint32[SCREEN_WORDS]();
  startFirstLoader();
  ASSERT_TRUE(waitLoaded());
  splashScreen = 0;
  struct Run { bool qualified; int32 qualifying; bool endPage; };
  // A lost run retries track 1, a qualified one goes to track 2, a qualified
  // run on the last track ends the game.
  for (Run run : {Run{false, 601, false}, Run{true, 602, false}, Run{true, 0, true}}) {
    reportScreen = true;
    qualified = run.qualified;
    lapNo = 2;
    window->mouseButtons = B_PRIMARY_MOUSE_BUTTON;
    screenStep(window);
    window->mouseButtons = 0;
    EXPECT_FALSE(reportScreen);
    EXPECT_FALSE(qualified);
    EXPECT_TRUE(init);
    EXPECT_EQ(endPage, run.endPage);
    if (!run.endPage) {
      ASSERT_NE(window->trackInfo, nullptr);
      EXPECT_EQ(window->trackInfo[10], run.qualifying);
      ASSERT_TRUE(waitLoaded());
      screenStep(window);  // the front page of that track, bar gone
      EXPECT_EQ(window->overlay[350 * SCREEN_W + 300], world->frontImage[350 * SCREEN_W + 300]);
    } else {
      EXPECT_EQ(window->trackInfo, nullptr);
    }
  }
  endPageStep(window);
  EXPECT_EQ(window->overlay[0], 0x40404040u);
  headless::forceFocus(-1);
}

}  // namespace
