// The option hot-keys: their tables, their order and when they fire.
#include "tests/race_fixture.h"

#include <functional>

#include "screens/screens.h"

// Drives the option hot-keys through the race fixture and checks the settings they leave on the
// window and in the race's globals. Most tests hold a set of actions, run a step and read the
// result. A toggle acts only on a new press, so a step with nothing held has to come between two
// presses of the same key. The quality and distance keys act for as long as they are held, so
// their test fills the key states itself and calls update directly.
class Hotkeys : public RaceTest {
protected:
  void SetUp() override {
    RaceTest::SetUp();
    init = false;
  }
};

TEST_F(Hotkeys, QualityAndDistanceTables) {
  struct Case { std::vector<int32> held; int32 bands[4]; int32 view, fog; };
  const Case cases[] = {
      {{Q1}, {100, 150, 200, 250}, 1000, 2000},
      {{Q2}, {100, 100, 100, 100}, 1000, 2000},
      {{Q3}, {1, 1, 1, 1}, 1000, 2000},
      {{Q0, Q3}, {300, 350, 400, 450}, 1000, 2000},  // Quality 1 is tested last
      {{D1}, {300, 350, 400, 450}, 750, 500},
      {{D2}, {300, 350, 400, 450}, 600, 400},
      {{D0, D3}, {300, 350, 400, 450}, 500, 300},    // Distance 4 is tested last
      {{D0}, {300, 350, 400, 450}, 1000, 2000},
  };
  for (const Case& c : cases) {
    int32 start[4] = {300, 350, 400, 450};
    // Every case starts from the same bands, view and fog, so a quality row also shows that
    // distance is untouched, and the reverse.
    memcpy(window->lodBand, start, sizeof start);
    window->viewDistance = 1000;
    window->fogStart = 2000;
    uint8 states[16] = {};
    // The key table holds a pair per action: the state byte's index, then its bit mask. Or-ing
    // lets two held keys share a byte.
    for (int32 a : c.held) states[keys[2 * a]] |= keys[2 * a + 1];
    headless::setKeyStates(states);
    memcpy(oldkeys.key_states, states, 16);  // held, not newly pressed: they act anyway
    update(window);
    for (int32 i = 0; i < 4; i++) EXPECT_EQ(window->lodBand[i], c.bands[i]) << c.held[0];
    EXPECT_EQ(window->viewDistance, c.view) << c.held[0];
    EXPECT_EQ(window->fogStart, c.fog) << c.held[0];
  }
}

TEST_F(Hotkeys, TogglesOnANewPress) {
  struct Case { int32 action; std::function<int()> value; };
  const Case cases[] = {
      {RATE, [&] { return (int)window->showFrameRate; }},
      {BLF, [&] { return (int)window->bilinear; }},
      {SKY, [&] { return (int)window->plainSky; }},
      {BITMAP, [&] { return (int)window->carView; }},
      {AUTOBRAKE, [&] { return (int)autobrake; }},
      {EFFECTS, [&] { return (int)effects; }},
  };
  for (const Case& c : cases) {
    int before = c.value();
    hold({c.action});
    step();
    EXPECT_NE(c.value(), before) << actionNames[c.action];
    step();  // still held
    EXPECT_NE(c.value(), before) << actionNames[c.action];
    // The release lets the next case's press start from no keys held.
    hold({});
    step();
  }
}

TEST_F(Hotkeys, InterlaceRestartsFromPhaseZero) {
  window->interlacePhase = 1;
  hold({INTERLACE});
  step();
  EXPECT_EQ(window->columnStep, 2);
  EXPECT_EQ(window->interlacePhase, 0);
  hold({});
  step();
  // Phase is set to 1 again so that the zero below proves switching interlace off resets it too.
  window->interlacePhase = 1;
  hold({INTERLACE});
  step();
  EXPECT_EQ(window->columnStep, 1);
  EXPECT_EQ(window->interlacePhase, 0);
}

TEST_F(Hotkeys, SwitchingTheAssistOffEndsItsBraking) {
  autobrake = autobrakeon = true;
  hold({AUTOBRAKE});
  step();
  EXPECT_FALSE(autobrake);
  EXPECT_FALSE(autobrakeon);
}

// The tools and tests run the step with no application: full screen and
// music then leave the whole step as it would be without them.
TEST_F(Hotkeys, WithoutTheApplicationFullScreenAndMusicChangeNothing) {
  auto settings = [&] {
    // Speed is scaled by a million before truncation, so small differences still show.
    return std::vector<int64>{window->IsFullScreen(), window->carView,      window->showFrameRate,
                              window->bilinear,       window->plainSky,     window->columnStep,
                              window->viewDistance,   window->fogStart,     window->lodBand[0],
                              effects,                autobrake,            (int64)(vvv * 1e6),
                              world->camX,            world->camY,          world->camAngle};
  };
  auto stepFromRest = [&](std::initializer_list<int32> held) {
    vvv = 10;
    world->camX = world->camY = 1000 * 256;
    world->camAngle = 0;
    world->camPitch = 1440;
    hold(held);
    step();
    return settings();
  };
  std::vector<int64> plain = stepFromRest({ACCEL});
  // Without this, two steps that did nothing would compare equal and pass.
  ASSERT_GT(vvv, 10) << "the step ran";
  EXPECT_EQ(stepFromRest({ACCEL, FULLSCREEN, MUSIC}), plain);
  EXPECT_FALSE(window->IsFullScreen());
}

TEST_F(Hotkeys, ViewStyleComesBeforeTheCarViewIsDrawn) {
  // A marker word in the car picture: it reaches the overlay in this step only if the toggle is
  // handled before the picture is drawn.
  world->carImage[7] = 0x01010101;
  window->carView = false;
  hold({BITMAP});
  step();
  EXPECT_TRUE(window->carView);
  EXPECT_EQ(overlay[7], 0x01010101u);  // drawn in the same step
}
