// placeholder: replaced by the game window
#include "window/game_window.h"
#include "terrain/voxel.h"
GameWindow::GameWindow(BRect frame, frame_callback callback, uint32 flags)
    : BDirectWindow(frame, "qzw", B_DOCUMENT_WINDOW_LOOK, B_FLOATING_ALL_WINDOW_FEEL, flags) { (void)callback; }
GameWindow::GameWindow(voxel* store, frame_callback callback)
    : BDirectWindow(BRect(0, 0, 639, 479), "qzw", B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0) { world = store; frameCallback = callback; }
GameWindow::~GameWindow() {}
void GameWindow::DirectConnected(direct_buffer_info*) {}
void GameWindow::MessageReceived(BMessage*) {}
bool GameWindow::QuitRequested() { return true; }
void buildTables(GameWindow*) {}
void applyApplicationSettings(GameWindow*, int32, double) {}
