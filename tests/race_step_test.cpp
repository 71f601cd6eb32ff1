// The game step's order: end page, keyboard, start position, dispatch,
// Escape, the snapshot and the toggles' once-per-change rule.
#include "tests/race_fixture.h"

using RaceStep = RaceTest;

// The six numbers of info are taken in the order x, y, z, heading, pitch and roll. menuMode and
// splashScreen are set because the placing must not wait for the race to begin.
TEST_F(RaceStep, TheFirstCallPlacesTheCameraEvenOnAScreen) {
  int32 start[6] = {500 * 256, 600 * 256, 1234, 700, 1400, 1500};
  memcpy(info, start, sizeof start);
  window->menuMode = true;
  splashScreen = 30;
  init = true;
  update(window);
  EXPECT_FALSE(init);
  EXPECT_EQ(world->camX, 500 * 256);
  EXPECT_EQ(world->camY, 600 * 256);
  EXPECT_EQ(world->camZ, 1234);
  EXPECT_EQ(world->camAngle, 700);
  EXPECT_EQ(world->camPitch, 1400);
  EXPECT_EQ(world->camRoll, 1500);
  EXPECT_TRUE(drawCar);
}

// Had the step gone past the end page, the held key would have set newkey, init would have been
// cleared and oldkeys would hold the key's bit.
TEST_F(RaceStep, TheEndPageReadsNothing) {
  endPage = true;
  init = true;
  hold({ACCEL});
  update(window);
  EXPECT_FALSE(newkey);
  EXPECT_TRUE(init);
  for (uint8 byte : oldkeys.key_states) EXPECT_EQ(byte, 0);
}

TEST_F(RaceStep, ATogglesFiresOncePerKeyboardChange) {
  init = false;
  hold({BITMAP});
  step();
  EXPECT_FALSE(window->carView);
  step();  // held: no change
  step();
  EXPECT_FALSE(window->carView);
  // BITMAP was never released here. Adding ACCEL makes the key state differ from the snapshot, and
  // that alone lets the held toggle act again, so carView returns to true.
  hold({BITMAP, ACCEL});  // another key changes: it fires again
  step();
  EXPECT_TRUE(window->carView);
  step();
  EXPECT_TRUE(window->carView);
  hold({});
  step();
  hold({BITMAP});
  step();
  EXPECT_FALSE(window->carView);
}

TEST_F(RaceStep, TheSnapshotIsTakenOnInactiveRaceStepsButNotOnScreens) {
  init = false;
  headless::forceFocus(0);
  hold({ACCEL});
  step();
  EXPECT_TRUE(newkey);
  EXPECT_NE(oldkeys.key_states[keys[2 * ACCEL]], 0);
  window->menuMode = true;
  hold({BRAKE});
  step();
  // A key is a pair in keys: the byte's index, then its bit. The bit is masked out because the
  // byte may also hold ACCEL from the earlier snapshot.
  EXPECT_EQ(oldkeys.key_states[keys[2 * BRAKE]] & keys[2 * BRAKE + 1], 0);
}

TEST_F(RaceStep, EscapeEndsTheRunOnlyInTheRace) {
  init = false;
  headless::setKey(1, true);
  window->menuMode = true;
  step();
  EXPECT_FALSE(reportScreen);

  window->menuMode = false;
  vvv = 20;
  lapNo = 3;
  lap_time = 12345;
  skid = true;
  setupScreen = fronth = true;
  fastest_lap = 50;
  // Escape is still down from the menu step, yet it works now.
  step();
  EXPECT_TRUE(window->menuMode);
  EXPECT_TRUE(reportScreen);
  EXPECT_FALSE(setupScreen);
  EXPECT_FALSE(fronth);
  EXPECT_FALSE(skid);
  EXPECT_EQ(vvv, 0.0);
  EXPECT_EQ(lap_time, -1);
  EXPECT_EQ(lapNo, 3);
  EXPECT_EQ(fastest_lap, 9999.0);
  for (uint8 byte : oldkeys.key_states) EXPECT_EQ(byte, 0);  // no snapshot
}

TEST_F(RaceStep, HotKeysAreNotReadOnTheScreens) {
  init = false;
  window->menuMode = true;
  hold({BITMAP, RATE, INTERLACE});
  step();
  EXPECT_TRUE(window->carView);
  EXPECT_FALSE(window->showFrameRate);
  EXPECT_EQ(window->columnStep, 1);
}

TEST_F(RaceStep, TheHeadingWrapsIntoOneTurn) {
  init = false;
  hold({RIGHT});
  vvv = 5;
  // One step to the right turns by -2, and 0 - 2 + 2880 = 2878. To the left, 2879 + 2 - 2880 = 1.
  world->camAngle = 0;
  step();
  EXPECT_EQ(world->camAngle, 2878);
  hold({LEFT});
  world->camAngle = 2879;
  angvel = 0;
  step();
  EXPECT_EQ(world->camAngle, 1);
}

TEST_F(RaceStep, TheSurfaceIsReadOnlyOnceTheTrackIsLoaded) {
  // A loading thread may be writing the map while the screens show.
  init = false;
  world->camX = 100 * 256;
  world->camY = 200 * 256;
  // The top two bits hold surface code 3 and the low 14 bits the height, 50. At speed 5, above the
  // limit of 3, this surface sets brakeSurface.
  world->heightMap[100 * MAP_SIZE + 200] = (3 << 14) | 50;
  vvv = 5.0;
  window->menuMode = true;
  for (bool loaded : {false, true}) {
    window->trackLoaded = loaded;
    update(window);
    EXPECT_EQ(brakeSurface, loaded);
  }
  vvv = 0.0;
}
