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
  BFileGameSound* thumpSound;    // "thump.wav", once per wall hit
  bool isFullScreen;             // the game switched to full screen

  GameApp();
  ~GameApp() override;
  bool QuitRequested() override;
  // Ends the game window and with it the frame loop, which calls the
  // synthesizer and the sounds every step.
  void stopFrameLoop();
};

// The mix: each sound's gain at volume 100 in the options. The engine
// note's is a factor on the synthesizer volume the game asks for.
extern const float kMusicGain, kSkidGain, kThumpGain;
extern const double kEngineGain;
// Applies the options' volumes to the sounds that exist.
void applyVolumes();

struct Options;
// The set-up and view settings the options keep: put in place at start, and
// read back from the game (musicOn: the music is playing) on leaving it.
void applyKeptSettings(GameWindow* window, const Options& from);
void captureKeptSettings(const GameWindow* window, bool musicOn, Options* into);
// On leaving: the options file gets the settings as they are now, when they
// changed and the player's own run (no replay being watched) set them.
void saveKeptSettings(const GameWindow* window, bool musicOn);

extern GameApp* app;           // the application object; null in tools and tests
extern BMidiSynth* midiSynth;  // the engine note's synthesizer; null once destroyed
