// The game state's one instance of each struct.
#include "race/game_state.h"

RaceState race;
ScreenFlags screenFlags;

void resetGameState() {
  race = RaceState{};
  screenFlags = ScreenFlags{};
}
