// placeholder: replaced by the screens
#include "screens/screens.h"
void screenStep(GameWindow*) {}
void endPageStep(GameWindow*) {}
