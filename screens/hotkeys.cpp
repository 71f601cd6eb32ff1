// placeholder: replaced by the option hot-keys
#include "screens/screens.h"
void hotkeysFirst(GameWindow*) {}
void hotkeysRest(GameWindow*) {}
