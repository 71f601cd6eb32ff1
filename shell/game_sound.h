// The game's sound decisions, in the game's own words: the engine note on,
// off and bent, the skid loop, the music. The application's implementation
// plays them on the synthesizer and the file sounds; a test puts its own in
// gameSound to see what the game decided. Every call is harmless with no
// sound at all.
#pragma once
#include "shell/platform/be_types.h"

struct GameSound {
  virtual ~GameSound() = default;
  virtual void engineOn() = 0;
  virtual void engineOff() = 0;
  // The bend value as the synthesizer takes it: low and next 8 bits.
  virtual void engineBend(uchar lsb, uchar msb) = 0;
  virtual void engineVolume(double volume) = 0;
  virtual bool skidPlaying() = 0;
  virtual void skidStart() = 0;
  virtual void skidStop() = 0;
  virtual bool musicPlaying() = 0;
  virtual void musicStart() = 0;
  virtual void musicStop() = 0;
  // The car hit a wall: a short thump, once.
  virtual void wallThump() {}
};

// Sound that decides nothing: for simulated runs, and a base for test fakes
// that watch only some of the calls.
struct SilentSound : GameSound {
  void engineOn() override {}
  void engineOff() override {}
  void engineBend(uchar, uchar) override {}
  void engineVolume(double) override {}
  bool skidPlaying() override { return false; }
  void skidStart() override {}
  void skidStop() override {}
  bool musicPlaying() override { return false; }
  void musicStart() override {}
  void musicStop() override {}
};

// Never null: the application's sounds (silent while it has none) unless a
// test has put its own here.
extern GameSound* gameSound;
// The application's implementation, to put back after a test.
GameSound* applicationSound();
