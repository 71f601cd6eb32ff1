// placeholder: replaced by the frame loop
#include "window/game_window.h"
int32 DrawingThread(void*) { return 0; }
