// Splash, front page and car set-up: button areas, sleeps, held buttons,
// gear and wing limits, the loading bar and the qualifying time.
#include "tests/screens_fixture.h"

#include "shell/game_sound.h"

using namespace screens_test;

namespace {

// Cases are named by the mouse position they click.
template <typename Case>
std::string clickName(const ::testing::TestParamInfo<Case>& info) {
  // The name is built from the click alone, as in x584_y10, so two cases of one suite must not
  // share a position: gtest refuses duplicate test names. A negative coordinate would put a minus
  // sign in the name, which gtest refuses too.
  char name[32];
  snprintf(name, sizeof name, "x%d_y%d", (int)info.param.x, (int)info.param.y);
  return name;
}

// A click and the state expected after one step from the front page. menuMode starts out true, so
// only a start that was accepted shows false; slept is in microseconds of the virtual clock.
struct ButtonCase {
  int32 x, y;
  bool fronth, setupScreen, menuMode;
  bigtime_t slept;
};

// Each case runs as a test of its own with a fresh SetUp, so a flag switched by one click cannot
// leak into the next case.
class FrontPage : public ScreenTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(FrontPage, ButtonArea) {
  const ButtonCase& c = GetParam();
  mouse(B_PRIMARY_MOUSE_BUTTON, (float)c.x, (float)c.y);
  EXPECT_EQ(step(), c.slept);
  EXPECT_EQ(fronth, c.fronth);
  EXPECT_EQ(setupScreen, c.setupScreen);
  EXPECT_EQ(window->menuMode, c.menuMode);
}

// Both ends of an area belong to the button: columns 584 and 624 hit, 583 and 625 miss, and the
// rows work the same way. A hit pauses for 250000 microseconds, a miss for none.
INSTANTIATE_TEST_SUITE_P(
    Screens, FrontPage,
    ::testing::Values(
        // help 584..624 x 10..50
        ButtonCase{584, 10, true, false, true, 250000}, ButtonCase{624, 50, true, false, true, 250000},
        ButtonCase{583, 30, false, false, true, 0}, ButtonCase{625, 30, false, false, true, 0},
        ButtonCase{600, 9, false, false, true, 0}, ButtonCase{600, 51, false, false, true, 0},
        // set-up 70..100
        ButtonCase{600, 69, false, false, true, 0}, ButtonCase{600, 70, false, true, true, 250000},
        ButtonCase{600, 100, false, true, true, 250000}, ButtonCase{600, 101, false, false, true, 0},
        // start 125..155
        ButtonCase{600, 124, false, false, true, 0}, ButtonCase{584, 125, false, false, false, 250000},
        ButtonCase{624, 155, false, false, false, 250000}, ButtonCase{600, 156, false, false, true, 0},
        // the left side of the page has no buttons
        ButtonCase{520, 110, false, false, true, 0}),
    clickName<ButtonCase>);

// The test opens the set-up screen first, so setupScreen false here means that the click left it,
// either for the front page or for the keyboard screen.
struct SetupCase {
  int32 x, y;
  bool setuph, setupScreen, keyScreen;
  bigtime_t slept;
};

class CarSetup : public ScreenTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(CarSetup, RightHandButtonArea) {
  const SetupCase& c = GetParam();
  setupScreen = true;
  mouse(B_PRIMARY_MOUSE_BUTTON, (float)c.x, (float)c.y);
  EXPECT_EQ(step(), c.slept);
  EXPECT_EQ(setuph, c.setuph);
  EXPECT_EQ(setupScreen, c.setupScreen);
  EXPECT_EQ(keyScreen, c.keyScreen);
  // The test sets neither value: these are the ones the fixture's reset leaves, and the right-hand
  // column must not touch them.
  EXPECT_EQ(gear, 1.0f);
  EXPECT_EQ(wing, 0.0f);
}

// The buttons use the same rows as on the front page: 10..50 switches the help, 70..100 goes back
// to the front page, and 125..155 opens the keyboard screen and closes this one.
INSTANTIATE_TEST_SUITE_P(
    Screens, CarSetup,
    ::testing::Values(SetupCase{584, 10, true, true, false, 250000},
                      SetupCase{624, 50, true, true, false, 250000},
                      SetupCase{600, 51, false, true, false, 0},
                      SetupCase{584, 70, false, false, false, 250000},
                      SetupCase{624, 100, false, false, false, 250000},
                      SetupCase{600, 125, false, false, true, 250000},
                      SetupCase{600, 155, false, false, true, 250000},
                      SetupCase{600, 156, false, true, false, 0},
                      SetupCase{583, 130, false, true, false, 0},
                      SetupCase{625, 130, false, true, false, 0}),
    clickName<SetupCase>);

struct GearWingCase {
  int32 x, y;
  float gear, wing;
};

class GearWing : public ScreenTest, public ::testing::WithParamInterface<GearWingCase> {};

TEST_P(GearWing, Area) {
  const GearWingCase& c = GetParam();
  setupScreen = true;
  // Both start values lie more than one step of 0.05 from their limits (0.5 and 2 for the gear, 0
  // and 0.78 for the wing), so no case here is clamped.
  gear = 1.0f;
  wing = 0.4f;
  mouse(B_PRIMARY_MOUSE_BUTTON, (float)c.x, (float)c.y);
  EXPECT_EQ(step(), 0) << "gear and wing never pause";
  EXPECT_EQ(gear, c.gear);
  EXPECT_EQ(wing, c.wing);
}

// The sums are made in double and rounded to float once. The test compares for exact equality, and
// adding 0.05f in float arithmetic could differ in the last bit.
const float GU = (float)(1.0 + 0.05), GD = (float)(1.0 - 0.05);
const float WU = (float)(0.4f + 0.05), WD = (float)(0.4f - 0.05);

INSTANTIATE_TEST_SUITE_P(
    Screens, GearWing,
    ::testing::Values(
        // gear up 503..540 x 98..135
        GearWingCase{503, 98, GU, 0.4f}, GearWingCase{540, 135, GU, 0.4f},
        GearWingCase{502, 110, 1.0f, 0.4f}, GearWingCase{541, 110, 1.0f, 0.4f},
        GearWingCase{520, 97, 1.0f, 0.4f}, GearWingCase{520, 136, 1.0f, 0.4f},
        // gear down 42..82
        GearWingCase{503, 42, GD, 0.4f}, GearWingCase{540, 82, GD, 0.4f},
        GearWingCase{520, 41, 1.0f, 0.4f}, GearWingCase{520, 83, 1.0f, 0.4f},
        // wing up 198..236, wing down 251..290
        GearWingCase{503, 198, 1.0f, WU}, GearWingCase{540, 236, 1.0f, WU},
        GearWingCase{520, 197, 1.0f, 0.4f}, GearWingCase{520, 237, 1.0f, 0.4f},
        GearWingCase{503, 251, 1.0f, WD}, GearWingCase{540, 290, 1.0f, WD},
        GearWingCase{520, 250, 1.0f, 0.4f}, GearWingCase{520, 291, 1.0f, 0.4f}),
    clickName<GearWingCase>);

// On paper twenty steps of 0.05 lead from 1 to 2, but float rounding leaves the sum just below 2.
// The 21st step passes the limit and is cut to exactly 2.
TEST_F(ScreenTest, GearHeldReachesExactlyTwoAfter21Frames) {
  setupScreen = true;
  mouse(B_PRIMARY_MOUSE_BUTTON, 520, 110);
  for (int i = 0; i < 20; i++) step();
  EXPECT_LT(gear, 2.0f);
  step();
  EXPECT_EQ(gear, 2.0f);
  for (int i = 0; i < 5; i++) step();
  EXPECT_EQ(gear, 2.0f);
  mouse(B_PRIMARY_MOUSE_BUTTON, 520, 60);
  // From 2 down to 0.5 takes about 30 steps; 40 leave room for rounding and show that the value
  // then stays at the limit.
  for (int i = 0; i < 40; i++) step();
  EXPECT_EQ(gear, 0.5f);
}

TEST_F(ScreenTest, WingHeldStopsAt078AndAtZero) {
  setupScreen = true;
  mouse(B_PRIMARY_MOUSE_BUTTON, 520, 210);
  for (int i = 1; i <= 15; i++) {
    step();
    // The tolerance covers the rounding that builds up over repeated float additions. Frame 15
    // gives about 0.75, so the next step would reach 0.80 and is cut to 0.78.
    EXPECT_NEAR(wing, 0.05 * i, 1e-5) << "frame " << i;
  }
  step();
  EXPECT_EQ(wing, 0.78f);
  step();
  EXPECT_EQ(wing, 0.78f);
  mouse(B_PRIMARY_MOUSE_BUTTON, 520, 270);
  // Fifteen steps down from 0.78 leave about 0.03. The sixteenth would give -0.02 and is cut to
  // exactly 0.
  for (int i = 0; i < 15; i++) step();
  EXPECT_GT(wing, 0.0f);
  step();
  EXPECT_EQ(wing, 0.0f);
  step();
  EXPECT_EQ(wing, 0.0f);
}

TEST_F(ScreenTest, HeldRightHandButtonRepeatsWithItsPause) {
  mouse(B_PRIMARY_MOUSE_BUTTON, 600, 30);
  bool seen[4];
  bigtime_t slept = 0;
  // The mouse stays down throughout. Each step acts on the held level again and flips fronth, so
  // the pause in each step is what limits how fast the help flickers.
  for (bool& s : seen) {
    slept += step();
    s = fronth;
  }
  EXPECT_TRUE(seen[0]);
  EXPECT_FALSE(seen[1]);
  EXPECT_TRUE(seen[2]);
  EXPECT_FALSE(seen[3]);
  EXPECT_EQ(slept, 4 * 250000);
  // The help picture shows while fronth is set.
  mouse(0, 600, 30);
  // Set by hand with the button released, so that the step only draws the page and does not flip
  // the flag again.
  fronth = true;
  step();
  EXPECT_EQ(at(100, 100), FRONT_HELP);
}

TEST_F(ScreenTest, InactiveWindowIgnoresRightHandButtonsOnly) {
  // Without focus the clicks on set-up, on start and on the way back from the car set-up must do
  // nothing and must not pause.
  headless::forceFocus(0);
  mouse(B_PRIMARY_MOUSE_BUTTON, 600, 80);
  EXPECT_EQ(step(), 0);
  EXPECT_FALSE(setupScreen);
  mouse(B_PRIMARY_MOUSE_BUTTON, 600, 140);
  EXPECT_EQ(step(), 0);
  EXPECT_TRUE(window->menuMode);
  setupScreen = true;
  mouse(B_PRIMARY_MOUSE_BUTTON, 600, 80);
  EXPECT_EQ(step(), 0);
  EXPECT_TRUE(setupScreen);
  mouse(B_PRIMARY_MOUSE_BUTTON, 520, 110);
  step();
  EXPECT_EQ(gear, (float)(1.0 + 0.05)) << "a held gear button still acts";
}

TEST_F(ScreenTest, StartRefusedUntilLoadedThenBarGoesAndRunStarts) {
  window->trackLoaded = false;
  // At 40 the fill reaches column 290 + 80 - 1 = 369, so the pixel checked at column 300 lies
  // inside it. Overlay rows count from the bottom, unlike the mouse's y.
  sharedWorld()->loadProgress = 40;
  mouse(B_PRIMARY_MOUSE_BUTTON, 600, 140);
  EXPECT_EQ(step(), 0) << "a refused start does not pause";
  EXPECT_TRUE(window->menuMode);
  EXPECT_EQ(at(300, 350), 0x010000FFu) << "loading bar shown";
  sharedWorld()->loadProgress = 100;
  window->trackLoaded = true;
  // The button is released for this frame; still held, it would start the run now that the track
  // is loaded, and the redrawn page could not be checked.
  mouse(0, 600, 140);
  step();
  EXPECT_EQ(at(300, 350), FRONT) << "the bar is gone once loaded";
  EXPECT_EQ(at(290, 345), FRONT);
  mouse(B_PRIMARY_MOUSE_BUTTON, 600, 140);
  EXPECT_EQ(step(), 250000);
  EXPECT_FALSE(window->menuMode);
  // Starting wipes the whole overlay to 0, so nothing of the menu is left in it. ASSERT stops at
  // the first wrong word instead of reporting thousands.
  for (int32 i = 0; i < SCREEN_WORDS; i++) ASSERT_EQ(window->overlay[i], 0u) << "word " << i;
  // The world store is shared by the tests, so the progress is put back for those that follow.
  sharedWorld()->loadProgress = 0;
}

TEST_F(ScreenTest, LoadingBarFrameAndFill) {
  window->trackLoaded = false;
  for (int32 progress : {0, 1, 50, 100}) {
    sharedWorld()->loadProgress = progress;
    step();
    const uint32 B = 0x010000FF;
    for (int32 x = 290; x <= 489; x++) {
      ASSERT_EQ(at(x, 345), B) << x;
      ASSERT_EQ(at(x, 355), B) << x;
    }
    EXPECT_EQ(at(490, 355), FRONT) << "the top edge ends at column 489";
    for (int32 y = 345; y <= 354; y++) {
      ASSERT_EQ(at(290, y), B);
      ASSERT_EQ(at(490, y), B);
    }
    EXPECT_EQ(at(289, 350), FRONT);
    EXPECT_EQ(at(491, 350), FRONT);
    EXPECT_EQ(at(300, 356), FRONT);
    EXPECT_EQ(at(300, 344), FRONT);
    // Fill: columns 290 .. 290 + 2p - 1 of rows 345..354.
    for (int32 x = 291; x <= 489; x++) {
      // With progress 50 the limit is 390, so 389 is the last filled column. Progress 1 fills only
      // 291 beside the frame, and 100 fills up to 489. The loop starts at 291 because column 290
      // is frame at any progress.
      bool filled = x < 290 + 2 * progress;
      ASSERT_EQ(at(x, 350) == B, filled) << "progress " << progress << " column " << x;
    }
  }
  sharedWorld()->loadProgress = 0;
}

// The last digit becomes the decimal: 95 gives 9 and 5, so "9.5s". Below ten tenths a leading zero
// is kept, as in "0.0s".
TEST(ScreensText, QualifyingTimeFormat) {
  struct {
    uint32 tenths;
    const char* text;
  } cases[] = {{1234, "123.4s"}, {95, "9.5s"}, {0, "0.0s"}, {10, "1.0s"}, {834, "83.4s"}};
  for (auto& c : cases) {
    char text[32];
    formatTenths(text, sizeof text, c.tenths);
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(ScreenTest, FrontPageShowsQualifyingTime) {
  // SetUp pointed the window's trackInfo at this array, so the page reads the new time. Gold is
  // 1234 * 92 / 100 = 1135.28, cut to 1135 tenths; silver is 1184.64, cut to 1184; bronze is the
  // qualifying time itself.
  info[INFO_QUALIFYING] = 1234;
  step();
  // This refills the whole expected buffer, so it has to come before the texts.
  expectPicture(FRONT);
  expectText("123.4s", 465, 365, 0x000000, 0xFFFFFFFF, 2);
  // No MEDL: gold 92 % and silver 96 % of the qualifying time, cut to tenths.
  // Spaced, the three would run past the panel's right edge (554): the
  // letters lose their space and the row is centred as for shorter times.
  expectText("G113.5s", 291, MEDAL_TIMES_Y, 0xE0A800, 0xFFFFFFFF, 2);
  expectText("S118.4s", 379, MEDAL_TIMES_Y, 0x8C8C96, 0xFFFFFFFF, 2);
  expectText("B123.4s", 467, MEDAL_TIMES_Y, 0xB06A30, 0xFFFFFFFF, 2);
  EXPECT_TRUE(overlayIsExpected());
}

TEST_F(ScreenTest, SplashShows30FramesWithoutMouseThenFrontPage) {
  splashScreen = 30;
  // Held on the set-up button during the whole splash, to show that the splash frames ignore the
  // mouse.
  mouse(B_PRIMARY_MOUSE_BUTTON, 600, 80);
  for (int i = 0; i < 30; i++) {
    ASSERT_EQ(step(), 0);
    ASSERT_EQ(at(10, 10), SPLASH);
    ASSERT_FALSE(setupScreen);
  }
  EXPECT_EQ(splashScreen, 0);
  mouse(0, 600, 80);
  step();
  EXPECT_EQ(at(10, 10), FRONT);
}

TEST_F(ScreenTest, NoOverlayRunsOnlyTheButtons) {
  delete[] window->overlay;
  // The null pointer is what tells the step that there is no layer to draw on.
  window->overlay = nullptr;
  splashScreen = 30;
  mouse(B_PRIMARY_MOUSE_BUTTON, 600, 80);
  EXPECT_EQ(step(), 250000);
  EXPECT_TRUE(setupScreen);
  // The splash countdown belongs to the drawing, so without an overlay it stands still and does
  // not hold back the buttons.
  EXPECT_EQ(splashScreen, 30);
  setupScreen = true;
  mouse(B_PRIMARY_MOUSE_BUTTON, 600, 140);
  step();
  EXPECT_TRUE(keyScreen) << "the keyboard button works without copying a picture";
}

TEST_F(ScreenTest, CarSetupPictureAndGraph) {
  setupScreen = true;
  step();
  EXPECT_EQ(at(100, 100), SETUP);
  // A standing start: speed 0 on row 20 and grip 1 on row 45 at the left.
  EXPECT_EQ(at(277, 20), 0x010000FFu);
  EXPECT_EQ(at(277, 45), 0x0100C000u);
  setuph = true;
  step();
  EXPECT_EQ(at(100, 100), SETUP_HELP);
}

TEST_F(ScreenTest, TheSetUpShowsTheGearAndWingValues) {
  setupScreen = true;
  gear = 1.4f;
  wing = 0.05f;
  step();
  expectPicture(SETUP);
  // The function takes no settings as arguments, so gear and wing must still hold the values the
  // step drew with.
  drawPerformanceGraph(expected.data());
  expectText("1.40", SETUP_VALUE_X, GEAR_VALUE_Y, 0xF2F4F8, 0xFFFFFFFF, 2);
  expectText("0.05", SETUP_VALUE_X, WING_VALUE_Y, 0xF2F4F8, 0xFFFFFFFF, 2);
  EXPECT_TRUE(overlayIsExpected());
  setuph = true;  // the help picture has none
  step();
  expectPicture(SETUP_HELP);
  drawPerformanceGraph(expected.data());
  EXPECT_TRUE(overlayIsExpected());
  setuph = false;
}

TEST_F(ScreenTest, GraphStaysInItsColumnsForAnySetting) {
  setupScreen = true;
  // Zero, negative and huge engine powers push the curves far out of scale; combined with the
  // limits and a middle value of gear and wing they make 54 pictures.
  const std::vector<double> powers = {10.0, 0.0, 200.0, -50.0, 1e9, -1e9};
  for (double power : powers)
    for (float g : {0.5f, 1.0f, 2.0f})
      for (float w : {0.0f, 0.4f, 0.78f}) {
        hp = power;
        gear = g;
        wing = w;
        step();
        int32 outside = 0, high = 0;
        // The gear and wing values are the screen's other writing.
        auto value = [](int32 x, int32 y) {
          // Masks a box of 46 by 18 pixels for each of the two values, so that their digits are
          // not counted as part of the graph.
          return x >= SETUP_VALUE_X && x < SETUP_VALUE_X + 46 &&
                 ((y >= GEAR_VALUE_Y && y < GEAR_VALUE_Y + 18) || (y >= WING_VALUE_Y && y < WING_VALUE_Y + 18));
        };
        for (int32 y = 0; y < SCREEN_H; y++)
          for (int32 x = 0; x < SCREEN_W; x++) {
            if (at(x, y) == SETUP || value(x, y)) continue;
            if (x < 277 || x > 526) outside++;
            if (y >= 100) high++;
          }
        EXPECT_EQ(outside, 0) << "hp " << power << " gear " << g << " wing " << w;
        // With a moderate engine the curves stay low.
        if (power == 10.0) {
          EXPECT_EQ(high, 0) << "gear " << g << " wing " << w;
        }
      }
}

namespace {
// Counts the engine notes the screens switch on.
struct EngineCount : SilentSound {
  int on = 0;
  void engineOn() override { on++; }
};
}  // namespace

TEST_F(ScreenTest, StartWithEffectsOffStaysSilent) {
  EngineCount engine;
  // The global now points at a local object, so it must be set back before the test returns.
  gameSound = &engine;
  effects = false;
  mouse(B_PRIMARY_MOUSE_BUTTON, 600, 140);
  EXPECT_EQ(step(), 250000);
  EXPECT_FALSE(window->menuMode);
  EXPECT_EQ(engine.on, 0);
  // The button is still down, so going back to the menu lets the next step start a second run,
  // this time with effects on.
  window->menuMode = true;
  effects = true;
  step();
  EXPECT_EQ(engine.on, 1);
  gameSound = applicationSound();
}

TEST_F(ScreenTest, QuickClickIsNotLost) {
  // Pressed and released between two screen frames: only the press record
  // tells the step about it.
  window->mousePressed = B_PRIMARY_MOUSE_BUTTON;
  mouse(0, 600, 80);
  step();
  EXPECT_TRUE(setupScreen);
  // Seen once: the next frame does not act again.
  EXPECT_EQ(step(), 0);
  // The same spot on the car set-up is the button back to the front page. A press acted on twice
  // would therefore have closed the screen again.
  EXPECT_TRUE(setupScreen);
}

TEST_F(ScreenTest, QuickClickThroughTheWindowMessages) {
  headless::sendMouse(window, B_MOUSE_DOWN, B_PRIMARY_MOUSE_BUTTON, 600, 80);
  headless::sendMouse(window, B_MOUSE_UP, 0, 600, 80);
  // The release has already cleared the level, so only the press recorded by the window's message
  // handling can open the set-up.
  EXPECT_EQ(window->mouseButtons.load(), 0);
  step();
  EXPECT_TRUE(setupScreen);
}

TEST_F(ScreenTest, ClicksDuringTheRaceDoNotEndTheReportCard) {
  mouse(B_PRIMARY_MOUSE_BUTTON, 600, 140);
  step();
  ASSERT_FALSE(window->menuMode);
  // Released first, so that the held start button does not itself count as a click on the card.
  mouse(0, 600, 140);
  window->mousePressed = B_PRIMARY_MOUSE_BUTTON;  // clicked while racing
  window->menuMode = true;
  reportScreen = true;
  step();
  // The first step with the card up has to drop the old press. Only a press recorded after that
  // step closes the card.
  EXPECT_TRUE(reportScreen);
  window->mousePressed = B_PRIMARY_MOUSE_BUTTON;  // a click on the card itself
  step();
  EXPECT_FALSE(reportScreen);
}

}  // namespace
