// The application object: sounds, the 32-bit desktop check, the game window
// and its settings, and the quit order.
#pragma once
#include "shell/platform/be_interface.h"
#include "shell/platform/be_sound.h"

class GameWindow;

class GameApp : public BApplication {
public:
  display_mode savedMode;        // the main screen's mode at start-up
  BScreen* screen;               // the main screen
  GameWindow* window;            // the game window; null when start-up stopped early
  BFileGameSound* musicSound;    // "music", streamed and looping
  BFileGameSound* skidSound;     // "screech.wav", looping
  bool isFullScreen;             // the game switched to full screen

  GameApp();
  ~GameApp() override;
  bool QuitRequested() override;
  // Ends the game window and with it the frame loop, which calls the
  // synthesizer and the sounds every step.
  void stopFrameLoop();
};

extern GameApp* app;           // the application object; null in tools and tests
extern BMidiSynth* midiSynth;  // the engine note's synthesizer; null once destroyed
