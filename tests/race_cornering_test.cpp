// calcCar: grip, the slide threshold, the widened turn and the braking assist.
#include "tests/race_fixture.h"

using RaceCornering = RaceTest;

TEST_F(RaceCornering, StraightSteeringReturnsZeroAndEndsASlide) {
  skid = true;
  angvel = 0;
  vvv = 20;
  EXPECT_EQ(calcCar(false, 100), 0);
  EXPECT_FALSE(skid);
}

TEST_F(RaceCornering, SlideThresholds) {
  struct Case { int32 steer; double speed; int32 throttle; bool slow; bool slides; };
  const Case cases[] = {
      {80, 7.4, 0, false, false},  {80, 7.6, 0, false, true},    // about 7.5 m/s at full lock
      {2, 46.0, 0, false, false},  {2, 48.0, 0, false, true},    // about 47 m/s at angvel 2
      {80, 7.4, 1, false, true},                                 // accelerating grips less
      {80, 7.6, -1, false, false},                               // braking grips more
      {80, 5.2, 0, false, false},  {80, 5.4, 0, true, true},     // half grip on grass or gravel
      {-80, 7.6, 0, false, true},
  };
  for (const Case& c : cases) {
    angvel = c.steer;
    vvv = c.speed;
    acc = c.throttle;
    df = 1.0;
    skid = !c.slides;
    int32 turn = calcCar(c.slow, 100);
    EXPECT_EQ(skid, c.slides) << c.steer << " at " << c.speed;
    if (c.slides) {
      EXPECT_LT(abs(turn), abs(c.steer));
    } else {
      EXPECT_EQ(turn, c.steer);
    }
  }
}

TEST_F(RaceCornering, ASlideTurnsAtTheGripLimit) {
  angvel = 80;
  vvv = 7.6;
  acc = 0;
  // 9.8 / 7.6 rad/s for a hundredth of a second: 5.9 2880ths.
  EXPECT_EQ(calcCar(false, 100), 5);
  angvel = -80;
  EXPECT_EQ(calcCar(false, 100), -5);
  angvel = 80;
  vvv = 30;  // 0.327 rad/s at 20 fps: 7.5 2880ths
  EXPECT_EQ(calcCar(false, 20), 7);
}

TEST_F(RaceCornering, TheAssistEngagesInASlideAndReleasesBelowNinetyPercent) {
  autobrake = true;
  angvel = 80;
  vvv = 8;
  calcCar(false, 100);
  EXPECT_TRUE(autobrakeon);
  vvv = 7.2;  // f / e = 0.92: still braking
  calcCar(false, 100);
  EXPECT_TRUE(autobrakeon);
  EXPECT_FALSE(skid);
  vvv = 6.5;  // 0.75
  calcCar(false, 100);
  EXPECT_FALSE(autobrakeon);
  autobrake = false;
  vvv = 8;
  calcCar(false, 100);
  EXPECT_FALSE(autobrakeon);
}
