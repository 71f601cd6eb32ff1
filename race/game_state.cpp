// The game state's one instance of each struct.
#include "race/game_state.h"

#include "race/race_clock.h"

RaceState race;
ScreenFlags screenFlags;

void resetGameState() {
  race = RaceState{};
  screenFlags = ScreenFlags{};
  raceClock = RaceClock();
}
