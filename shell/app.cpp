// The application object: the engine note's synthesizer, the music and skid
// sounds, the 32-bit desktop check, the game window and its settings, and
// the order in which the game shuts down.
#include "shell/app.h"
#include "shell/game_sound.h"

#include <string>

#include "race/game_state.h"
#include "race/race.h"
#include "race/race_clock.h"
#include "screens/keys.h"
#include "screens/screens.h"
#include "shell/options.h"
#include "shell/startup.h"
#include "window/game_window.h"

GameApp* app = nullptr;
BMidiSynth* midiSynth = nullptr;

static uint32 nowMs() { return (uint32)(system_time() / 1000); }

// Measured from SDL's disk driver (README, "Sound levels"): the engine
// clearly over the music, the squeal under the music's peaks.
const float kMusicGain = 0.25f;
const float kSkidGain = 0.20f;
const float kThumpGain = 0.5f;
const double kEngineGain = 5.0;

void applyVolumes() {
  if (!app) return;
  if (app->musicSound) app->musicSound->SetGain(kMusicGain * options.musicVolume / 100.0f, 0);
  if (app->skidSound) app->skidSound->SetGain(kSkidGain * options.effectsVolume / 100.0f, 0);
  if (app->thumpSound) app->thumpSound->SetGain(kThumpGain * options.effectsVolume / 100.0f, 0);
}

// The game's sound decisions on the engine note's synthesizer and the
// application's file sounds; each does nothing while its object is missing.
namespace {
struct ApplicationSound : GameSound {
  // The engine is one note: channel 1, note 30, velocity 100.
  void engineOn() override {
    if (midiSynth) midiSynth->NoteOn(1, 30, 100, nowMs());
  }
  void engineOff() override {
    if (midiSynth) midiSynth->NoteOff(1, 30, 100, nowMs());
  }
  void engineBend(uchar lsb, uchar msb) override {
    if (midiSynth) midiSynth->PitchBend(1, lsb, msb, nowMs());
  }
  void engineVolume(double volume) override {
    if (midiSynth) midiSynth->SetVolume(volume * kEngineGain * options.engineVolume / 100.0);
  }
  static BFileGameSound* skid() { return app ? app->skidSound : nullptr; }
  static BFileGameSound* music() { return app ? app->musicSound : nullptr; }
  bool skidPlaying() override { return skid() && skid()->IsPlaying(); }
  void skidStart() override {
    if (skid()) skid()->StartPlaying();
  }
  void skidStop() override {
    if (skid()) skid()->StopPlaying();
  }
  bool musicPlaying() override { return music() && music()->IsPlaying(); }
  void musicStart() override {
    if (music()) music()->StartPlaying();
  }
  void musicStop() override {
    if (music()) music()->StopPlaying();
  }
  void wallThump() override {
    BFileGameSound* thump = app ? app->thumpSound : nullptr;
    if (!thump) return;
    thump->StopPlaying();  // a second hit starts it again
    thump->StartPlaying();
  }
};
ApplicationSound soundOfTheApplication;
}  // namespace

GameSound* applicationSound() { return &soundOfTheApplication; }
GameSound* gameSound = &soundOfTheApplication;

// The platform deletes a window that agrees to close; this one tells the
// application first, so the application never touches a deleted window.
class AppWindow : public GameWindow {
public:
  using GameWindow::GameWindow;
  ~AppWindow() override {
    if (app && app->window == this) app->window = nullptr;
  }
};

void applyKeptSettings(GameWindow* w, const Options& o) {
  gear = o.gear;
  wing = o.wing;
  applyQuality(w, o.quality - 1);
  applyDistance(w, o.distance - 1);
  w->plainSky = !o.sky;
  w->bilinear = o.filtering;
  w->carView = o.carView;
  effects = o.effects;
  hudFull = o.hudFull;
}

void captureKeptSettings(const GameWindow* w, bool musicOn, Options* o) {
  o->gear = gear;
  o->wing = wing;
  // A level the hot-keys cannot give (none today) keeps what the file said.
  for (int level = 0; level < 4; level++) {
    bool bands = true;
    for (int k = 0; k < 4; k++) bands &= w->lodBand[k] == qualityBands[level][k];
    if (bands) o->quality = level + 1;
    if (w->viewDistance == viewDistances[level][0] && w->fogStart == viewDistances[level][1]) o->distance = level + 1;
  }
  o->sky = !w->plainSky;
  o->filtering = w->bilinear;
  o->carView = w->carView;
  o->effects = effects;
  o->music = musicOn;
}

void saveKeptSettings(const GameWindow* w, bool musicOn) {
  if (!keepSettings || !w) return;
  Options now = options;
  captureKeptSettings(w, musicOn, &now);
  if (now == options) return;
  if (writeOptions(optionsPath(), now)) options = now;
}

GameApp::GameApp()
    : BApplication("application/x-vnd.qze"),
      screen(nullptr),
      window(nullptr),
      musicSound(nullptr),
      skidSound(nullptr),
      thumpSound(nullptr),
      isFullScreen(false) {
  midiSynth = new BMidiSynth();
  midiSynth->EnableInput(true, true);
  midiSynth->ProgramChange(1, 58, nowMs());
  app = this;
  musicSound = new BFileGameSound((dataFolder + "/music").c_str(), true);
  skidSound = new BFileGameSound((dataFolder + "/screech.wav").c_str(), true);
  thumpSound = new BFileGameSound((dataFolder + "/thump.wav").c_str(), false);
  // A pad drives with whatever keys steer, accelerate and brake.
  bind_pad_control(PAD_LEFT, &keys[2 * LEFT]);
  bind_pad_control(PAD_RIGHT, &keys[2 * RIGHT]);
  bind_pad_control(PAD_ACCEL, &keys[2 * ACCEL]);
  bind_pad_control(PAD_BRAKE, &keys[2 * BRAKE]);
  {
    std::string settings = settingsPath();
    add_pad_mappings((settings.substr(0, settings.rfind('/')) + "/gamecontrollerdb.txt").c_str());
  }
  pauseOnFocusLoss = options.pauseOnFocusLoss;
  isFullScreen = false;
  screen = new BScreen(B_MAIN_SCREEN_ID);
  screen->GetMode(&savedMode);
  if (savedMode.space != B_RGB32) {
    BAlert alert("Problem", "Ravolt requires a 32bit desktop", "Fullscreen", "Quit", nullptr,
                 B_WIDTH_AS_USUAL, B_INFO_ALERT);
    if (alert.Go() == 1) {
      be_app_messenger.SendMessage(B_QUIT_REQUESTED, nullptr, B_INFINITE_TIMEOUT);
      return;
    }
    if (set_screen_space(0, B_32_BIT_640x480, false) == -1) {
      be_app_messenger.SendMessage(B_QUIT_REQUESTED, nullptr, B_INFINITE_TIMEOUT);
      return;
    }
    isFullScreen = true;
    changeFullScreen = false;
  }
  window = new AppWindow(BRect(120, 150, 759, 629), update, B_NOT_RESIZABLE | B_NOT_ZOOMABLE);
  applyApplicationSettings(window, processor, fps);
  applyKeptSettings(window, options);
  // The game's writers mark the overlay: the race reads only what can show.
  window->overlayMarked = true;
  // Drawn at the window's own pixels: sharp when scaled or full screen.
  window->atWindowPixels = true;
  window->SetWindowPixels(true, options.wide);
  if (isFullScreen) window->SetFullScreen(true);
  // Full screen from the options, as the hot-key makes it.
  if (!isFullScreen && options.fullScreen && set_screen_space(0, B_32_BIT_640x480, false) != -1) {
    window->SetFullScreen(true);
    isFullScreen = true;
  }
  window->Show();
  HideCursor();
  applyVolumes();
  if (options.music) musicSound->StartPlaying();
}

// The game step calls the synthesizer and the sounds on every frame, so the
// frame loop must have ended before either is destroyed.
void GameApp::stopFrameLoop() {
  if (!window) return;  // already closed: its destructor ended the loop
  GameWindow* closing = window;
  window = nullptr;
  delete closing;  // its destructor ends the frame loop
}

GameApp::~GameApp() {
  stopFrameLoop();
  delete musicSound;
  delete skidSound;
  delete thumpSound;
  delete screen;
  musicSound = skidSound = thumpSound = nullptr;
  screen = nullptr;
}

bool GameApp::QuitRequested() {
  saveKeptSettings(window, musicSound && musicSound->IsPlaying());
  if (midiSynth) midiSynth->NoteOff(1, 30, 100, nowMs());
  stopFrameLoop();
  delete midiSynth;
  midiSynth = nullptr;
  if (isFullScreen && screen) screen->SetMode(&savedMode, true);
  Quit();
  return true;
}
