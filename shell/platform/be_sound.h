// Sound services: streamed, looping file sounds (SDL2_mixer) and a General
// MIDI synthesizer (FluidSynth) mixed into the same output. A sound whose file
// or device is missing is silent and accepts every call (and still answers
// IsPlaying as asked), with one line on stderr.
//
// The output opens on first use at 44100 Hz stereo. A file is recognised by
// its content; one over a megabyte (the music) streams through SDL_mixer's
// single music stream, a smaller one (an effect) and any file once the stream
// is taken is decoded whole and loops on a channel of its own.
//
// The synthesizer's soundfont is $RAVOLT_SOUNDFONT when that names a file,
// else default-GM (Debian's choice), TimGM6mb or FluidR3_GM from
// /usr/share/sounds/sf2. Its pitch-bend
// range is six semitones each way, so the whole bend spans an octave.
#pragma once
#include "shell/platform/be_types.h"

class BGameSoundDevice;

class BFileGameSound {
public:
  BFileGameSound(const char* file, bool looping, BGameSoundDevice* device = nullptr);
  ~BFileGameSound();
  BFileGameSound(const BFileGameSound&) = delete;
  BFileGameSound& operator=(const BFileGameSound&) = delete;
  status_t InitCheck() const;
  status_t SetGain(float gain, bigtime_t duration = 0);
  float Gain() const;
  status_t StartPlaying();
  bool IsPlaying();
  status_t StopPlaying();
  struct Platform;
  Platform* platform;
};

class BMidiSynth {
public:
  BMidiSynth();
  ~BMidiSynth();
  BMidiSynth(const BMidiSynth&) = delete;
  BMidiSynth& operator=(const BMidiSynth&) = delete;
  status_t EnableInput(bool enable, bool loadInstruments);
  // Channels count from 1; time is in milliseconds and only ordered, not waited for.
  void ProgramChange(uchar channel, uchar programNumber, uint32 time = 0);
  void NoteOn(uchar channel, uchar note, uchar velocity, uint32 time = 0);
  void NoteOff(uchar channel, uchar note, uchar velocity, uint32 time = 0);
  // lsb and msb form one 16-bit value, 0 the lowest and 65535 the highest bend.
  void PitchBend(uchar channel, uchar lsb, uchar msb, uint32 time = 0);
  void SetVolume(double volume);
  double Volume() const;
  struct Platform;
  Platform* platform;
};
