// placeholder: replaced by the application object
#include "shell/app.h"
GameApp* app = nullptr;
BMidiSynth* midiSynth = nullptr;
GameApp::GameApp() : BApplication("application/x-vnd.qze"), screen(nullptr), window(nullptr), musicSound(nullptr), skidSound(nullptr), isFullScreen(false) {}
GameApp::~GameApp() {}
bool GameApp::QuitRequested() { return true; }
