// Sound on SDL2_mixer and FluidSynth. The mixer is opened once, on first
// use, at 44100 Hz stereo. A long file (the music) streams through the one
// Mix_Music slot; a short one (an effect such as the skid) is decoded whole
// and loops on a channel of its own. Every synthesizer is rendered into the
// mixer's output by the post-mix hook, so music, effects and the engine note
// leave through one device. Without a device, a file or a soundfont the
// objects stay silent and accept every call. A device that goes away (a
// sound server restarting, a headset pulled out) is said once; the mixer is
// closed and opened again when a device answers, and what was playing goes on.
#include <SDL.h>
#include <SDL_mixer.h>
#include <fluidsynth.h>

#include <dlfcn.h>
#include <glob.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "shell/platform/be_sound.h"
#include "shell/platform/headless.h"
#include "shell/platform/platform_sdl.h"

namespace {

const int kRate = 44100;
// Files up to this size are effects, decoded whole; larger ones are streamed.
const long kStreamFromBytes = 1 << 20;
// The synthesizer's own gain at volume 1 (FluidSynth's default is 0.2).
const double kSynthGain = 0.3;
// The bend wheel's range each way: the whole wheel spans about an octave.
const int kBendSemitones = 6;
// Voices: one engine note with its layers and release tails.
const int kPolyphony = 16;

std::mutex mixerLock;           // guards opening the mixer and the channel count
bool mixerTried = false;        // opening was attempted (mixerLock)
std::atomic<bool> mixerOpen{false};
int mixerRate = kRate;          // the device's actual rate
int mixerChannels = 2;          // and its channel count
int reservedChannels = 0;       // channels given to effects so far (mixerLock)

std::atomic<void*> musicOwner{nullptr};  // the sound that holds the Mix_Music slot

// Held by every call into the mixer from a sound and while the device is
// closed and opened again (the application thread).
std::mutex deviceLock;
std::atomic<bool> deviceLost{false};
bigtime_t lastTry = 0;  // when reopening was last tried (application thread)
const bigtime_t kRetryEvery = 1000000;
// The sounds made, so that those playing go on in a device opened again (deviceLock).
std::vector<BFileGameSound::Platform*> fileSounds;

void postMix(void*, Uint8* stream, int len);

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card ALSA's library prints a line for every device SDL
// tries before the game can say once that it runs silent.
void silenceAlsaWithoutCard() {
  glob_t cards;
  bool any = glob("/dev/snd/controlC*", 0, nullptr, &cards) == 0 && cards.gl_pathc > 0;
  globfree(&cards);
  if (any) return;
  // Loaded for good: SDL opens the same copy later.
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_GLOBAL);
  if (!alsa) return;
  typedef void (*Handler)(const char*, int, const char*, int, const char*, ...);
  if (auto set = (int (*)(Handler))dlsym(alsa, "snd_lib_error_set_handler")) set(quietAlsa);
}

bool openMixer() {
  std::lock_guard<std::mutex> lock(mixerLock);
  if (mixerTried) return mixerOpen.load();
  mixerTried = true;
  silenceAlsaWithoutCard();
  // Sound servers list the stream under the game's name, as a game's.
  // SDL gives PipeWire the role; PulseAudio (and pipewire-pulse) take it
  // from the environment, read when SDL connects just below, before any
  // audio thread exists. What the player's environment says wins.
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Ravolt");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Ravolt");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "game");
  setenv("PULSE_PROP_media.role", "game", 0);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
      Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, 1024) != 0) {
    fprintf(stderr, "ravolt: no sound device (%s); the game runs silent\n", SDL_GetError());
    return false;
  }
  Uint16 format;
  Mix_QuerySpec(&mixerRate, &format, &mixerChannels);
  Mix_SetPostMix(postMix, nullptr);
  mixerOpen.store(true);
  return true;
}

long fileSize(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return (long)st.st_size;
}

int volumeOf(float gain) {
  gain = std::clamp(gain, 0.0f, 1.0f);
  return (int)(gain * MIX_MAX_VOLUME + 0.5f);
}

}  // namespace

// ---- BFileGameSound --------------------------------------------------------------------

struct BFileGameSound::Platform {
  std::string file;  // read again when the device comes back (music)
  bool loaded = false;  // decoded when made
  bool looping = true;
  Mix_Music* music = nullptr;
  Mix_Chunk* chunk = nullptr;
  int channel = -1;
  std::atomic<bool> playing{false};  // what the game asked for; kept for silent sounds too
  std::atomic<float> gain{1.0f};
};

BFileGameSound::BFileGameSound(const char* file, bool looping, BGameSoundDevice*)
    : platform(new Platform) {
  Platform* p = platform;
  p->looping = looping;
  long size = file ? fileSize(file) : -1;
  if (size < 0) {
    fprintf(stderr, "ravolt: cannot open the sound \"%s\"; it stays silent\n", file ? file : "");
    return;
  }
  if (!openMixer()) return;
  p->file = file;
  std::lock_guard<std::mutex> device(deviceLock);
  void* expected = nullptr;
  if (size > kStreamFromBytes && musicOwner.compare_exchange_strong(expected, p)) {
    // Mix_LoadMUS tells the format from the content, whatever the name.
    p->music = Mix_LoadMUS(file);
    if (!p->music) musicOwner.store(nullptr);
  }
  if (!p->music) {
    p->chunk = Mix_LoadWAV(file);
    if (p->chunk) {
      std::lock_guard<std::mutex> lock(mixerLock);
      p->channel = reservedChannels++;
      int total = Mix_AllocateChannels(-1);
      if (total < reservedChannels + 8) Mix_AllocateChannels(reservedChannels + 8);
      Mix_ReserveChannels(reservedChannels);
    }
  }
  if (!p->music && !p->chunk)
    fprintf(stderr, "ravolt: cannot decode the sound \"%s\" (%s); it stays silent\n", file,
            Mix_GetError());
  p->loaded = p->music || p->chunk;
  if (p->loaded) fileSounds.push_back(p);
}

BFileGameSound::~BFileGameSound() {
  Platform* p = platform;
  StopPlaying();
  std::lock_guard<std::mutex> device(deviceLock);
  auto listed = std::find(fileSounds.begin(), fileSounds.end(), p);
  if (listed != fileSounds.end()) fileSounds.erase(listed);
  if (musicOwner.load() == p) musicOwner.store(nullptr);
  if (p->music) {
    Mix_FreeMusic(p->music);
    musicOwner.store(nullptr);
  }
  if (p->chunk) Mix_FreeChunk(p->chunk);
  delete p;
}

status_t BFileGameSound::InitCheck() const { return platform->loaded ? B_OK : B_NO_INIT; }

// The change is immediate; no ramp over the duration.
status_t BFileGameSound::SetGain(float gain, bigtime_t) {
  Platform* p = platform;
  p->gain.store(std::clamp(gain, 0.0f, 1.0f));
  std::lock_guard<std::mutex> device(deviceLock);
  if (!mixerOpen.load()) return B_OK;  // set when the device is back
  if (p->music)
    Mix_VolumeMusic(volumeOf(gain));
  else if (p->chunk)
    Mix_Volume(p->channel, volumeOf(gain));
  return B_OK;
}

float BFileGameSound::Gain() const { return platform->gain.load(); }

status_t BFileGameSound::StartPlaying() {
  Platform* p = platform;
  // Asking a playing sound to play again keeps it going rather than restarting it.
  if (p->playing.exchange(true) && IsPlaying()) return B_OK;
  p->playing.store(true);
  std::lock_guard<std::mutex> device(deviceLock);
  if (!mixerOpen.load()) return B_OK;  // started when the device is back
  if (p->music) {
    Mix_VolumeMusic(volumeOf(p->gain.load()));
    Mix_PlayMusic(p->music, p->looping ? -1 : 1);
  } else if (p->chunk) {
    Mix_Volume(p->channel, volumeOf(p->gain.load()));
    Mix_PlayChannel(p->channel, p->chunk, p->looping ? -1 : 0);
  }
  return B_OK;
}

bool BFileGameSound::IsPlaying() {
  Platform* p = platform;
  if (!p->playing.load()) return false;
  // A looping sound plays until stopped: the frame loop asks every step, and
  // the answer needs no call into the mixer.
  if (p->looping) return true;
  // A sound that does not loop ends by itself.
  std::lock_guard<std::mutex> device(deviceLock);
  if (!mixerOpen.load()) return false;
  if (p->music) return Mix_PlayingMusic() != 0;
  if (p->chunk) return Mix_Playing(p->channel) != 0;
  return true;
}

status_t BFileGameSound::StopPlaying() {
  Platform* p = platform;
  if (!p->playing.exchange(false)) return B_OK;
  std::lock_guard<std::mutex> device(deviceLock);
  if (!mixerOpen.load()) return B_OK;
  if (p->music)
    Mix_HaltMusic();
  else if (p->chunk)
    Mix_HaltChannel(p->channel);
  return B_OK;
}

// ---- a device that goes away and comes back ----------------------------------------------

namespace platform {

void soundDeviceLost() {
  if (!mixerOpen.load() || deviceLost.load()) return;
  std::lock_guard<std::mutex> device(deviceLock);
  std::lock_guard<std::mutex> lock(mixerLock);
  fprintf(stderr, "ravolt: the sound device went away; the game goes on silent until one is back\n");
  mixerOpen.store(false);
  deviceLost.store(true);
  // The streamed music is read again from its file in the next device.
  for (BFileGameSound::Platform* s : fileSounds) {
    if (!s->music) continue;
    Mix_HaltMusic();
    Mix_FreeMusic(s->music);
    s->music = nullptr;
  }
  Mix_CloseAudio();
  // The audio driver starts afresh too: a sound server that restarted is a
  // new connection.
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  lastTry = system_time();
}

void soundTick() {
  if (!deviceLost.load() || system_time() - lastTry < kRetryEvery) return;
  std::lock_guard<std::mutex> device(deviceLock);
  std::lock_guard<std::mutex> lock(mixerLock);
  lastTry = system_time();
  // The same format as before, converted by SDL if the device differs: the
  // effects were decoded and the synthesizers run at it.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  if (Mix_OpenAudioDevice(mixerRate, AUDIO_S16SYS, mixerChannels, 1024, nullptr, 0) != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  if (Mix_AllocateChannels(-1) < reservedChannels + 8) Mix_AllocateChannels(reservedChannels + 8);
  Mix_ReserveChannels(reservedChannels);
  Mix_SetPostMix(postMix, nullptr);
  for (BFileGameSound::Platform* s : fileSounds) {
    const int volume = volumeOf(s->gain.load());
    if (s->chunk) {
      Mix_Volume(s->channel, volume);
      if (s->playing.load() && s->looping) Mix_PlayChannel(s->channel, s->chunk, -1);
    } else if (musicOwner.load() == s) {
      s->music = Mix_LoadMUS(s->file.c_str());
      if (s->music && s->playing.load() && s->looping) {
        Mix_VolumeMusic(volume);
        Mix_PlayMusic(s->music, -1);
      }
    }
  }
  deviceLost.store(false);
  mixerOpen.store(true);
  fprintf(stderr, "ravolt: a sound device is back; the sound goes on\n");
}

}  // namespace platform

// ---- BMidiSynth ---------------------------------------------------------------------------

struct BMidiSynth::Platform {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;  // null: silent
  int rate = kRate;
  std::atomic<double> volume{1.0};
  std::atomic<bool> attached{false};  // rendered by the post-mix hook (written under synthsLock)
  std::atomic<bool> manual{false}; // a test pulls the samples itself
  std::vector<int16> scratch;      // one block of stereo samples for the hook
  // The bend asked for last (channel index << 16 | 14-bit value), -1 when
  // applied: the frame loop bends every step and must not wait for the
  // synthesizer's lock while the audio thread renders, so the renderer
  // applies it before each block.
  std::atomic<int32> bend{-1};
};

namespace {

std::mutex synthsLock;  // guards synths against the audio thread
std::vector<BMidiSynth::Platform*> synths;

void applyBend(BMidiSynth::Platform* s) {
  int32 bend = s->bend.exchange(-1);
  if (bend >= 0) fluid_synth_pitch_bend(s->synth, bend >> 16, bend & 0xFFFF);
}

void postMix(void*, Uint8* stream, int len) {
  std::lock_guard<std::mutex> lock(synthsLock);
  if (synths.empty() || mixerChannels < 1) return;
  int16* out = (int16*)stream;
  int frames = len / (int)(sizeof(int16) * mixerChannels);
  for (BMidiSynth::Platform* s : synths) {
    if (s->manual.load()) continue;
    applyBend(s);
    int done = 0;
    while (done < frames) {
      int block = std::min(frames - done, (int)s->scratch.size() / 2);
      int16* buf = s->scratch.data();
      fluid_synth_write_s16(s->synth, block, buf, 0, 2, buf, 1, 2);
      for (int i = 0; i < block; i++) {
        int16* frame = out + (size_t)(done + i) * mixerChannels;
        if (mixerChannels == 1) {
          frame[0] = (int16)std::clamp((int)frame[0] + (buf[2 * i] + buf[2 * i + 1]) / 2, -32768, 32767);
        } else {
          frame[0] = (int16)std::clamp((int)frame[0] + buf[2 * i], -32768, 32767);
          frame[1] = (int16)std::clamp((int)frame[1] + buf[2 * i + 1], -32768, 32767);
        }
      }
      done += block;
    }
  }
}

// FluidSynth's own chatter (missing presets on unused channels) is not ours to show.
void quietLog(int, const char*, void*) {}

std::string findSoundfont() {
  const char* chosen = getenv("RAVOLT_SOUNDFONT");
  if (chosen && *chosen) {
    if (fileSize(chosen) > 0) return chosen;
    fprintf(stderr, "ravolt: RAVOLT_SOUNDFONT \"%s\" is not a readable file; using the default\n",
            chosen);
  }
  // default-GM is the one Debian's alternatives chose.
  const char* defaults[] = {"/usr/share/sounds/sf2/default-GM.sf2",
                            "/usr/share/sounds/sf2/TimGM6mb.sf2",
                            "/usr/share/sounds/sf2/FluidR3_GM.sf2"};
  for (const char* path : defaults)
    if (fileSize(path) > 0) return path;
  return "";
}

}  // namespace

BMidiSynth::BMidiSynth() : platform(new Platform) {
  Platform* p = platform;
  static std::once_flag logOnce;
  std::call_once(logOnce, [] {
    fluid_set_log_function(FLUID_WARN, quietLog, nullptr);
    fluid_set_log_function(FLUID_INFO, quietLog, nullptr);
    fluid_set_log_function(FLUID_DBG, quietLog, nullptr);
  });
  if (openMixer()) p->rate = mixerRate;
  std::string font = findSoundfont();
  static std::atomic<bool> said{false};
  if (font.empty()) {
    if (!said.exchange(true))
      fprintf(stderr, "ravolt: no General MIDI soundfont found (install timgm6mb-soundfont or set "
                      "RAVOLT_SOUNDFONT); the engine is silent\n");
    return;
  }
  // FluidSynth loads samples in OpenMP loops; a pool of a dozen threads for
  // one instrument's samples is all cost. libgomp is already loaded with
  // FluidSynth and read its environment then, so the count is set directly.
  // (Never through setenv: SDL's audio thread may be reading the
  // environment at this moment, and setenv can move it under its feet.)
  if (auto setThreads = (void (*)(int))dlsym(RTLD_DEFAULT, "omp_set_num_threads")) setThreads(1);
  p->settings = new_fluid_settings();
  fluid_settings_setnum(p->settings, "synth.sample-rate", p->rate);
  // Only the samples of the presets in use are read, not the whole General
  // MIDI bank; one core, a few voices.
  fluid_settings_setint(p->settings, "synth.dynamic-sample-loading", 1);
  fluid_settings_setint(p->settings, "synth.polyphony", kPolyphony);
  fluid_settings_setint(p->settings, "synth.cpu-cores", 1);
  fluid_settings_setint(p->settings, "synth.reverb.active", 0);
  fluid_settings_setint(p->settings, "synth.chorus.active", 0);
  fluid_settings_setnum(p->settings, "synth.gain", kSynthGain);
  p->synth = new_fluid_synth(p->settings);
  if (!p->synth || fluid_synth_sfload(p->synth, font.c_str(), 1) == FLUID_FAILED) {
    if (!said.exchange(true))
      fprintf(stderr, "ravolt: cannot load the soundfont \"%s\"; the engine is silent\n", font.c_str());
    if (p->synth) delete_fluid_synth(p->synth);
    p->synth = nullptr;
    return;
  }
  for (int ch = 0; ch < 16; ch++) fluid_synth_pitch_wheel_sens(p->synth, ch, kBendSemitones);
  p->scratch.assign(2 * 1024, 0);
}

BMidiSynth::~BMidiSynth() {
  Platform* p = platform;
  EnableInput(false, false);
  if (p->synth) delete_fluid_synth(p->synth);
  if (p->settings) delete_fluid_settings(p->settings);
  delete p;
}

// Input enabled means the synthesizer is heard; the instruments are loaded
// with it already.
status_t BMidiSynth::EnableInput(bool enable, bool) {
  Platform* p = platform;
  if (!p->synth) return enable ? B_NO_INIT : B_OK;
  std::lock_guard<std::mutex> lock(synthsLock);
  if (enable && !p->attached && (mixerOpen.load() || deviceLost.load())) {
    synths.push_back(p);
    p->attached = true;
  } else if (!enable && p->attached) {
    synths.erase(std::find(synths.begin(), synths.end(), p));
    p->attached = false;
  }
  return B_OK;
}

namespace {
// MIDI channels count from 1 here, from 0 in FluidSynth.
bool channelOk(uchar channel) { return channel >= 1 && channel <= 16; }
}  // namespace

void BMidiSynth::ProgramChange(uchar channel, uchar program, uint32) {
  if (platform->synth && channelOk(channel) && program < 128)
    fluid_synth_program_change(platform->synth, channel - 1, program);
}

void BMidiSynth::NoteOn(uchar channel, uchar note, uchar velocity, uint32) {
  if (platform->synth && channelOk(channel) && note < 128 && velocity < 128)
    fluid_synth_noteon(platform->synth, channel - 1, note, velocity);
}

void BMidiSynth::NoteOff(uchar channel, uchar note, uchar, uint32) {
  if (platform->synth && channelOk(channel) && note < 128)
    fluid_synth_noteoff(platform->synth, channel - 1, note);
}

void BMidiSynth::PitchBend(uchar channel, uchar lsb, uchar msb, uint32) {
  if (!platform->synth || !channelOk(channel)) return;
  // The 16-bit value spreads linearly over the wheel's 14 bits; 32768 is rest.
  int value = lsb | msb << 8;
  platform->bend.store((int32)(channel - 1) << 16 | value >> 2);
  // Rendered by nobody now: apply at once.
  if (!platform->attached.load() && !platform->manual.load()) applyBend(platform);
}

void BMidiSynth::SetVolume(double volume) {
  volume = std::clamp(volume, 0.0, 10.0 / kSynthGain);
  platform->volume.store(volume);
  if (platform->synth) fluid_synth_set_gain(platform->synth, (float)(kSynthGain * volume));
}

double BMidiSynth::Volume() const { return platform->volume.load(); }

namespace headless {

int renderSynth(BMidiSynth* synth, int16* stereo, int frames) {
  BMidiSynth::Platform* p = synth ? synth->platform : nullptr;
  if (!p || !p->synth || frames <= 0) {
    for (int i = 0; i < 2 * frames; i++) stereo[i] = 0;
    return 0;
  }
  p->manual.store(true);
  applyBend(p);
  fluid_synth_write_s16(p->synth, frames, stereo, 0, 2, stereo, 1, 2);
  return frames;
}

int synthSampleRate(BMidiSynth* synth) {
  return synth && synth->platform->synth ? synth->platform->rate : 0;
}

bool soundDeviceOpen() { return mixerOpen.load(); }

bool soundHeard(BFileGameSound* sound) {
  std::lock_guard<std::mutex> device(deviceLock);
  BFileGameSound::Platform* p = sound->platform;
  if (!mixerOpen.load()) return false;
  if (p->music) return Mix_PlayingMusic() != 0;
  if (p->chunk) return Mix_Playing(p->channel) != 0;
  return false;
}

}  // namespace headless
