// placeholder: replaced by the game step
#include "race/race.h"
void update(GameWindow*) {}
void runEnd(GameWindow*) {}
