// The game state, all used on the frame-loop thread only (start-up may set
// hp, the application clears changeFullScreen before the loop's first step).
//
// The race's state is one struct, RaceState race: copying it sets a run
// aside or puts it back whole, and RaceState{} is every field's value at
// program start. The screens' flags are ScreenFlags screenFlags. Each field
// is also reachable by its own name (vvv, lapNo, ...), a reference bound to
// it, which is how the game's code reads; a new piece of race state goes
// into the struct, never beside it.
#pragma once
#include <cstring>

#include "shell/platform/be_interface.h"

inline bool operator==(const key_info& a, const key_info& b) {
  return a.modifiers == b.modifiers && !memcmp(a.key_states, b.key_states, sizeof a.key_states);
}

struct RaceState {
  // The car.
  double vvv = 0.0;          // car speed, metres per second, never negative
  double df = 1.0;           // grip factor: 1 + downforce / 980
  int32 angvel = 0;          // steering: heading change per step, 2880ths of a turn, -80..80
  int32 acc = 0;             // last step: 1 accelerated, -1 braked, 0 neither
  float gear = 1.0f;         // gear ratio, 0.5..2.0
  float wing = 0.0f;         // wing angle, radians, 0..0.78
  double hp = 10.0;          // engine power factor
  bool autobrake = false;    // braking assist switched on
  bool autobrakeon = false;  // braking assist is braking now
  bool skid = false;         // the car is sliding
  bool effects = true;       // sound effects on
  // The lap and its gates.
  bool init = true;           // place the camera at the track start at the next step
  bool lap = false;           // the car is inside the lap box
  int32 lap_time = -1;        // clock (low 32 bits, microseconds) when the running lap began; -1 none
  int32 lapNo = -1;           // laps completed in this run; -1 before the first crossing
  uint32 laps[10] = {};       // lap times of this run, tenths of a second
  double fastest_lap = 9999.0;  // fastest lap of this run, seconds; 9999.0 none
  bool qualified = false;     // a lap of this run was at or under the qualifying time
  int32 nextGate = 0;         // gate the running lap takes next, from 0; the track's count when all are taken
  int32 maxSpeed = 0;         // top speed of this run, tenths of a metre per second
  // The display's counters.
  bool drawCar = true;        // copy the car picture into the overlay at the next race step
  double oldvvv = -1.0;       // speed at which the needle was last drawn; -1 none yet
  int32 frCount = 0;          // frame-rate text: race steps counted since it was drawn
  int32 frSum = 0;            // frame-rate text: sum of their frame rates
  // The keyboard and the ground, as this step found them.
  bool newkey = false;        // the keyboard state differs from the snapshot
  key_info oldkeys{};         // snapshot of the keyboard state
  key_info keyInfo{};         // the keyboard state of this step's inputs
  bool slowSurface = false;   // this step: surface code 1 under the car
  bool brakeSurface = false;  // this step: surface code 3 under the car above 3 m/s
  // The pause.
  bool paused = false;
  int32 pausedAt = 0;         // clock value when the pause began
  int32 pauseButtons = 0;     // mouse buttons seen by the last step: a click is a press since then

  bool operator==(const RaceState&) const = default;
};

struct ScreenFlags {
  bool endPage = false;          // the end page is showing (final)
  bool reportScreen = false;     // the report card is showing
  int32 splashScreen = 30;       // frames of splash still to show
  bool setupScreen = false;      // the car set-up screen is showing
  bool fronth = false;           // the front page shows its help picture
  bool setuph = false;           // the car set-up screen shows its help picture
  bool keyScreen = false;        // the keyboard set-up screen is showing
  int32 keyedit = -1;            // action being rebound; -1 none
  bool changeFullScreen = true;  // the full-screen hot-key is enabled

  bool operator==(const ScreenFlags&) const = default;
};

extern RaceState race;
extern ScreenFlags screenFlags;

inline double& vvv = race.vvv;
inline double& df = race.df;
inline int32& angvel = race.angvel;
inline int32& acc = race.acc;
inline float& gear = race.gear;
inline float& wing = race.wing;
inline double& hp = race.hp;
inline bool& autobrake = race.autobrake;
inline bool& autobrakeon = race.autobrakeon;
inline bool& skid = race.skid;
inline bool& effects = race.effects;
inline bool& init = race.init;
inline bool& lap = race.lap;
inline int32& lap_time = race.lap_time;
inline int32& lapNo = race.lapNo;
inline uint32 (&laps)[10] = race.laps;
inline double& fastest_lap = race.fastest_lap;
inline bool& qualified = race.qualified;
inline int32& nextGate = race.nextGate;
inline int32& maxSpeed = race.maxSpeed;
inline bool& drawCar = race.drawCar;
inline double& oldvvv = race.oldvvv;
inline int32& frCount = race.frCount;
inline int32& frSum = race.frSum;
inline bool& newkey = race.newkey;
inline key_info& oldkeys = race.oldkeys;
inline key_info& keyInfo = race.keyInfo;
inline bool& slowSurface = race.slowSurface;
inline bool& brakeSurface = race.brakeSurface;
inline bool& paused = race.paused;
inline int32& pausedAt = race.pausedAt;
inline int32& pauseButtons = race.pauseButtons;

inline bool& endPage = screenFlags.endPage;
inline bool& reportScreen = screenFlags.reportScreen;
inline int32& splashScreen = screenFlags.splashScreen;
inline bool& setupScreen = screenFlags.setupScreen;
inline bool& fronth = screenFlags.fronth;
inline bool& setuph = screenFlags.setuph;
inline bool& keyScreen = screenFlags.keyScreen;
inline int32& keyedit = screenFlags.keyedit;
inline bool& changeFullScreen = screenFlags.changeFullScreen;

// Laps a run has completed, 0 to 10, from lapNo.
inline int32 lapsDriven(int32 lapCount) { return lapCount < 0 ? 0 : lapCount > 10 ? 10 : lapCount; }

// Puts the race state and the screens' flags back to their values at
// program start (tests, tools).
void resetGameState();
