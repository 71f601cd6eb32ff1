// Sound services headless: SDL's dummy audio driver, the synthesizer's
// samples pulled directly and measured.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "shell/platform/be_interface.h"
#include "shell/platform/be_sound.h"
#include "shell/platform/headless.h"

namespace {

// The unit tests never reach a real display or sound card, however they are
// started (set before any test opens SDL).
const bool headlessDrivers = [] {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  return true;
}();

// A 16-bit stereo WAV of a sine tone.
std::string writeWav(const std::string& name, double seconds) {
  mkdir(RAVOLT_TEST_TMP, 0755);
  std::string path = std::string(RAVOLT_TEST_TMP) + "/" + name;
  const int rate = 44100;
  int frames = (int)(seconds * rate);
  std::vector<int16_t> samples(2 * (size_t)frames);
  for (int i = 0; i < frames; i++)
    samples[2 * i] = samples[2 * i + 1] = (int16_t)(8000 * sin(2 * M_PI * 440 * i / rate));
  FILE* f = fopen(path.c_str(), "wb");
  auto u32 = [f](uint32_t v) { fwrite(&v, 4, 1, f); };
  auto u16 = [f](uint16_t v) { fwrite(&v, 2, 1, f); };
  uint32_t data = (uint32_t)(samples.size() * 2);
  fwrite("RIFF", 1, 4, f);
  u32(36 + data);
  fwrite("WAVEfmt ", 1, 8, f);
  u32(16); u16(1); u16(2); u32(rate); u32(rate * 4); u16(4); u16(16);
  fwrite("data", 1, 4, f);
  u32(data);
  fwrite(samples.data(), 2, samples.size(), f);
  fclose(f);
  return path;
}

// Fundamental frequency of the left channel after the attack, by the
// cumulative mean normalised difference (the first lag whose difference dips
// well below the average is the period), refined between neighbouring lags.
double frequency(BMidiSynth& synth, int rate) {
  std::vector<int16> buf(2 * (size_t)rate / 4);
  headless::renderSynth(&synth, buf.data(), rate / 10);  // attack and bend settle
  const int window = 4096, maxLag = rate / 40;
  headless::renderSynth(&synth, buf.data(), window + maxLag);
  std::vector<double> d(maxLag + 1, 0.0);
  double running = 0;
  int best = -1;
  for (int lag = 1; lag <= maxLag; lag++) {
    double sum = 0;
    for (int i = 0; i < window; i++) {
      double diff = (double)buf[2 * i] - buf[2 * (i + lag)];
      sum += diff * diff;
    }
    running += sum;
    d[lag] = sum * lag / running;
  }
  for (int lag = rate / 2000; lag < maxLag; lag++) {
    if (d[lag] < 0.15) {
      while (lag + 1 < maxLag && d[lag + 1] < d[lag]) lag++;
      best = lag;
      break;
    }
  }
  if (best < 0) return 0;
  double a = d[best - 1], b = d[best], c = d[best + 1];
  double shift = (a - c) / (2 * (a - 2 * b + c));
  return rate / (best + shift);
}

double rms(BMidiSynth& synth, int rate) {
  std::vector<int16> buf(2 * (size_t)rate / 4);
  headless::renderSynth(&synth, buf.data(), rate / 4);
  double sum = 0;
  for (int16 v : buf) sum += (double)v * v;
  return sqrt(sum / buf.size());
}

}  // namespace

TEST(PlatformSound, MissingFileIsSilentAndAcceptsEveryCall) {
  BFileGameSound sound("/nonexistent/music", true);
  EXPECT_NE(sound.InitCheck(), B_OK);
  EXPECT_EQ(sound.SetGain(0.5, 0), B_OK);
  EXPECT_FLOAT_EQ(sound.Gain(), 0.5f);
  EXPECT_FALSE(sound.IsPlaying());
  EXPECT_EQ(sound.StartPlaying(), B_OK);
  EXPECT_TRUE(sound.IsPlaying());  // the game's toggles behave as with sound
  EXPECT_EQ(sound.StopPlaying(), B_OK);
  EXPECT_FALSE(sound.IsPlaying());
  EXPECT_EQ(sound.StopPlaying(), B_OK);
}

TEST(PlatformSound, UndecodableFileIsSilent) {
  mkdir(RAVOLT_TEST_TMP, 0755);
  std::string path = std::string(RAVOLT_TEST_TMP) + "/not-a-sound";
  FILE* f = fopen(path.c_str(), "wb");
  fputs("this is no sound at all", f);
  fclose(f);
  BFileGameSound sound(path.c_str(), true);
  EXPECT_NE(sound.InitCheck(), B_OK);
  sound.StartPlaying();
  sound.SetGain(0.2f);
  sound.StopPlaying();
}

TEST(PlatformSound, MusicStreamsAndTheEffectLoopsBesideIt) {
  std::string music = writeWav("music.wav", 7.0);     // over a megabyte: streamed
  std::string screech = writeWav("screech.wav", 0.3);  // an effect: its own channel
  BFileGameSound musicSound(music.c_str(), true);
  BFileGameSound skidSound(screech.c_str(), true);
  if (!headless::soundDeviceOpen()) GTEST_SKIP() << "no sound device, not even the dummy one";
  ASSERT_EQ(musicSound.InitCheck(), B_OK);
  ASSERT_EQ(skidSound.InitCheck(), B_OK);
  musicSound.SetGain(0.5, 0);
  musicSound.StartPlaying();
  skidSound.StartPlaying();
  skidSound.StartPlaying();  // again while playing: keeps going
  EXPECT_TRUE(musicSound.IsPlaying());
  EXPECT_TRUE(skidSound.IsPlaying());
  skidSound.StopPlaying();
  EXPECT_FALSE(skidSound.IsPlaying());
  EXPECT_TRUE(musicSound.IsPlaying());
  musicSound.StopPlaying();
  EXPECT_FALSE(musicSound.IsPlaying());
  musicSound.StartPlaying();
  EXPECT_TRUE(musicSound.IsPlaying());
}

namespace {
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}
}  // namespace

// Threads: the sounds are driven from another thread while the application
// thread closes and opens the device.
TEST(ThreadsPlatformSound, ALostDeviceIsSaidOnceAndWhatPlayedGoesOnWhenOneIsBack) {
  std::string music = writeWav("music-lost.wav", 7.0);
  std::string screech = writeWav("screech-lost.wav", 0.3);
  BFileGameSound musicSound(music.c_str(), true);
  BFileGameSound skidSound(screech.c_str(), true);
  BFileGameSound thumpSound(screech.c_str(), false);
  if (!headless::soundDeviceOpen()) GTEST_SKIP() << "no sound device, not even the dummy one";
  // The stream is named for the game, with the game's media role.
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE), "game");
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME), "Ravolt");
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME), "Ravolt");
  musicSound.StartPlaying();
  skidSound.StartPlaying();
  ASSERT_TRUE(headless::soundHeard(&musicSound));
  ASSERT_TRUE(headless::soundHeard(&skidSound));
  testing::internal::CaptureStderr();
  bool lostSeen = false, backSeen = false;
  {
    BApplication app("application/x-vnd.test");
    SDL_Event gone{};
    gone.type = SDL_AUDIODEVICEREMOVED;
    gone.adevice.iscapture = 1;  // a microphone: not ours
    SDL_PushEvent(&gone);
    gone.adevice.iscapture = 0;
    gone.adevice.which = 2;
    SDL_PushEvent(&gone);
    SDL_PushEvent(&gone);  // said once all the same
    std::thread game([&] {
      for (int i = 0; i < 300 && headless::soundDeviceOpen(); i++) SDL_Delay(5);
      lostSeen = !headless::soundDeviceOpen();
      // Meanwhile every call is taken, and what it asks holds when the device is back.
      skidSound.SetGain(0.25f, 0);
      skidSound.StopPlaying();
      skidSound.StartPlaying();
      thumpSound.StartPlaying();
      EXPECT_FALSE(thumpSound.IsPlaying());
      musicSound.SetGain(0.5f, 0);
      for (int i = 0; i < 600 && !headless::soundDeviceOpen(); i++) SDL_Delay(5);
      backSeen = headless::soundDeviceOpen();
      be_app_messenger.SendMessage(B_QUIT_REQUESTED);
    });
    app.Run();
    game.join();
  }
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(lostSeen);
  EXPECT_TRUE(backSeen);
  EXPECT_EQ(count(said, "sound device went away"), 1) << said;
  EXPECT_EQ(count(said, "sound device is back"), 1) << said;
  EXPECT_TRUE(headless::soundHeard(&musicSound));
  EXPECT_TRUE(headless::soundHeard(&skidSound));
  EXPECT_FALSE(headless::soundHeard(&thumpSound));  // a short effect is not replayed
  EXPECT_FLOAT_EQ(skidSound.Gain(), 0.25f);
  skidSound.StopPlaying();
  EXPECT_FALSE(headless::soundHeard(&skidSound));
}

TEST(PlatformSynth, PitchBendRaisesTheFrequency) {
  BMidiSynth synth;
  int rate = headless::synthSampleRate(&synth);
  if (rate == 0) GTEST_SKIP() << "no soundfont installed";
  synth.EnableInput(true, true);
  synth.ProgramChange(1, 73);  // flute: a clean fundamental to count
  synth.NoteOn(1, 69, 100);    // A4
  synth.PitchBend(1, 0x00, 0x80);  // rest
  double rest = frequency(synth, rate);
  EXPECT_NEAR(rest, 440.0, 8.0);
  synth.PitchBend(1, 0xff, 0xff);  // top: six semitones up
  double top = frequency(synth, rate);
  EXPECT_NEAR(top / rest, pow(2.0, 6.0 / 12), 0.03);
  synth.PitchBend(1, 0x00, 0xc0);  // three quarters: linear, three semitones up
  EXPECT_NEAR(frequency(synth, rate) / rest, pow(2.0, 3.0 / 12), 0.03);
  synth.PitchBend(1, 0x00, 0x00);  // bottom: six down
  EXPECT_NEAR(frequency(synth, rate) / rest, pow(2.0, -6.0 / 12), 0.03);
  synth.NoteOff(1, 69, 100);
  synth.NoteOff(1, 69, 100);  // harmless when not sounding
}

TEST(PlatformSynth, VolumeScalesAndBadChannelsAreIgnored) {
  BMidiSynth synth;
  int rate = headless::synthSampleRate(&synth);
  if (rate == 0) GTEST_SKIP() << "no soundfont installed";
  synth.EnableInput(true, true);
  synth.ProgramChange(1, 58);
  synth.NoteOn(0, 30, 100);   // no channel 0
  synth.NoteOn(17, 30, 100);  // nor 17
  EXPECT_LT(rms(synth, rate), 2.0);  // dither only
  synth.NoteOn(1, 30, 100);
  rms(synth, rate);  // past the attack
  double full = rms(synth, rate);
  EXPECT_GT(full, 100.0);
  synth.SetVolume(0.5);
  EXPECT_DOUBLE_EQ(synth.Volume(), 0.5);
  double half = rms(synth, rate);
  EXPECT_NEAR(half / full, 0.5, 0.1);
  synth.NoteOff(1, 30, 100);
}
