// Replay files: writing, reading with every field checked, the step coding
// and the re-simulation on the real game step.
#include "race/replay.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>

#include "race/game_state.h"
#include "race/race.h"
#include "race/records.h"
#include "screens/keys.h"
#include "shell/safe_file.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

ReplayMode replayMode = REPLAY_OFF;
ReplayStep replayStep;
bool replayEscapeLive = false;
bool escapeStep = false;
bool replayDiverged = false;

namespace {

const char MAGIC[8] = {'R', 'A', 'V', 'O', 'L', 'T', 'R', 'P'};
const size_t MAX_TEXT = 64;

// Bits of a step's change mask.
enum : uint8 {
  STEP_KEYS = 0x01,      // 16 bytes follow
  STEP_FOCUS = 0x02,     // the value itself, not a change
  STEP_MOUSE = 0x04,     // two floats follow
  STEP_BUTTONS = 0x08,   // int32 follows
  STEP_RATE = 0x10,      // int32 follows
  STEP_CLOCK = 0x20,     // int32 follows: this step read the lap clock
  STEP_UNUSED = 0xC0,
};

struct Writer {
  std::vector<uint8>* out;
  void bytes(const void* p, size_t n) {
    const uint8* b = static_cast<const uint8*>(p);
    out->insert(out->end(), b, b + n);
  }
  void u8(uint32 v) { out->push_back((uint8)v); }
  void u16(uint32 v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  void u32(uint32 v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void u64(uint64 v) {
    u32((uint32)v);
    u32((uint32)(v >> 32));
  }
  void i32(int32 v) { u32((uint32)v); }
  void f32(float v) {
    uint32 bits;
    memcpy(&bits, &v, 4);
    u32(bits);
  }
  void f64(double v) {
    uint64 bits;
    memcpy(&bits, &v, 8);
    u64(bits);
  }
  void flag(bool v) { u8(v ? 1 : 0); }
  void text(const std::string& s) {
    u8((uint32)s.size());
    bytes(s.data(), s.size());
  }
};

// Reads little-endian fields; the first fault is kept, later reads give 0.
struct Reader {
  const uint8* p;
  size_t left;
  std::string fault;
  bool take(void* dst, size_t n, const char* what) {
    if (!fault.empty()) {
      memset(dst, 0, n);
      return false;
    }
    if (left < n) {
      fault = std::string("truncated in the ") + what;
      memset(dst, 0, n);
      return false;
    }
    memcpy(dst, p, n);
    p += n;
    left -= n;
    return true;
  }
  uint32 u8(const char* what) {
    uint8 v;
    take(&v, 1, what);
    return v;
  }
  uint32 u16(const char* what) {
    uint8 b[2];
    take(b, 2, what);
    return b[0] | (uint32)b[1] << 8;
  }
  uint32 u32(const char* what) {
    uint8 b[4];
    take(b, 4, what);
    return b[0] | (uint32)b[1] << 8 | (uint32)b[2] << 16 | (uint32)b[3] << 24;
  }
  uint64 u64(const char* what) {
    uint64 low = u32(what);
    return low | (uint64)u32(what) << 32;
  }
  int32 i32(const char* what) { return (int32)u32(what); }
  float f32(const char* what) {
    uint32 bits = u32(what);
    float v;
    memcpy(&v, &bits, 4);
    return v;
  }
  double f64(const char* what) {
    uint64 bits = u64(what);
    double v;
    memcpy(&v, &bits, 8);
    return v;
  }
  bool flag(const char* what) {
    uint32 v = u8(what);
    if (v > 1 && fault.empty()) fault = std::string(what) + " is " + std::to_string(v) + ", not 0 or 1";
    return v == 1;
  }
  std::string text(const char* what) {
    uint32 n = u8(what);
    if (fault.empty() && (n == 0 || n > MAX_TEXT)) {
      fault = std::string(what) + ": length " + std::to_string(n) + " is not 1 to 64";
      return "";
    }
    std::string s(n, '\0');
    if (n) take(s.data(), n, what);
    for (unsigned char c : s)
      if (fault.empty() && (c < 0x20 || c == 0x7F)) fault = std::string(what) + " holds a control character";
    return s;
  }
  void check(bool ok, const std::string& what) {
    if (fault.empty() && !ok) fault = what;
  }
};

void writeStart(Writer& w, const ReplayStart& s) {
  w.f32(s.gear);
  w.f32(s.wing);
  w.f64(s.hp);
  w.i32(s.cpuMhz);
  w.bytes(s.bindings, sizeof s.bindings);
  w.f64(s.vvv);
  w.f64(s.df);
  w.i32(s.angvel);
  w.i32(s.acc);
  w.flag(s.autobrake);
  w.flag(s.autobrakeon);
  w.flag(s.skid);
  w.flag(s.effects);
  w.flag(s.lap);
  w.i32(s.lapTime);
  w.i32(s.lapNo);
  w.f64(s.fastestLap);
  w.flag(s.qualified);
  w.i32(s.nextGate);
  w.i32(s.maxSpeed);
  w.flag(s.drawCar);
  w.f64(s.oldvvv);
  w.i32(s.frCount);
  w.i32(s.frSum);
  w.bytes(s.oldkeys, sizeof s.oldkeys);
  for (int32 v : s.camera) w.i32(v);
  w.flag(s.carView);
  w.flag(s.showFrameRate);
  w.flag(s.bilinear);
  w.flag(s.plainSky);
  w.i32(s.columnStep);
  w.i32(s.interlacePhase);
  w.i32(s.viewDistance);
  w.i32(s.fogStart);
  for (int32 v : s.lodBand) w.i32(v);
  w.flag(s.pauseOnFocusLoss);
}

bool finiteIn(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

void readStart(Reader& r, ReplayStart* s) {
  s->gear = r.f32("gear");
  r.check(finiteIn(s->gear, 0.5, 2.0), "gear is not 0.5 to 2.0");
  s->wing = r.f32("wing");
  r.check(finiteIn(s->wing, 0.0, 0.78), "wing is not 0 to 0.78");
  s->hp = r.f64("power");
  r.check(finiteIn(s->hp, 0.0, 1e6), "power is not a number from 0 to 1000000");
  s->cpuMhz = r.i32("clock figure");
  r.check(s->cpuMhz >= 1, "clock figure is below 1");
  r.take(s->bindings, sizeof s->bindings, "key bindings");
  for (int32 a = 0; a < ACTION_COUNT; a++)
    r.check(s->bindings[2 * a] <= 15, "key bindings: action " + std::to_string(a) + " has no key byte 0 to 15");
  s->vvv = r.f64("speed");
  r.check(finiteIn(s->vvv, 0.0, 1e4), "speed is not 0 to 10000");
  s->df = r.f64("grip");
  r.check(finiteIn(s->df, 0.0, 1e4), "grip is not 0 to 10000");
  s->angvel = r.i32("steering");
  r.check(s->angvel >= -80 && s->angvel <= 80, "steering is not -80 to 80");
  s->acc = r.i32("throttle");
  r.check(s->acc >= -1 && s->acc <= 1, "throttle is not -1 to 1");
  s->autobrake = r.flag("braking assist");
  s->autobrakeon = r.flag("assist braking");
  s->skid = r.flag("skid");
  s->effects = r.flag("sound effects");
  s->lap = r.flag("lap box");
  s->lapTime = r.i32("lap clock");
  s->lapNo = r.i32("lap count");
  r.check(s->lapNo >= -1 && s->lapNo <= 9, "lap count at the start is not -1 to 9");
  s->fastestLap = r.f64("fastest lap");
  r.check(finiteIn(s->fastestLap, 0.0, 1e6), "fastest lap is not 0 to 1000000");
  s->qualified = r.flag("qualified");
  s->nextGate = r.i32("next gate");
  r.check(s->nextGate >= 0 && s->nextGate <= 32, "next gate is not 0 to 32");
  s->maxSpeed = r.i32("top speed");
  r.check(s->maxSpeed >= 0, "top speed is negative");
  s->drawCar = r.flag("car picture");
  s->oldvvv = r.f64("needle");
  r.check(finiteIn(s->oldvvv, -1.0, 1e4), "needle speed is not -1 to 10000");
  s->frCount = r.i32("frame-rate count");
  s->frSum = r.i32("frame-rate sum");
  // The text averages ten frames; larger sums would overflow as frames add to them.
  r.check(s->frCount >= 0 && s->frCount <= 10 && s->frSum >= 0 && s->frSum <= 10 * 1000000,
          "frame-rate text state is out of range");
  r.take(s->oldkeys, sizeof s->oldkeys, "key snapshot");
  for (int32& v : s->camera) v = r.i32("camera");
  r.check(s->camera[0] >= 0 && (s->camera[0] >> 8) < MAP_SIZE && s->camera[1] >= 0 && (s->camera[1] >> 8) < MAP_SIZE,
          "camera is off the map");
  // Heights reach 16383 eighths of a cell; the eye stands well below this.
  r.check(s->camera[2] >= 0 && s->camera[2] <= (1 << 24), "camera height is not 0 to 16777216");
  r.check(s->camera[3] >= 0 && s->camera[3] < 2880 && s->camera[4] >= 0 && s->camera[4] < 2880,
          "camera heading or pitch is not 0 to 2879");
  r.check(s->camera[5] >= 721 && s->camera[5] <= 2159, "camera bank is not 721 to 2159");
  s->carView = r.flag("car view");
  s->showFrameRate = r.flag("frame-rate text");
  s->bilinear = r.flag("filtering");
  s->plainSky = r.flag("plain sky");
  s->columnStep = r.i32("interlacing");
  r.check(s->columnStep == 1 || s->columnStep == 2, "interlacing is not 1 or 2");
  s->interlacePhase = r.i32("interlace phase");
  r.check(s->interlacePhase >= 0 && s->interlacePhase < s->columnStep, "interlace phase is out of range");
  s->viewDistance = r.i32("view distance");
  s->fogStart = r.i32("fog start");
  r.check(s->viewDistance >= 1 && s->viewDistance <= 4000 && s->fogStart >= 0 && s->fogStart <= 4000 &&
              s->fogStart != s->viewDistance,
          "view distance or fog start is out of range");
  for (int32& v : s->lodBand) {
    v = r.i32("quality");
    r.check(v >= 1 && v <= 4000, "quality bands are not 1 to 4000");
  }
  s->pauseOnFocusLoss = r.flag("pause on focus loss");
}

// The steps of the step coding back; "" or what is wrong with them.
std::string decodeSteps(const uint8* data, size_t size, uint32 steps, std::vector<ReplayStep>* out) {
  out->resize(steps);
  Reader s{data, size, ""};
  ReplayStep previous;
  auto at = [](uint32 i) { return "step " + std::to_string(i + 1) + ": "; };
  for (uint32 i = 0; i < steps && s.fault.empty(); i++) {
    ReplayStep step = previous;
    uint32 mask = s.u8("step data");
    if (mask & STEP_UNUSED) return at(i) + "unknown fields";
    step.focus = (mask & STEP_FOCUS) != 0;
    if (mask & STEP_KEYS) s.take(step.keys, 16, "step data");
    if (mask & STEP_MOUSE) {
      step.mouseX = s.f32("step data");
      step.mouseY = s.f32("step data");
      if (!finiteIn(step.mouseX, -1e6, 1e6) || !finiteIn(step.mouseY, -1e6, 1e6))
        return at(i) + "mouse position out of range";
    }
    if (mask & STEP_BUTTONS) step.buttons = s.i32("step data");
    if (mask & STEP_RATE) step.frameRate = s.i32("step data");
    if (s.fault.empty() && (step.frameRate < 1 || step.frameRate > 1000000))
      return at(i) + "frame rate " + std::to_string(step.frameRate) + " is out of range";
    step.clockRead = (mask & STEP_CLOCK) != 0;
    step.clock = step.clockRead ? s.i32("step data") : 0;
    (*out)[i] = step;
    previous = step;
  }
  if (s.fault.empty() && s.left != 0) return "step data longer than its steps";
  return s.fault;
}

}  // namespace

size_t encodeReplayStep(const ReplayStep& previous, const ReplayStep& step, uint8* out) {
  uint8 mask = step.focus ? STEP_FOCUS : 0;
  uint8* p = out + 1;
  auto put32 = [&p](uint32 v) {
    for (int i = 0; i < 4; i++) *p++ = (uint8)(v >> (8 * i));
  };
  if (memcmp(previous.keys, step.keys, 16)) {
    mask |= STEP_KEYS;
    memcpy(p, step.keys, 16);
    p += 16;
  }
  uint32 px, py, sx, sy;
  memcpy(&px, &previous.mouseX, 4);
  memcpy(&py, &previous.mouseY, 4);
  memcpy(&sx, &step.mouseX, 4);
  memcpy(&sy, &step.mouseY, 4);
  if (px != sx || py != sy) {
    mask |= STEP_MOUSE;
    put32(sx);
    put32(sy);
  }
  if (previous.buttons != step.buttons) {
    mask |= STEP_BUTTONS;
    put32((uint32)step.buttons);
  }
  if (previous.frameRate != step.frameRate) {
    mask |= STEP_RATE;
    put32((uint32)step.frameRate);
  }
  if (step.clockRead) {
    mask |= STEP_CLOCK;
    put32((uint32)step.clock);
  }
  out[0] = mask;
  return (size_t)(p - out);
}

std::vector<uint8> serializeReplay(const Replay& replay) {
  std::vector<uint8> raw;
  raw.reserve(replay.steps.size() * 2 + 64);
  ReplayStep previous;
  uint8 coded[REPLAY_STEP_MAX_BYTES];
  for (const ReplayStep& s : replay.steps) {
    size_t n = encodeReplayStep(previous, s, coded);
    raw.insert(raw.end(), coded, coded + n);
    previous = s;
  }
  uLongf packedSize = compressBound((uLong)raw.size());
  std::vector<uint8> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), (uLong)raw.size(), 9) != Z_OK) packedSize = 0;
  packed.resize(packedSize);

  std::vector<uint8> out;
  Writer w{&out};
  w.bytes(MAGIC, sizeof MAGIC);
  w.u16(REPLAY_FORMAT_VERSION);
  w.text(replay.gameVersion);
  w.u16((uint32)replay.track);
  w.text(replay.trackName);
  w.u64(replay.trackHash);
  writeStart(w, replay.start);
  w.u32((uint32)replay.steps.size());
  w.u32((uint32)raw.size());
  w.u32((uint32)packed.size());
  w.bytes(packed.data(), packed.size());
  w.u8((uint32)replay.lapCount);
  for (uint32 t : replay.laps) w.u32(t);
  w.u32((uint32)crc32(0L, out.data(), (uInt)out.size()));
  return out;
}

bool parseReplay(const uint8* data, size_t size, const std::string& path, Replay* replay, std::string* error) {
  auto fail = [&](const std::string& what) {
    *error = path + ": " + what;
    return false;
  };
  if (size < sizeof MAGIC || memcmp(data, MAGIC, sizeof MAGIC)) return fail("not a Ravolt replay");
  if (size < sizeof MAGIC + 2 + 4) return fail("truncated in the header");
  uint32 version = data[8] | (uint32)data[9] << 8;
  if (version != REPLAY_FORMAT_VERSION)
    return fail("replay format " + std::to_string(version) + ", this game reads format " +
                std::to_string(REPLAY_FORMAT_VERSION));
  // A damaged byte anywhere shows here, before any field is believed.
  uint32 stored = data[size - 4] | (uint32)data[size - 3] << 8 | (uint32)data[size - 2] << 16 |
                  (uint32)data[size - 1] << 24;
  if ((uint32)crc32(0L, data, (uInt)(size - 4)) != stored) return fail("damaged or truncated (checksum mismatch)");

  Replay r;
  Reader in{data + 10, size - 10 - 4, ""};
  r.gameVersion = in.text("game version");
  r.track = (int32)in.u16("track number");
  in.check(r.track >= 1, "track number is 0");
  r.trackName = in.text("track name");
  r.trackHash = in.u64("track hash");
  readStart(in, &r.start);
  uint32 steps = in.u32("step count");
  uint32 rawSize = in.u32("step data size");
  uint32 packedSize = in.u32("packed size");
  in.check(steps >= 1 && steps <= REPLAY_MAX_STEPS, "step count " + std::to_string(steps) + " is out of range");
  in.check(rawSize >= steps && rawSize <= REPLAY_MAX_RAW_BYTES &&
               (uint64)rawSize <= (uint64)steps * REPLAY_STEP_MAX_BYTES,
           "step data size does not fit the step count");
  in.check(packedSize <= in.left, "truncated in the step data");
  if (!in.fault.empty()) return fail(in.fault);
  std::vector<uint8> raw(rawSize);
  uLongf got = rawSize;
  if (uncompress(raw.data(), &got, in.p, packedSize) != Z_OK || got != rawSize)
    return fail("step data does not decompress to its size");
  in.p += packedSize;
  in.left -= packedSize;
  r.lapCount = (int32)in.u8("lap times");
  for (uint32& t : r.laps) t = in.u32("lap times");
  in.check(r.lapCount <= 10, "lap count " + std::to_string(r.lapCount) + " is above 10");
  for (int32 i = 0; i < 10; i++) in.check(r.laps[i] <= 10u * 60 * 60 * 10, "a lap time is above ten hours");
  for (int32 i = r.lapCount; i < 10; i++) in.check(r.laps[i] == 0, "a lap time past the lap count");
  in.check(in.left == 0, std::to_string(in.left) + " bytes after the lap times");
  if (!in.fault.empty()) return fail(in.fault);

  std::string fault = decodeSteps(raw.data(), raw.size(), steps, &r.steps);
  if (!fault.empty()) return fail(fault);
  *replay = std::move(r);
  return true;
}

bool readReplayFile(const std::string& path, Replay* replay, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!readRegularFile(path, REPLAY_MAX_FILE_BYTES, &bytes, error)) return false;
  return parseReplay(bytes.data(), bytes.size(), path, replay, error);
}

bool writeReplayFile(const std::string& path, const Replay& replay, std::string* error) {
  std::vector<uint8> bytes = serializeReplay(replay);
  return writeFileAtomically(path, bytes.data(), bytes.size(), error);
}

bool replayMatchesTrack(const Replay& replay, const ReplayTrack& track, const std::string& path,
                        std::string* error) {
  if (replay.track != track.number) {
    *error = path + ": recorded on track " + std::to_string(replay.track) + " (" + printable(replay.trackName) +
             "), not track " + std::to_string(track.number);
    return false;
  }
  if (replay.trackHash != track.hash || replay.trackName != track.name) {
    *error = path + ": recorded on a different " + track.name;
    return false;
  }
  return true;
}

ReplayStart captureReplayStart(const GameWindow* w) {
  ReplayStart s;
  s.gear = gear;
  s.wing = wing;
  s.hp = hp;
  s.cpuMhz = w->cpuMhz;
  memcpy(s.bindings, keys, sizeof s.bindings);
  s.vvv = vvv;
  s.df = df;
  s.angvel = angvel;
  s.acc = acc;
  s.autobrake = autobrake;
  s.autobrakeon = autobrakeon;
  s.skid = skid;
  s.effects = effects;
  s.lap = lap;
  s.lapTime = lap_time;
  s.lapNo = lapNo;
  s.fastestLap = fastest_lap;
  s.qualified = qualified;
  s.nextGate = nextGate;
  s.maxSpeed = maxSpeed;
  s.drawCar = drawCar;
  s.oldvvv = oldvvv;
  s.frCount = frCount;
  s.frSum = frSum;
  memcpy(s.oldkeys, oldkeys.key_states, 16);
  const voxel* v = w->world;
  int32 camera[6] = {v->camX, v->camY, v->camZ, v->camAngle, v->camPitch, v->camRoll};
  memcpy(s.camera, camera, sizeof camera);
  s.carView = w->carView;
  s.showFrameRate = w->showFrameRate;
  s.bilinear = w->bilinear;
  s.plainSky = w->plainSky;
  s.columnStep = w->columnStep;
  s.interlacePhase = w->interlacePhase;
  s.viewDistance = w->viewDistance;
  s.fogStart = w->fogStart;
  memcpy(s.lodBand, w->lodBand, sizeof s.lodBand);
  s.pauseOnFocusLoss = pauseOnFocusLoss;
  return s;
}

void applyReplayStart(const ReplayStart& s, GameWindow* w) {
  gear = s.gear;
  wing = s.wing;
  hp = s.hp;
  w->cpuMhz = s.cpuMhz;
  memcpy(keys, s.bindings, sizeof s.bindings);
  vvv = s.vvv;
  df = s.df;
  angvel = s.angvel;
  acc = s.acc;
  autobrake = s.autobrake;
  autobrakeon = s.autobrakeon;
  skid = s.skid;
  effects = s.effects;
  lap = s.lap;
  lap_time = s.lapTime;
  lapNo = s.lapNo;
  fastest_lap = s.fastestLap;
  qualified = s.qualified;
  nextGate = s.nextGate;
  maxSpeed = s.maxSpeed;
  drawCar = s.drawCar;
  oldvvv = s.oldvvv;
  frCount = s.frCount;
  frSum = s.frSum;
  memcpy(oldkeys.key_states, s.oldkeys, 16);
  voxel* v = w->world;
  v->camX = s.camera[0];
  v->camY = s.camera[1];
  v->camZ = s.camera[2];
  v->camAngle = s.camera[3];
  v->camPitch = s.camera[4];
  v->camRoll = s.camera[5];
  w->carView = s.carView;
  w->showFrameRate = s.showFrameRate;
  w->bilinear = s.bilinear;
  w->plainSky = s.plainSky;
  w->columnStep = s.columnStep;
  w->interlacePhase = s.interlacePhase;
  w->viewDistance = s.viewDistance;
  w->fogStart = s.fogStart;
  memcpy(w->lodBand, s.lodBand, sizeof s.lodBand);
  pauseOnFocusLoss = s.pauseOnFocusLoss;
  paused = false;  // a run starts running
  // The run is under way: no screen, no start placement.
  init = false;
  endPage = false;
  reportScreen = false;
  splashScreen = 0;
  setupScreen = false;
  keyScreen = false;
  w->menuMode = false;
}

void ReplayRecorder::begin(const ReplayStart& startState) {
  start = startState;
  data.clear();
  // Ten minutes at 100 steps a second in one go; a longer run grows it.
  if (data.capacity() < 256 * 1024) data.reserve(256 * 1024);
  steps = 0;
  last = ReplayStep{};
}

void ReplayRecorder::add(const ReplayStep& step) {
  if (steps >= REPLAY_MAX_STEPS) return;
  // Growth ahead of need, never a per-step allocation.
  if (data.capacity() - data.size() < REPLAY_STEP_MAX_BYTES) data.reserve(data.capacity() * 2);
  size_t at = data.size();
  data.resize(at + REPLAY_STEP_MAX_BYTES);
  size_t n = encodeReplayStep(last, step, data.data() + at);
  data.resize(at + n);
  last = step;
  steps++;
}

void ReplayRecorder::stepBegin(const GameWindow* window) {
  replayStep = ReplayStep{};
  replayStep.frameRate = window->frameRate;
  replayStep.buttons = window->mouseButtons;
  // The race reads the pointer only while it looks round: otherwise the
  // position stays as last read.
  replayStep.mouseX = last.mouseX;
  replayStep.mouseY = last.mouseY;
  replayMode = REPLAY_RECORD;
}

void ReplayRecorder::stepEnd() {
  replayMode = REPLAY_OFF;
  add(replayStep);
}

Replay ReplayRecorder::finish(const ReplayTrack& track) const {
  Replay r;
  r.gameVersion = RAVOLT_VERSION;
  r.track = track.number;
  r.trackName = track.name;
  r.trackHash = track.hash;
  r.start = start;
  // The recorder's bytes are the file's step coding.
  decodeSteps(data.data(), data.size(), steps, &r.steps);
  int32 done = lapNo < 0 ? 0 : lapNo > 10 ? 10 : lapNo;
  r.lapCount = done;
  for (int32 i = 0; i < done; i++) r.laps[i] = laps[i];
  return r;
}

uint32 simulateReplay(const Replay& replay, GameWindow* window, ReplayStepObserver after, void* context) {
  ReplaySimulation simulation;
  simulation.begin(replay, window);
  simulation.run(window, 0xFFFFFFFFu, after, context);
  return simulation.done;
}

void ReplaySimulation::begin(const Replay& r, GameWindow* window) {
  replay = &r;
  done = 0;
  ended = r.steps.empty();
  diverged = false;
  applyReplayStart(r.start, window);
  replayDiverged = false;
}

bool ReplaySimulation::run(GameWindow* window, uint32 limit, ReplayStepObserver after, void* context) {
  if (ended) return true;
  // A replay never switches the screen mode.
  bool fullScreenKey = changeFullScreen;
  changeFullScreen = false;
  replayDiverged = diverged;
  const std::vector<ReplayStep>& steps = replay->steps;
  for (uint32 n = 0; n < limit && !ended; n++) {
    const ReplayStep& step = steps[done];
    window->frameRate = step.frameRate;
    replayStep = step;
    replayMode = REPLAY_PLAY;
    update(window);
    replayMode = REPLAY_OFF;
    done++;
    if (after) after(context, window, done);
    ended = window->menuMode || done >= steps.size();
  }
  diverged = replayDiverged;
  changeFullScreen = fullScreenKey;
  return ended;
}

std::string replayTrackName(int32 number) { return "Track " + std::to_string(number); }

bool replayTrackOf(const char* file, int32 number, ReplayTrack* track, std::string* error) {
  std::vector<uint64_t> hashes;
  if (!hashTracks(file, &hashes, error)) return false;
  if (number < 1 || number > (int32)hashes.size()) {
    *error = std::string(file) + ": there is no track " + std::to_string(number);
    return false;
  }
  track->number = number;
  track->name = replayTrackName(number);
  track->hash = hashes[(size_t)number - 1];
  return true;
}
