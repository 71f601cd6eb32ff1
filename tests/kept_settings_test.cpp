// The car set-up and the view settings kept in the options file: put in
// place when the application starts, saved when it ends, and the same after
// a restart; never saved from a replay being watched.
#include "tests/race_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "race/race_clock.h"
#include "screens/screens.h"
#include "shell/app.h"
#include "shell/options.h"

namespace {

class KeptSettings : public RaceTest {
protected:
  std::string path;
  void SetUp() override {
    RaceTest::SetUp();
    path = optionsPath();
    unlink(path.c_str());
    options = Options();
    keepSettings = true;
  }
  void TearDown() override {
    unlink(path.c_str());
    options = Options();
    keepSettings = true;
    RaceTest::TearDown();
  }
  // What the application does at start: the file over the defaults, put in place.
  GameWindow* start() {
    options = Options();
    readOptions(path, &options);
    resetGameState();
    GameWindow* w = new GameWindow(world, update);
    applyApplicationSettings(w, 2147, 100.0);
    applyKeptSettings(w, options);
    return w;
  }
};

TEST_F(KeptSettings, TheSetUpAndViewSurviveARestart) {
  GameWindow* first = start();
  EXPECT_EQ(gear, 1.0f) << "a fresh profile: the start values";
  EXPECT_EQ(first->lodBand[0], qualityBands[0][0]);
  EXPECT_TRUE(first->carView);
  EXPECT_TRUE(hudFull);
  // The player changes everything, then leaves.
  gear = (float)((double)gear + 0.05 + 0.05);
  wing = 0.35f;
  applyQuality(first, 2);
  applyDistance(first, 3);
  first->plainSky = true;
  first->bilinear = false;
  first->carView = false;
  effects = false;
  saveKeptSettings(first, false);
  delete first;

  GameWindow* second = start();
  EXPECT_EQ(gear, (float)((double)1.0f + 0.05 + 0.05));
  EXPECT_EQ(wing, 0.35f);
  for (int k = 0; k < 4; k++) EXPECT_EQ(second->lodBand[k], qualityBands[2][k]);
  EXPECT_EQ(second->viewDistance, viewDistances[3][0]);
  EXPECT_EQ(second->fogStart, viewDistances[3][1]);
  EXPECT_TRUE(second->plainSky);
  EXPECT_FALSE(second->bilinear);
  EXPECT_FALSE(second->carView);
  EXPECT_FALSE(effects);
  EXPECT_FALSE(options.music);
  EXPECT_EQ(options.quality, 3);
  EXPECT_EQ(options.distance, 4);

  // Watching a replay leaves the file as it is.
  keepSettings = false;
  gear = 2.0f;
  saveKeptSettings(second, true);
  delete second;
  keepSettings = true;
  GameWindow* third = start();
  EXPECT_EQ(gear, (float)((double)1.0f + 0.05 + 0.05));
  EXPECT_FALSE(options.music);
  delete third;
}

TEST_F(KeptSettings, TheClassicViewIsAnOption) {
  std::filesystem::create_directories(path.substr(0, path.rfind('/')));
  std::ofstream(path) << "hud = classic\n";
  GameWindow* w = start();
  EXPECT_FALSE(hudFull);
  delete w;
  hudFull = true;
}

}  // namespace
