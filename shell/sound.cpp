// placeholder: replaced by the SDL_mixer and FluidSynth sound services
#include "shell/be_sound.h"
// Accepts the file sound and MIDI synth calls without making any sound. Arguments are dropped and
// no method changes state after construction, so the calls may come in any order.
BFileGameSound::BFileGameSound(const char*, bool, BGameSoundDevice*) : platform(nullptr) {}
BFileGameSound::~BFileGameSound() {}
// The one sign that a sound is unusable: StartPlaying and SetGain still return B_OK, so callers
// must check here.
status_t BFileGameSound::InitCheck() const { return B_NO_INIT; }
status_t BFileGameSound::SetGain(float, bigtime_t) { return B_OK; }
float BFileGameSound::Gain() const { return 1.0f; }
status_t BFileGameSound::StartPlaying() { return B_OK; }
bool BFileGameSound::IsPlaying() { return false; }
status_t BFileGameSound::StopPlaying() { return B_OK; }
BMidiSynth::BMidiSynth() : platform(nullptr) {}
BMidiSynth::~BMidiSynth() {}
status_t BMidiSynth::EnableInput(bool, bool) { return B_OK; }
void BMidiSynth::ProgramChange(uchar, uchar, uint32) {}
void BMidiSynth::NoteOn(uchar, uchar, uchar, uint32) {}
void BMidiSynth::NoteOff(uchar, uchar, uchar, uint32) {}
void BMidiSynth::PitchBend(uchar, uchar, uchar, uint32) {}
void BMidiSynth::SetVolume(double) {}
double BMidiSynth::Volume() const { return 1.0; }
