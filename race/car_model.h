// The car model: a car of mass 100 and weight 980 with air drag 0.625 v²,
// whose grip and traction grow with the wing's downforce. The race steps it
// every frame; the car set-up screen's graph steps it for a standing start.
#pragma once
#include <cmath>

// Extended precision, as the car model's arithmetic is done.
typedef long double ext;

// π as the car model has always had it: eight decimals, not M_PI.
const double CAR_PI = 3.14159265;

// The speedometer turns by π at 55 m/s, π written to six decimals: the
// needle's pixels depend on it, so it is kept apart from CAR_PI.
const double DIAL_PI = 3.141592;

// Lift of a wing at angle w (radians) at speed v (m/s), rounded to float.
inline float wingLift(ext w, ext v) { return (float)(2 * sinl(w) * v * v); }
// The part of the lift that presses the car down.
inline ext wingDownforce(ext w, ext lift) { return sinl(2 * w) * lift; }
// The drag the wing's downforce costs.
inline ext wingDrag(ext w, ext down) { return tanl(w) * down; }
// Grip factor from the downforce (1 without a wing).
inline double gripFactor(double down) { return down / 980.0 + 1; }
// Engine force before the traction limit.
inline double engineForce(double hp, float gear) { return hp * 20.0 * gear; }
// The most force the tyres pass on at a grip factor (wheel spin beyond).
inline double tractionLimit(double grip) { return 980.0 * grip; }
// Air drag of the body.
inline ext airDrag(ext v) { return 0.625 * v * v; }
// Geared top speed: speed × gear never passes this (m/s).
const double TOP_SPEED_GEARED = 30.0;
