// The mix as the player hears it, recorded through SDL's disk audio driver:
// each of the game's sounds in turn at the game's own gains (volumes 100),
// then the RMS and peak of each part of the recording.
//   mix DATA_DIR OUT.raw
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/platform/be_kernel.h"
#include "shell/platform/be_sound.h"

namespace {

const int kRate = 44100;
struct Part {
  const char* name;
  double from, to;  // seconds into the recording
};

void level(const std::vector<short>& s, const Part& p) {
  size_t a = (size_t)(p.from * kRate) * 2, b = (size_t)(p.to * kRate) * 2;
  if (b > s.size()) b = s.size();
  double sum = 0;
  int peak = 0;
  for (size_t i = a; i < b; i++) {
    sum += (double)s[i] * s[i];
    peak = std::max(peak, std::abs((int)s[i]));
  }
  double rms = b > a ? std::sqrt(sum / (double)(b - a)) : 0;
  printf("%-16s rms %6.1f dBFS  peak %6.1f dBFS\n", p.name, rms > 0 ? 20 * std::log10(rms / 32768) : -999.0,
         peak > 0 ? 20 * std::log10(peak / 32768.0) : -999.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: mix DATA_DIR OUT.raw\n");
    return 2;
  }
  std::string data = argv[1];
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", argv[2], 1);
  BMidiSynth* synth = new BMidiSynth();
  synth->EnableInput(true, true);
  synth->ProgramChange(1, 58);
  BFileGameSound music((data + "/music").c_str(), true);
  BFileGameSound skid((data + "/screech.wav").c_str(), true);
  BFileGameSound thump((data + "/thump.wav").c_str(), false);
  music.SetGain(kMusicGain);
  skid.SetGain(kSkidGain);
  thump.SetGain(kThumpGain);
  bigtime_t start = system_time();
  auto until = [start](double s) { snooze(start + (bigtime_t)(s * 1e6) - system_time()); };
  // The race start's volume, the engine's bend at rest and at 25 m/s in gear 1.
  synth->SetVolume(1.25 * kEngineGain);
  music.StartPlaying();
  until(6);
  music.StopPlaying();
  until(7);
  synth->PitchBend(1, 0, 0);
  synth->NoteOn(1, 30, 100);
  until(10);
  int p = (int)(25 * 65535.0 / 30.0);
  synth->PitchBend(1, p & 0xff, (p >> 8) & 0xff);
  until(13);
  synth->NoteOff(1, 30, 100);
  until(14);
  skid.StartPlaying();
  until(17);
  skid.StopPlaying();
  until(18);
  thump.StartPlaying();
  until(19);
  delete synth;
  music.StopPlaying();
  snooze(300000);

  FILE* f = fopen(argv[2], "rb");
  if (!f) return 1;
  std::vector<short> s;
  short buf[4096];
  size_t n;
  while ((n = fread(buf, sizeof(short), 4096, f)) > 0) s.insert(s.end(), buf, buf + n);
  fclose(f);
  printf("recorded %.1f s\n", s.size() / 2.0 / kRate);
  // The middle of each part, clear of the changes.
  const Part parts[] = {{"music", 0.5, 5.5}, {"engine at rest", 7.8, 9.8}, {"engine at speed", 10.8, 12.8},
                        {"squeal", 14.5, 16.5}};
  for (const Part& part : parts) level(s, part);
  // The thump: its first quarter second from where it starts.
  size_t at = (size_t)(17.9 * kRate) * 2;
  while (at < s.size() && std::abs(s[at]) < 300) at++;
  level(s, {"thump", at / 2.0 / kRate, at / 2.0 / kRate + 0.25});
  return 0;
}
