// Steering, drive, surfaces, camera motion, walls, map edges and mouse look.
#include "tests/race_fixture.h"

#include <cmath>

#include "race/race_internal.h"

using RacePhysics = RaceTest;

TEST_F(RacePhysics, SteeringStepsAreIntegerQuotientsOfTheFrameRate) {
  struct Case { int32 rate, steps, action, expected; };
  const Case cases[] = {
      {100, 1, LEFT, 2},  {100, 3, LEFT, 6},   {20, 1, LEFT, 10},  {20, 9, LEFT, 80},
      {20, 1, RIGHT, -10}, {100, 50, RIGHT, -80}, {250, 5, LEFT, 0}, {30, 2, LEFT, 12},
  };
  for (const Case& c : cases) {
    angvel = 0;
    hold({c.action});
    for (int32 i = 0; i < c.steps; i++) step(c.rate);
    EXPECT_EQ(angvel, c.expected) << "rate " << c.rate << " steps " << c.steps;
  }
}

TEST_F(RacePhysics, SteeringCentresAndStopsCentringAbove400) {
  struct Case { int32 rate, start, expected; };
  const Case cases[] = {{100, 60, 56}, {20, 60, 40}, {100, -60, -56}, {100, 20, 0},
                        {100, -21, -17}, {500, 60, 60}};
  hold({});
  for (const Case& c : cases) {
    angvel = c.start;
    step(c.rate);
    EXPECT_EQ(angvel, c.expected) << "rate " << c.rate << " from " << c.start;
  }
}

TEST_F(RacePhysics, LeftWinsOverRightAndReversingStartsFromZero) {
  angvel = -40;
  hold({LEFT, RIGHT});
  step();
  EXPECT_EQ(angvel, 2);
  angvel = 40;
  hold({RIGHT});
  step();
  EXPECT_EQ(angvel, -2);
}

TEST_F(RacePhysics, AcceleratesFromRestAndHoldsTheGearsTopSpeed) {
  hold({ACCEL});
  step();
  EXPECT_NEAR(vvv, 0.02, 1e-9);  // 200 N of a mass of 100 for a hundredth of a second
  EXPECT_EQ(acc, 1);
  // (In gear 0.5 the drag at 60 m/s outgrows any traction: that cap is never reached.)
  for (float g : {1.0f, 2.0f}) {
    gear = g;
    vvv = 30.0 / g - 0.001;
    hp = 1000;
    step();
    EXPECT_DOUBLE_EQ(vvv, (double)(30.0f / g)) << "gear " << g;
  }
}

TEST_F(RacePhysics, BrakingThroughZeroStopsDeadAndCoastingSnaps) {
  vvv = 0.05;
  hold({BRAKE});
  step();
  EXPECT_EQ(vvv, 0.0);
  EXPECT_EQ(acc, 0);
  vvv = 5;
  step();
  EXPECT_EQ(acc, -1);
  EXPECT_LT(vvv, 5);
  hold({});
  vvv = 0.009;
  acc = 1;
  step();
  EXPECT_EQ(vvv, 0.0);
  EXPECT_EQ(acc, 0);
}

TEST_F(RacePhysics, GravelAboveThreeMetresASecondBrakesWhateverTheThrottle) {
  fillSurface(3);
  hold({ACCEL});
  vvv = 5;
  step();
  EXPECT_TRUE(brakeSurface);
  EXPECT_EQ(acc, -1);
  EXPECT_LT(vvv, 5);
  vvv = 3.0;  // at 3 m/s or less the throttle works again
  step();
  EXPECT_FALSE(brakeSurface);
  EXPECT_EQ(acc, 1);
  EXPECT_GT(vvv, 3.0);
}

TEST_F(RacePhysics, GrassQuartersTheEngine) {
  fillSurface(1);
  hold({ACCEL});
  step();
  EXPECT_TRUE(slowSurface);
  EXPECT_NEAR(vvv, 0.005, 1e-9);
}

TEST_F(RacePhysics, AutobrakeBlocksTheThrottle) {
  autobrake = autobrakeon = true;
  vvv = 10;
  hold({ACCEL});
  step();
  EXPECT_EQ(acc, -1);
  EXPECT_LT(vvv, 10);
}

TEST_F(RacePhysics, AWallPutsTheCarBackWithSpeedZeroAndKeepsTheTurn) {
  // A one-metre wall begins at column 1001; the car runs along +y into it.
  for (int32 row = 990; row < 1010; row++)
    for (int32 column = 1001; column < 1010; column++) setCell(row, column, 100, 0);
  world->camY = 1000 * 256 + 200;
  int32 x = world->camX, y = world->camY;
  vvv = 20;
  hold({LEFT});
  step();
  EXPECT_EQ(vvv, 0.0);
  EXPECT_EQ(world->camX, x);
  EXPECT_EQ(world->camY, y);
  EXPECT_EQ(world->camAngle, 2);
}

TEST_F(RacePhysics, MovesAlongTheHeadingByTheSpeedOverTheFrameRate) {
  vvv = 20;
  hold({ACCEL});
  int32 y = world->camY;
  step();
  // About 0.2 m per step: 51.2 units of 1/256 cell at one metre a cell.
  EXPECT_EQ(world->camY - y, 51);
  EXPECT_EQ(world->camX, 1000 * 256);
}

TEST_F(RacePhysics, TheMapEdgeHoldsThePositionWithoutWrapping) {
  hold({});
  world->camAngle = 720;  // towards smaller x
  world->camX = 10;
  vvv = 20;
  step();
  EXPECT_EQ(world->camX, 0);
  world->camAngle = 2160;  // towards larger x
  world->camX = 1999 * 256 + 250;
  vvv = 20;
  step();
  EXPECT_EQ(world->camX, 1999 * 256);
}

TEST_F(RacePhysics, AnInactiveWindowKeepsSpeedAndSteeringAndStillMoves) {
  headless::forceFocus(0);
  vvv = 10;
  angvel = 2;
  hold({BRAKE});
  int32 y = world->camY;
  step();
  EXPECT_EQ(vvv, 10.0);
  EXPECT_EQ(angvel, 2);
  EXPECT_EQ(world->camAngle, 2);
  EXPECT_GT(world->camY, y);
}

TEST_F(RacePhysics, MouseLookAndItsLimits) {
  struct Case { float x, y; int32 angle, pitch; };
  const Case cases[] = {{0, 0, 2879, 1200},   {640, 100, 0, 1400}, {2000, 300, 0, 1800},
                        {100, 479, 2429, 1800}, {320, -100, 1439, 1090}, {-10, 50, 44, 1300}};
  headless::setKey(75, true);
  get_key_info(&keyInfo);
  for (const Case& c : cases) {
    headless::sendMouse(window, B_MOUSE_MOVED, 0, c.x, c.y);
    stepInput = readStepInput(window);  // the step reads the pointer from its inputs
    mouseLook(window);
    EXPECT_EQ(world->camAngle, c.angle) << c.x << ", " << c.y;
    EXPECT_EQ(world->camPitch, c.pitch) << c.x << ", " << c.y;
  }
  // Without L Shift only the limits apply.
  headless::setKey(75, false);
  get_key_info(&keyInfo);
  world->camAngle = -5;
  world->camPitch = 1089;
  mouseLook(window);
  EXPECT_EQ(world->camAngle, 0);
  EXPECT_EQ(world->camPitch, 1090);
}

TEST_F(RacePhysics, AProbeOffTheMapSkipsSlopeAndNodButTheEyeFollowsTheGround) {
  hold({ACCEL});
  setCell(0, 1000, 80, 0);
  world->camX = 100;      // cell 0; the probe ahead is off the map
  world->camAngle = 720;  // towards smaller x
  step();
  EXPECT_EQ(world->camPitch, 1440);
  // Eye 384 units; the ground 80 * 32; more than a tenth below: 0.9 eye, half way.
  EXPECT_EQ(world->camZ, (80 * 32 + 384 - 38) / 2);

  world->camX = 1000 * 256;  // on the map the throttle nods the pitch
  step();
  EXPECT_EQ(world->camPitch, 1430);
}

TEST_F(RacePhysics, PitchFollowsTheSlopeAFifthAStep) {
  // A steady climb of one height unit per cell along +y: 1/8 m per metre.
  for (int32 row = 990; row < 1010; row++)
    for (int32 column = 990; column < 1010; column++) setCell(row, column, column - 900, 0);
  autobrake = true;  // no nod
  hold({});
  // The slope's angle is asin(1/8) = 57 2880ths; the pitch closes a fifth of
  // the gap to 1440 - 57 each step, in integer steps.
  step();
  EXPECT_EQ(world->camPitch, 1429);
  step();
  EXPECT_EQ(world->camPitch, 1420);
  for (int i = 0; i < 40; i++) step();
  EXPECT_GE(world->camPitch, 1440 - 57);
  EXPECT_LE(world->camPitch, 1440 - 57 + 4) << "settles within a fifth's rounding of the slope";
}
