// The game state: plain globals shared by the race and the screens, all used
// on the frame-loop thread only (start-up may set hp, the application clears
// changeFullScreen before the loop's first step).
#pragma once
#include "shell/platform/be_interface.h"

extern double vvv;              // car speed, metres per second, never negative
extern double df;               // grip factor: 1 + downforce / 980
extern int32 angvel;            // steering: heading change per step, 2880ths of a turn, -80..80
extern int32 acc;               // last step: 1 accelerated, -1 braked, 0 neither
extern float gear;              // gear ratio, 0.5..2.0
extern float wing;              // wing angle, radians, 0..0.78
extern double hp;               // engine power factor
extern bool autobrake;          // braking assist switched on
extern bool autobrakeon;        // braking assist is braking now
extern bool skid;               // the car is sliding
extern bool effects;            // sound effects on
extern bool init;               // place the camera at the track start at the next step
extern bool lap;                // the car is inside the lap box
extern int32 lap_time;          // clock (low 32 bits, microseconds) when the running lap began; -1 none
extern int32 lapNo;             // laps completed in this run; -1 before the first crossing
extern uint32 laps[10];         // lap times of this run, tenths of a second
extern double fastest_lap;      // fastest lap of this run, seconds; 9999.0 none
extern bool qualified;          // a lap of this run was at or under the qualifying time
extern int32 nextGate;          // gate the running lap takes next, from 0; the track's count when all are taken
extern int32 maxSpeed;          // top speed of this run, tenths of a metre per second
extern bool drawCar;            // copy the car picture into the overlay at the next race step
extern double oldvvv;           // speed at which the needle was last drawn; -1 none yet
extern int32 frCount;           // frame-rate text: race steps counted since it was drawn
extern int32 frSum;             // frame-rate text: sum of their frame rates
extern bool newkey;             // the keyboard state differs from the snapshot
extern key_info oldkeys;        // snapshot of the keyboard state
extern key_info keyInfo;        // the keyboard state read at the start of this step
extern bool endPage;            // the end page is showing (final)
extern bool reportScreen;       // the report card is showing
extern int32 splashScreen;      // frames of splash still to show
extern bool setupScreen;        // the car set-up screen is showing
extern bool fronth;             // the front page shows its help picture
extern bool setuph;             // the car set-up screen shows its help picture
extern bool keyScreen;          // the keyboard set-up screen is showing
extern int32 keyedit;           // action being rebound; -1 none
extern bool changeFullScreen;   // the full-screen hot-key is enabled
extern bool slowSurface;        // this step: surface code 1 under the car
extern bool brakeSurface;       // this step: surface code 3 under the car above 3 m/s

// Puts every global above back to its value at program start (tests, tools).
void resetGameState();
