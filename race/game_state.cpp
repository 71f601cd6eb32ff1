// The game state's globals and their values at program start.
#include "race/game_state.h"

#include "race/race_clock.h"
#include "race/race.h"

#include <cstring>

double vvv;
double df;
int32 angvel;
int32 acc;
float gear;
float wing;
double hp = 10.0;
bool autobrake;
bool autobrakeon;
bool skid;
bool effects;
bool init;
bool lap;
int32 lap_time;
int32 lapNo;
uint32 laps[10];
double fastest_lap;
bool qualified;
int32 nextGate;
int32 maxSpeed;
bool drawCar;
double oldvvv;
int32 frCount;
int32 frSum;
bool newkey;
key_info oldkeys;
key_info keyInfo;
bool endPage;
bool reportScreen;
int32 splashScreen;
bool setupScreen;
bool fronth;
bool setuph;
bool keyScreen;
int32 keyedit;
bool changeFullScreen;
bool slowSurface;
bool brakeSurface;

void resetGameState() {
  vvv = 0.0;
  df = 1.0;
  angvel = 0;
  acc = 0;
  gear = 1.0f;
  wing = 0.0f;
  hp = 10.0;
  autobrake = false;
  autobrakeon = false;
  skid = false;
  effects = true;
  init = true;
  lap = false;
  lap_time = -1;
  lapNo = -1;
  memset(laps, 0, sizeof laps);
  fastest_lap = 9999.0;
  qualified = false;
  nextGate = 0;
  raceClock = RaceClock();
  maxSpeed = 0;
  drawCar = true;
  oldvvv = -1.0;
  frCount = 0;
  frSum = 0;
  newkey = false;
  memset(&oldkeys, 0, sizeof oldkeys);
  memset(&keyInfo, 0, sizeof keyInfo);
  endPage = false;
  reportScreen = false;
  splashScreen = 30;
  setupScreen = false;
  fronth = false;
  setuph = false;
  keyScreen = false;
  keyedit = -1;
  changeFullScreen = true;
  slowSurface = false;
  brakeSurface = false;
  paused = false;
}

// Program-start values are those of resetGameState.
static const bool gameStateReady = (resetGameState(), true);
