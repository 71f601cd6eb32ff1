// The game's sound decisions, seen through a fake of the sound interface:
// the skid loop, the engine note on the screens and in the race, its pitch,
// and the effects and music toggles.
#include "tests/race_fixture.h"

#include <string>
#include <vector>

#include "race/race_internal.h"
#include "screens/screens.h"
#include "shell/game_sound.h"

namespace {

// Records every decision; the skid and the music play as they are told.
struct FakeSound : GameSound {
  std::vector<std::string> calls;
  bool skid = false, music = false, engine = false;
  int bend = -1;
  double volume = 0;
  void engineOn() override { calls.push_back("engine on"); engine = true; }
  void engineOff() override { calls.push_back("engine off"); engine = false; }
  void engineBend(uchar lsb, uchar msb) override { bend = lsb | msb << 8; }
  void engineVolume(double v) override { volume = v; }
  bool skidPlaying() override { return skid; }
  void skidStart() override { calls.push_back("skid start"); skid = true; }
  void skidStop() override { calls.push_back("skid stop"); skid = false; }
  bool musicPlaying() override { return music; }
  void musicStart() override { calls.push_back("music start"); music = true; }
  void musicStop() override { calls.push_back("music stop"); music = false; }
  int count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : calls) n += c == call;
    return n;
  }
};

class SoundDecisions : public RaceTest {
protected:
  FakeSound sound;
  void SetUp() override {
    RaceTest::SetUp();
    gameSound = &sound;
  }
  void TearDown() override {
    gameSound = applicationSound();
    RaceTest::TearDown();
  }
  // Steering at full lock at this speed, the throttle released.
  void corner(double speed) {
    angvel = 80;
    vvv = speed;
    acc = 0;
    df = 1.0;
  }
};

}  // namespace

TEST_F(SoundDecisions, SkidLoopStartsOnceWhileSlidingAndStopsWhenGripReturns) {
  effects = true;
  corner(7.6);  // past the grip limit
  calcCar(false, 100);
  calcCar(false, 100);
  EXPECT_TRUE(sound.skid);
  EXPECT_EQ(sound.count("skid start"), 1);  // a playing loop is not restarted
  corner(7.4);  // grips again: the step stops the loop
  step();
  EXPECT_FALSE(skid);
  EXPECT_FALSE(sound.skid);
  EXPECT_EQ(sound.count("skid stop"), 1);

  corner(7.6);
  calcCar(false, 100);
  angvel = 0;  // straight ahead stops it in the cornering itself
  calcCar(false, 100);
  EXPECT_FALSE(sound.skid);
}

TEST_F(SoundDecisions, NoSkidLoopWithEffectsOffAndNoneAfterTheRun) {
  effects = false;
  corner(7.6);
  calcCar(false, 100);
  EXPECT_TRUE(skid);
  EXPECT_EQ(sound.count("skid start"), 0);

  effects = true;
  calcCar(false, 100);
  ASSERT_TRUE(sound.skid);
  hold({});
  uint8 escape[16] = {};
  escape[0] = 0x80 >> 1;  // Escape, key code 1, ends the run
  headless::setKeyStates(escape);
  step();
  EXPECT_TRUE(window->menuMode);
  EXPECT_FALSE(sound.skid);
}

TEST_F(SoundDecisions, EngineNoteOffOnEveryScreenFrame) {
  window->menuMode = true;
  step();
  step();
  EXPECT_EQ(sound.count("engine off"), 2);
  EXPECT_EQ(sound.count("engine on"), 0);
}

TEST_F(SoundDecisions, StartButtonSwitchesTheNoteOnOnlyWithEffects) {
  for (bool withEffects : {true, false}) {
    SCOPED_TRACE(withEffects ? "effects on" : "effects off");
    sound.calls.clear();
    sound.volume = 0;
    effects = withEffects;
    window->menuMode = true;
    window->mouseButtons = B_PRIMARY_MOUSE_BUTTON;
    window->mouseWhere->x = 600;
    window->mouseWhere->y = 140;
    step();
    EXPECT_FALSE(window->menuMode);
    EXPECT_EQ(sound.count("engine on"), withEffects ? 1 : 0);
    EXPECT_EQ(sound.volume, withEffects ? 1.25 : 0.0);
    window->mouseButtons = 0;
  }
}

TEST_F(SoundDecisions, PitchFollowsSpeedAndGear) {
  vvv = 15.0;
  step();
  EXPECT_GT(sound.bend, 0);  // every race step bends the note
  struct Case { double speed; float gear; int bend; };
  const Case cases[] = {
      {0.0, 1.0f, 0},
      {15.0, 1.0f, 32767},  // half way at 15 m/s in the middle gear
      {10.0, 1.5f, 32767},  // a longer gear reaches it sooner
      {30.0, 1.0f, 65535},  // the top of the wheel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.speed) + " m/s, gear " + std::to_string(c.gear));
    vvv = c.speed;
    gear = c.gear;
    enginePitch();  // the race step's last sound decision
    EXPECT_NEAR(sound.bend, c.bend, 1);
  }
}

TEST_F(SoundDecisions, EffectsKeySwitchesTheNoteAndMusicKeyTogglesTheMusic) {
  effects = true;
  hold({EFFECTS});
  step();
  step();  // held: once per press
  EXPECT_EQ(sound.calls, std::vector<std::string>{"engine off"});
  hold({});
  step();
  hold({EFFECTS});
  step();
  EXPECT_TRUE(sound.engine);
  EXPECT_TRUE(effects);

  sound.calls.clear();
  sound.music = true;
  hold({MUSIC});
  step();
  step();
  hold({});
  step();
  hold({MUSIC});
  step();
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"music stop", "music start"}));
}
