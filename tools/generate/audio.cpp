// The game's sounds, composed and synthesised here: a looping race tune
// (melody, bass, pad and drums from a seeded generator), a tyre squeal and
// the thump of the car hitting a wall.
// Both are rendered into a circular buffer, so whatever rings past the end
// continues at the start and the loop point is as smooth as any other sample.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/generate/content.h"

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// Mono 16-bit PCM WAV.
std::vector<uint8_t> wav(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out;
  out.reserve(44 + samples.size() * 2);
  auto u32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
  };
  auto u16 = [&out](uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  auto tag = [&out](const char* s) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(s[i]));
  };
  uint32_t data = uint32_t(samples.size() * 2);
  tag("RIFF");
  u32(36 + data);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  tag("data");
  u32(data);
  for (int16_t s : samples) u16(uint16_t(s));
  return out;
}

// Scales the mix to the given peak and converts it.
std::vector<int16_t> toPcm(const std::vector<double>& mix, double peak) {
  double top = 1e-9;
  for (double v : mix) top = std::max(top, std::fabs(v));
  std::vector<int16_t> out(mix.size());
  for (size_t i = 0; i < mix.size(); i++) out[i] = int16_t(std::lround(mix[i] / top * peak * 32767));
  return out;
}

// Small deterministic generator (xorshift32).
struct Rng {
  uint32_t s;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  int below(int n) { return int(next() % uint32_t(n)); }
  double unit() { return (next() >> 8) / 16777216.0; }
  double noise() { return unit() * 2 - 1; }
};

double noteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Circular mix buffer: a sound that runs past the end wraps to the start.
struct Loop {
  std::vector<double> buf;
  explicit Loop(size_t n) : buf(n, 0.0) {}
  void add(long i, double v) {
    long n = (long)buf.size();
    buf[(size_t)(((i % n) + n) % n)] += v;
  }
};

// Band-limited tones: harmonics up to the cutoff, sin(k x) by recurrence.
enum class Wave { Square, Saw, Triangle };
double tone(Wave w, double phase, double hz, double cutoff) {
  int maxK = std::max(1, int(cutoff / hz));
  double s0 = 0, s1 = std::sin(phase), c2 = 2 * std::cos(phase), v = 0;
  for (int k = 1; k <= maxK; k++) {
    switch (w) {
      case Wave::Square:
        if (k & 1) v += s1 / k;
        break;
      case Wave::Saw:
        v += (k & 1 ? s1 : -s1) / k;
        break;
      case Wave::Triangle:
        if (k & 1) v += ((k / 2) & 1 ? -s1 : s1) / (double(k) * k);
        break;
    }
    double s2 = c2 * s1 - s0;
    s0 = s1, s1 = s2;
  }
  switch (w) {
    case Wave::Square: return v * 4 / kPi;
    case Wave::Saw: return v * 2 / kPi;
    case Wave::Triangle: return v * 8 / (kPi * kPi);
  }
  return 0;
}

// A note with attack, decay to sustain, and release after its length.
void note(Loop& out, long start, double seconds, int midi, double gain, Wave w, double cutoff,
          double attack, double decay, double sustain, double release, double vibrato = 0) {
  double hz = noteHz(midi);
  long len = long((seconds + release) * kRate);
  double phase = 0;
  for (long i = 0; i < len; i++) {
    double t = double(i) / kRate;
    double env = t < attack ? t / attack
                 : t < attack + decay ? 1 - (1 - sustain) * (t - attack) / decay
                                      : sustain;
    if (t > seconds) env *= std::max(0.0, 1 - (t - seconds) / release);
    double f = hz * (1 + vibrato * std::sin(2 * kPi * 5.5 * t) * std::min(1.0, t * 3));
    phase += 2 * kPi * f / kRate;
    out.add(start + i, gain * env * tone(w, phase, hz, cutoff));
  }
}

void kick(Loop& out, long start, double gain) {
  double phase = 0;
  for (long i = 0; i < long(0.35 * kRate); i++) {
    double t = double(i) / kRate;
    double f = 45 + 90 * std::exp(-t * 30);
    phase += 2 * kPi * f / kRate;
    out.add(start + i, gain * std::exp(-t * 9) * std::sin(phase) * std::min(1.0, t * 2000));
  }
}

void snare(Loop& out, long start, double gain, Rng& rng) {
  double phase = 0, lp = 0;
  for (long i = 0; i < long(0.25 * kRate); i++) {
    double t = double(i) / kRate;
    phase += 2 * kPi * 185 / kRate;
    double n = rng.noise();
    lp += 0.55 * (n - lp);
    out.add(start + i, gain * (0.55 * lp * std::exp(-t * 18) + 0.45 * std::sin(phase) * std::exp(-t * 30)) *
                           std::min(1.0, t * 3000));
  }
}

void hat(Loop& out, long start, double gain, double length, Rng& rng) {
  double prev = 0;
  for (long i = 0; i < long(length * kRate); i++) {
    double t = double(i) / kRate;
    double n = rng.noise();
    double hp = n - prev;  // crude high pass: the hiss without the thump
    prev = n;
    out.add(start + i, gain * hp * std::exp(-t * 60 / (length * 10)) * std::min(1.0, t * 4000));
  }
}

}  // namespace

std::vector<uint8_t> makeMusic() {
  // 126 beats a minute gives a whole number of samples per beat.
  constexpr int kBpm = 126, kBeat = kRate * 60 / kBpm, kEighth = kBeat / 2, kSixteenth = kBeat / 4;
  constexpr int kBars = 24;  // A, B, A': about 46 seconds
  Loop mix((size_t)kBeat * 4 * kBars);
  Rng rng{0x5eed1234u};

  // A minor: Am F C G for A, F G Em Am for B.
  const int progA[4] = {57, 53, 48, 55}, progB[4] = {53, 55, 52, 57};
  const bool minorA[4] = {true, false, false, false}, minorB[4] = {false, false, true, true};
  const int scale[] = {0, 2, 3, 5, 7, 8, 10};  // natural minor degrees from A

  // A two-bar melodic motif (scale steps and sixteenth lengths), reused with
  // variations so the tune has something to remember.
  struct Step {
    int degree, length;
    bool rest;
  };
  auto makeMotif = [&](int bars) {
    std::vector<Step> motif;
    int total = bars * 16, at = 0, degree = 7 + rng.below(3);
    const int lengths[] = {2, 2, 2, 4, 1, 1, 3, 6};
    while (at < total) {
      int len = std::min(lengths[rng.below(8)], total - at);
      bool rest = rng.below(7) == 0 && at > 0;
      int move = rng.below(5) - 2;
      degree = std::clamp(degree + move, 3, 13);
      motif.push_back({degree, len, rest});
      at += len;
    }
    return motif;
  };
  std::vector<Step> motifA = makeMotif(2), motifB = makeMotif(2);

  auto degreeToMidi = [&](int d) { return 57 + 12 * (d / 7) + scale[d % 7]; };

  for (int bar = 0; bar < kBars; bar++) {
    int section = bar < 8 ? 0 : bar < 16 ? 1 : 2;
    int chordRoot = section == 1 ? progB[(bar / 2) % 4] : progA[(bar / 2) % 4];
    bool minor = section == 1 ? minorB[(bar / 2) % 4] : minorA[(bar / 2) % 4];
    long barStart = (long)bar * kBeat * 4;

    // Pad: the chord, soft, held for the bar.
    for (int off : {0, minor ? 3 : 4, 7})
      note(mix, barStart, 4.0 * kBeat / kRate - 0.05, chordRoot + off, 0.045, Wave::Triangle, 3000, 0.15,
           0.3, 0.8, 0.3);

    // Bass: driving eighths, root with an octave jump on the offbeats.
    for (int e = 0; e < 8; e++) {
      int midi = chordRoot - 24 + ((e % 4 == 3) ? 12 : 0) + (e == 7 && bar % 2 ? 7 : 0);
      note(mix, barStart + e * kEighth, 0.9 * kEighth / kRate, midi, 0.16, Wave::Saw, 2200, 0.005, 0.08,
           0.55, 0.03);
    }

    // Drums: four on the floor, snare on two and four, eighth hats with an
    // open hat before each phrase, a fill at the end of every section.
    for (int b = 0; b < 4; b++) {
      kick(mix, barStart + b * kBeat, 0.55);
      if (b % 2 == 1) snare(mix, barStart + b * kBeat, 0.32, rng);
      for (int h = 0; h < 2; h++) {
        bool open = h == 1 && b == 3 && bar % 4 == 3;
        hat(mix, barStart + b * kBeat + h * kEighth, h ? 0.07 : 0.05, open ? 0.18 : 0.04, rng);
      }
    }
    if (bar % 8 == 7)
      for (int s = 12; s < 16; s++) snare(mix, barStart + s * kSixteenth, 0.12 + 0.05 * (s - 12), rng);

    // Melody: the section's motif, moved to fit the chord; A' lifts it an octave
    // in its second half.
    if (section == 0 && bar < 2) continue;  // two bars of groove before the tune
    const std::vector<Step>& motif = section == 1 ? motifB : motifA;
    int half = bar % 2, at = 0;
    for (const Step& st : motif) {
      int startS = at;
      at += st.length;
      if (startS / 16 != half) continue;
      if (st.rest) continue;
      int d = st.degree + ((bar / 4) % 2 == 1 && section != 1 ? 1 : 0);
      int midi = degreeToMidi(d) + (section == 2 && bar >= 20 ? 12 : 0);
      // Long notes and notes on the beat land on a tone of the chord.
      if (st.length >= 3 || startS % 4 == 0) {
        int third = minor ? 3 : 4;
        for (int delta : {0, -1, 1, -2, 2}) {
          int pc = ((midi + delta - chordRoot) % 12 + 12) % 12;
          if (pc == 0 || pc == third || pc == 7) {
            midi += delta;
            break;
          }
        }
      }
      note(mix, barStart + (startS % 16) * kSixteenth, st.length * double(kSixteenth) / kRate * 0.92,
           midi, 0.11, Wave::Square, 8000, 0.01, 0.12, 0.6, 0.08, 0.004);
      // A quiet echo a dotted eighth later.
      note(mix, barStart + (startS % 16) * kSixteenth + 3 * kSixteenth,
           st.length * double(kSixteenth) / kRate * 0.8, midi, 0.035, Wave::Triangle, 6000, 0.01, 0.1, 0.6,
           0.08);
    }
  }
  return wav(toPcm(mix.buf, 0.85));
}

std::vector<uint8_t> makeScreech() {
  // One second exactly: every frequency below is a whole number of hertz, so
  // each part repeats after the last sample.
  constexpr int n = kRate;
  std::vector<double> out(n, 0.0);
  Rng rng{0x7e1e5u};
  // Filtered noise, run twice round the buffer so the filter's state at the
  // start matches its state at the end.
  std::vector<double> white(n);
  for (double& v : white) v = rng.noise();
  double bp1 = 0, bp2 = 0;
  for (int pass = 0; pass < 2; pass++)
    for (int i = 0; i < n; i++) {
      // Two-pole resonator around 2.6 kHz.
      double f = 2 * std::sin(kPi * 2600 / kRate), q = 0.35;
      double hp = white[i] - bp1 * q - bp2;
      bp1 += f * hp;
      bp2 += f * bp1;
      if (pass == 1) out[i] += 0.05 * bp1;
    }
  for (int i = 0; i < n; i++) {
    double t = double(i) / kRate;
    // The squeal: a wavering whistle with an overtone and a slow wobble.
    double phase = 2 * kPi * (1180 * t + (34.0 / 7) * std::sin(2 * kPi * 7 * t) +
                              (12.0 / 3) * std::sin(2 * kPi * 3 * t));
    double amp = 0.75 + 0.25 * std::sin(2 * kPi * 11 * t) * std::sin(2 * kPi * 2 * t);
    out[i] += amp * (0.55 * std::sin(phase) + 0.22 * std::sin(2 * phase + 0.7) +
                     0.08 * std::sin(3 * phase + 1.9));
  }
  return wav(toPcm(out, 0.7));
}

std::vector<uint8_t> makeThump() {
  // A quarter of a second: a low body falling in pitch with a short knock of
  // filtered noise on top, both dying away fast.
  constexpr int n = kRate / 4;
  std::vector<double> out(n, 0.0);
  Rng rng{0x7b0d5u};
  double low = 0, phase = 0;
  for (int i = 0; i < n; i++) {
    double t = double(i) / kRate;
    double pitch = 45 + 70 * std::exp(-t * 30);
    phase += 2 * kPi * pitch / kRate;
    double body = std::sin(phase) * std::exp(-t * 16) * std::min(1.0, t * 2000);
    low += (rng.noise() - low) * 0.08;  // one-pole low pass: a dull knock
    double knock = low * std::exp(-t * 60);
    out[i] = 0.8 * body + 1.6 * knock;
  }
  return wav(toPcm(out, 0.9));
}
