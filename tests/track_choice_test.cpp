// Track choice: the first track read is the one start-up picks; Page Up and
// Page Down on the front page move between the open tracks and stop at the
// first and the last of them; the end page's click goes back to track 1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "race/game_state.h"
#include "race/race.h"
#include "race/records.h"
#include "race/replay.h"
#include "race/track_lookup.h"
#include "screens/keys.h"
#include "screens/screens.h"
#include "terrain/track_info.h"
#include "screens/screens_internal.h"
#include "shell/platform/headless.h"
#include "terrain/voxel.h"
#include "tests/fixture_file.h"
#include "window/game_window.h"

namespace {

class ThreadsTrackChoice : public ::testing::Test {
protected:
  voxel* world = nullptr;
  GameWindow* window = nullptr;
  std::string path;
  const char* savedName = nullptr;

  // Four tracks; track `qualifiedTrack` (from 1, 0 for none) has been
  // qualified; the store starts on `first` (from 0) as start-up would set it.
  void open(int32 qualifiedTrack, int32 first) {
    resetGameState();
    resetScreenState();
    path = writeFixture("track_choice.dat", makeResourceFile(validFixture(4)));
    records = RecordBook();
    std::string error;
    ASSERT_TRUE(hashTracks(path.c_str(), &records.trackHashes, &error)) << error;
    records.enabled = true;
    records.path = std::string(RAVOLT_TEST_TMP) + "/track_choice_records";
    if (qualifiedTrack > 0) {
      TrackRecord r;
      r.track = qualifiedTrack;
      r.hash = records.trackHashes[qualifiedTrack - 1];
      r.qualified = true;
      records.lines.push_back(r);
    }
    savedName = resourceFileName;
    resourceFileName = path.c_str();
    firstTrackIndex = first;
    char* info = nullptr;
    world = new voxel(&td, &info);
    firstTrackIndex = 0;
    window = new GameWindow(world, nullptr);
    window->trackInfo = reinterpret_cast<int32*>(info);
    window->overlay = new uint32[SCREEN_WORDS]();
    splashScreen = 0;
    headless::forceFocus(1);
    LoadingThread(window);
  }
  void TearDown() override {
    if (window) {
      int32* info = window->trackInfo;
      uint32* overlay = window->overlay;
      window->overlay = nullptr;
      delete window;
      delete[] reinterpret_cast<char*>(info);
      delete[] overlay;
    }
    delete world;
    if (savedName) resourceFileName = savedName;
    records = RecordBook();
    memset(&keyInfo, 0, sizeof keyInfo);
    headless::forceFocus(-1);
  }
  bool waitLoaded() {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit) {
      if (window->trackLoaded.load(std::memory_order_acquire)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // One front-page frame with the key (or none) down; the track shown after it, from 1.
  int32 frame(int32 code) {
    memset(&keyInfo, 0, sizeof keyInfo);
    if (code >= 0) keyInfo.key_states[code / 8] |= (uint8)(0x80 >> (code % 8));
    screenStep(window);
    EXPECT_TRUE(waitLoaded());
    return window->trackInfo ? window->trackInfo[INFO_QUALIFYING] - 600 : -1;
  }
  int32 press(int32 code) {
    frame(-1);
    return frame(code);
  }
};

TEST_F(ThreadsTrackChoice, PagesStopAtTheFirstAndTheLastOpenTrack) {
  open(2, 2);  // track 2 qualified: tracks 1 to 3 are open, the game starts on the furthest
  EXPECT_EQ(world->trackIndex, 2);
  EXPECT_EQ(frame(-1), 3);
  EXPECT_EQ(lockedFrames, 0);
  EXPECT_EQ(press(KEY_PAGE_DOWN), 3) << "track 4 is not open";
  EXPECT_EQ(lockedTrack, 3) << "and the page says so";
  EXPECT_EQ(lockedFrames, LOCKED_FRAMES - 1);
  EXPECT_EQ(press(KEY_PAGE_UP), 2);
  EXPECT_EQ(lockedFrames, 0) << "a switch clears the sign";
  EXPECT_TRUE(init) << "the camera goes to the new track's start";
  EXPECT_EQ(frame(KEY_PAGE_UP), 2) << "a held key switches once";
  EXPECT_EQ(press(KEY_PAGE_UP), 1);
  EXPECT_EQ(press(KEY_PAGE_UP), 1) << "nothing before track 1";
  EXPECT_EQ(press(KEY_PAGE_DOWN), 2);
  EXPECT_EQ(press(KEY_PAGE_DOWN), 3);
  // Reached in order from there, the next track still follows the one shown.
  ASSERT_TRUE(window->loadNextTrack());
  ASSERT_TRUE(waitLoaded());
  EXPECT_EQ(window->trackInfo[INFO_QUALIFYING], 604);
}

TEST_F(ThreadsTrackChoice, PageDownGoesOnFromTheOpenTracksToTheAddOns) {
  // Add-on files: one track, a damaged file, two tracks; a folder that is not one.
  const std::string addOns = std::string(getenv("XDG_DATA_HOME")) + "/ravolt/tracks";
  std::filesystem::remove_all(addOns);
  std::filesystem::create_directories(addOns + "/d.dat");
  auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen((addOns + "/" + name).c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  };
  FixtureRecipe one = validFixture(0), two = validFixture(0);
  one.tracks = {validTrack(7)};
  two.tracks = {validTrack(8), validTrack(9)};
  put("a.dat", makeResourceFile(one));
  put("b.dat", {1, 2, 3, 4, 5, 6, 7, 8});
  put("c.dat", makeResourceFile(two));

  open(2, 2);  // tracks 1 to 3 of 4 open, the game on track 3
  testing::internal::CaptureStderr();
  findAddOnTracks();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("add-on track left out: " + addOns + "/b.dat"), std::string::npos) << said;
  ASSERT_EQ(addOnTracks.size(), 3u);
  EXPECT_EQ(trackTotal(), 7);
  EXPECT_EQ(campaignTotal(), 4);
  EXPECT_EQ(furthestOpenTrack(), 2) << "the add-ons open no campaign track";
  EXPECT_TRUE(trackOpen(4) && trackOpen(5) && trackOpen(6));
  EXPECT_FALSE(trackOpen(3));

  EXPECT_EQ(frame(-1), 3);
  EXPECT_EQ(press(KEY_PAGE_DOWN), 7) << "past the locked track 4 to the first add-on";
  EXPECT_EQ(world->trackIndex, 4);
  EXPECT_TRUE(isAddOnTrack(world->trackIndex));
  EXPECT_EQ(press(KEY_PAGE_DOWN), 8);
  EXPECT_EQ(press(KEY_PAGE_DOWN), 9);
  EXPECT_EQ(world->trackIndex, 6);
  EXPECT_EQ(press(KEY_PAGE_DOWN), 9) << "nothing after the last add-on";
  EXPECT_EQ(press(KEY_PAGE_UP), 8);
  EXPECT_EQ(press(KEY_PAGE_UP), 7);
  EXPECT_EQ(press(KEY_PAGE_UP), 3) << "back past the locked track to the campaign's";
  EXPECT_EQ(world->resourcePath, resourceFileName);
  EXPECT_EQ(press(KEY_PAGE_UP), 2);
  // An add-on's record and replays are its own, by hash.
  EXPECT_EQ(gameReplayPath(5, "best").find("/track-"), gameReplayPath(5, "best").rfind('/'));
  EXPECT_NE(gameReplayPath(1, "best").find("/track2-best.rvr"), std::string::npos);

  addOnTracks.clear();
  std::filesystem::remove_all(addOns);
}

TEST_F(ThreadsTrackChoice, PageKeysWaitForTheTrackAndGiveWayToActions) {
  open(2, 2);
  EXPECT_EQ(frame(-1), 3);
  // Still loading: a switch would wait for the loading thread, so the key is
  // let go unheeded.
  window->trackLoaded = false;
  memset(&keyInfo, 0, sizeof keyInfo);
  keyInfo.key_states[KEY_PAGE_UP / 8] |= (uint8)(0x80 >> (KEY_PAGE_UP % 8));
  trackChoiceKeys(window);
  EXPECT_EQ(world->trackIndex, 2);
  memset(&keyInfo, 0, sizeof keyInfo);
  trackChoiceKeys(window);
  window->trackLoaded = true;
  EXPECT_EQ(frame(-1), 3);
  keys[2 * ACCEL] = KEY_PAGE_UP / 8;  // a player's binding on Page Up
  keys[2 * ACCEL + 1] = (uint8)(0x80 >> (KEY_PAGE_UP % 8));
  EXPECT_EQ(press(KEY_PAGE_UP), 3) << "the key is the action's";
  memcpy(keys, defaultKeys, sizeof keys);
  EXPECT_EQ(press(KEY_PAGE_UP), 2);
}

TEST_F(ThreadsTrackChoice, ALaterTrackThanTheFileHasLeavesTrackOne) {
  open(0, 9);
  EXPECT_EQ(world->trackIndex, 0);
  EXPECT_EQ(frame(-1), 1);
  EXPECT_EQ(press(KEY_PAGE_DOWN), 1) << "only track 1 is open";
}

TEST_F(ThreadsTrackChoice, TheEndPageGoesBackToTrackOneOnANewClick) {
  open(4, 3);
  EXPECT_EQ(frame(-1), 4);
  ASSERT_FALSE(window->loadNextTrack());  // the qualified last track: the end page
  endPage = true;
  window->mouseButtons = B_PRIMARY_MOUSE_BUTTON;  // still held from the report card
  update(window);
  EXPECT_TRUE(endPage);
  window->mouseButtons = 0;
  update(window);
  EXPECT_TRUE(endPage);
  window->mouseButtons = B_PRIMARY_MOUSE_BUTTON;
  update(window);
  window->mouseButtons = 0;
  EXPECT_FALSE(endPage);
  ASSERT_TRUE(waitLoaded());
  EXPECT_EQ(window->trackInfo[INFO_QUALIFYING], 601);
  EXPECT_EQ(world->trackIndex, 0);
}

}  // namespace
