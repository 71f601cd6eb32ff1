// placeholder: replaced by level loading
#include "window/game_window.h"
bool GameWindow::loadNextTrack() { return false; }
int32 LoadingThread(void*) { return 0; }
