// Replay files: writing, reading with every field checked, the step coding,
// the re-simulation on the real game step and the verdict on it.
#include "race/replay.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/hash.h"
#include "base/safe_file.h"
#include "race/game_state.h"
#include "race/race.h"
#include "race/records.h"
#include "screens/keys.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

// Turns a run into a compact byte stream and back, and replays it through the game's own update to
// see whether it ends the same way. ReplayRecorder codes each step as a change from the step
// before; serializeReplay packs that code with the start state, laps, end digest and ghost, and
// parseReplay undoes and checks it. ReplaySimulation puts the start state into the game's globals
// and the window, then feeds the decoded steps to update, and replayVerdict compares what is left
// there with the file. Recording and playing share these globals, so the result of a run has to be
// read before anything else changes them. This flag is the outcome of the latest simulated slice.
bool replayDiverged = false;

namespace {

const char MAGIC[8] = {'R', 'A', 'V', 'O', 'L', 'T', 'R', 'P'};
// The longest text in bytes that the reader accepts; one length byte precedes each text.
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
  // No length is stored, so the reader must already know n or have read it from an earlier field.
  void bytes(const void* p, size_t n) {
    const uint8* b = static_cast<const uint8*>(p);
    out->insert(out->end(), b, b + n);
  }
  void u8(uint32 v) { out->push_back((uint8)v); }
  void u16(uint32 v) {
    // Low byte first: 0x1234 is stored as 34 12. The wider integers are built from this, so the
    // layout does not depend on the machine's byte order.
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
  // Floating-point values travel as their bit patterns, so a value comes back bit for bit; a
  // rounded one could make the re-simulated run drift from the recorded one.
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
  // The text must be 1 to MAX_TEXT bytes long, since Reader::text takes no other length.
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
  // Either delivers all n bytes or none: on a fault p and left stay where they are and dst is
  // zeroed, so callers can use the result without testing it and look at fault once at the end.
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
    // The low half is read in a statement of its own because it comes first in the file.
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
  // A byte above 1 is a fault rather than true, so each flag has just one valid coding.
  bool flag(const char* what) {
    uint32 v = u8(what);
    if (v > 1 && fault.empty()) fault = std::string(what) + " is " + std::to_string(v) + ", not 0 or 1";
    return v == 1;
  }
  // After an earlier fault the length reads as 0 and the result is an empty string, with the first
  // fault left standing. Bytes from 0x80 up are accepted; only those below 0x20 and 0x7F are
  // refused.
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
  // Records a failure without stopping the caller. Code that allocates or indexes by a checked
  // value must therefore test fault first.
  void check(bool ok, const std::string& what) {
    if (fault.empty() && !ok) fault = what;
  }
};

// Both bounds are included. NaN and the infinities fail whatever the bounds are.
bool finiteIn(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

// The start state's table (visitReplayStart) as writer ...
struct StartWriter {
  Writer& w;
  void number(const char*, float& v, double, double, const char*) { w.f32(v); }
  void number(const char*, double& v, double, double, const char*) { w.f64(v); }
  void number(const char*, int32& v, double, double, const char*) { w.i32(v); }
  void number(const char*, bool& v, double, double, const char*) { w.flag(v); }
  void bytes(const char*, uint8* data, size_t n) { w.bytes(data, n); }
  template <class C>
  void check(C&&, const char*) {}
};

// ... and as reader, which checks each field as it comes.
struct StartReader {
  Reader& r;
  // The value is compared as a double, which holds any int32 exactly. A null message skips the
  // test, as for camera values that a later check covers.
  void range(double v, double low, double high, const char* message) {
    if (message) r.check(finiteIn(v, low, high), message);
  }
  void number(const char* what, float& v, double low, double high, const char* message) {
    v = r.f32(what);
    range(v, low, high, message);
  }
  void number(const char* what, double& v, double low, double high, const char* message) {
    v = r.f64(what);
    range(v, low, high, message);
  }
  void number(const char* what, int32& v, double low, double high, const char* message) {
    v = r.i32(what);
    range(v, low, high, message);
  }
  void number(const char* what, bool& v, double, double, const char*) { v = r.flag(what); }
  void bytes(const char* what, uint8* data, size_t n) { r.take(data, n, what); }
  template <class C>
  void check(C&& condition, const char* message) {
    // After a fault the fields hold zeros, so testing them would say nothing about the file.
    if (!r.fault.empty()) return;
    // The condition may write a more exact message of its own, as replayBindingsValid does; the
    // table's message is used only when it leaves this empty.
    std::string own;
    if (!condition(&own)) r.fault = own.empty() ? message : own;
  }
};

// One step of the step coding against previous; "" or what is wrong with it
// (i counts from 0).
std::string decodeStep(Reader& s, uint32 i, ReplayStep* step) {
  auto at = [i] { return "step " + std::to_string(i + 1) + ": "; };
  uint32 mask = s.u8("step data");
  if (mask & STEP_UNUSED) return at() + "unknown fields";
  // Focus and the clock reading are set anew in each step, never carried over.
  step->focus = (mask & STEP_FOCUS) != 0;
  if (mask & STEP_KEYS) s.take(step->keys, 16, "step data");
  if (mask & STEP_MOUSE) {
    step->mouseX = s.f32("step data");
    step->mouseY = s.f32("step data");
    if (!finiteIn(step->mouseX, -1e6, 1e6) || !finiteIn(step->mouseY, -1e6, 1e6))
      return at() + "mouse position out of range";
  }
  if (mask & STEP_BUTTONS) step->buttons = s.i32("step data");
  if (mask & STEP_RATE) step->frameRate = s.i32("step data");
  // Tested for each step, given or carried over, because fastestLapGhost divides by the rate. The
  // fault test comes first so that a truncated rate, read as 0, is reported as truncation.
  if (s.fault.empty() && (step->frameRate < 1 || step->frameRate > 1000000))
    return at() + "frame rate " + std::to_string(step->frameRate) + " is out of range";
  step->clockRead = (mask & STEP_CLOCK) != 0;
  step->clock = step->clockRead ? s.i32("step data") : 0;
  return s.fault;
}

// The whole step coding checked, nothing kept; "" or what is wrong.
std::string checkSteps(const uint8* data, size_t size, uint32 steps) {
  Reader s{data, size, ""};
  ReplayStep step;
  for (uint32 i = 0; i < steps; i++) {
    std::string fault = decodeStep(s, i, &step);
    if (!fault.empty()) return fault;
  }
  if (s.left != 0) return "step data longer than its steps";
  return "";
}

// The ghost's poses, packed: per pose the time (f64) and the change of x,
// y, z from the pose before (i32, the first against 0) and the heading.
const size_t GHOST_POSE_BYTES = 8 + 4 * 4;
const uint32 MAX_GHOST_POSES = REPLAY_MAX_STEPS + 1;

// A run without a ghost is written as a count of 0 and nothing more; readGhost stops at the same
// place.
void writeGhost(Writer& w, const Replay& replay) {
  w.u32((uint32)replay.ghost.size());
  if (replay.ghost.empty()) return;
  w.f64(replay.ghostLap);
  std::vector<uint8> raw;
  raw.reserve(replay.ghost.size() * GHOST_POSE_BYTES);
  Writer r{&raw};
  int32 x = 0, y = 0, z = 0;
  for (const GhostSample& g : replay.ghost) {
    r.f64(g.t);
    // The subtraction is done unsigned, where it wraps instead of overflowing, and the reader's
    // unsigned addition wraps back to the same value. Positions of 1000, 1010 and 1005 are stored
    // as 1000, 10 and -5.
    r.i32((int32)((uint32)g.x - (uint32)x));
    r.i32((int32)((uint32)g.y - (uint32)y));
    r.i32((int32)((uint32)g.z - (uint32)z));
    r.i32(g.angle);
    x = g.x, y = g.y, z = g.z;
  }
  uLongf packedSize = compressBound((uLong)raw.size());
  std::vector<uint8> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), (uLong)raw.size(), 9) != Z_OK) packedSize = 0;
  w.u32((uint32)packedSize);
  w.bytes(packed.data(), packedSize);
}

// The ghost block of a format 2 footer, each pose checked: on the map,
// heading 0 to 2879, times from 0 rising to the lap's length.
void readGhost(Reader& in, uint32 steps, Replay* r) {
  uint32 count = in.u32("ghost");
  // Bounds the allocation below: with the step count at most 7200000, the raw poses take at most
  // 7200001 times 24 bytes.
  in.check(count <= steps + 1, "ghost has more poses than the run has steps");
  if (!in.fault.empty() || count == 0) return;
  r->ghostLap = in.f64("ghost");
  in.check(finiteIn(r->ghostLap, 1e-3, 36000.0), "ghost lap is not 0.001 to 36000 seconds");
  uint32 packedSize = in.u32("ghost");
  // uncompress reads straight from in.p, past the reader's own length check, so the packed size
  // must be shown to fit here.
  in.check(packedSize <= in.left, "truncated in the ghost");
  if (!in.fault.empty()) return;
  std::vector<uint8> raw((size_t)count * GHOST_POSE_BYTES);
  uLongf got = (uLongf)raw.size();
  // zlib sets got to the bytes it produced. Data that unpacks to fewer than count poses need is
  // refused as well as data that does not unpack.
  if (uncompress(raw.data(), &got, in.p, packedSize) != Z_OK || got != raw.size()) {
    in.check(false, "ghost does not decompress to its size");
    return;
  }
  // The packed bytes were consumed outside take, so the reader is moved past them by hand.
  in.p += packedSize;
  in.left -= packedSize;
  // A second reader over the unpacked bytes. It cannot run out, since the size was just matched to
  // count.
  Reader g{raw.data(), raw.size(), ""};
  r->ghost.resize(count);
  int32 x = 0, y = 0, z = 0;
  double last = 0;
  for (GhostSample& pose : r->ghost) {
    pose.t = g.f64("ghost");
    x = pose.x = (int32)((uint32)x + g.u32("ghost"));
    y = pose.y = (int32)((uint32)y + g.u32("ghost"));
    z = pose.z = (int32)((uint32)z + g.u32("ghost"));
    pose.angle = g.i32("ghost");
    // Equal times are allowed, falling ones are not. The small tolerance is there because
    // fastestLapGhost scales its times, and rounding may put the last one just above the lap
    // length. Positions carry 8 fraction bits, so x >> 8 is the map cell.
    bool ok = finiteIn(pose.t, last, r->ghostLap * (1 + 1e-9)) && pose.x >= 0 && (pose.x >> 8) < MAP_SIZE &&
              pose.y >= 0 && (pose.y >> 8) < MAP_SIZE && pose.z >= 0 && pose.z <= (1 << 24) && pose.angle >= 0 &&
              pose.angle < 2880;
    if (!ok) {
      // The pose's number, counted from 1, comes from its address in the vector, so the message
      // must be built before clear.
      in.check(false, "ghost pose " + std::to_string(&pose - r->ghost.data() + 1) + " is out of range");
      r->ghost.clear();
      return;
    }
    last = pose.t;
  }
}

// Each start field beside where the game keeps it: f(stored, live).
template <class F>
void pairReplayStart(ReplayStart& s, GameWindow* w, F&& f) {
  f(s.race, race);
  // The clock figure passes through a local int32. On capture the window gets its own value back;
  // on placing it gets the stored one.
  int32 cpu = w->cpuMhz;
  f(s.cpuMhz, cpu);
  w->cpuMhz = cpu;
  f(s.bindings, keys);
  voxel* v = w->world;
  f(s.camera[0], v->camX);
  f(s.camera[1], v->camY);
  f(s.camera[2], v->camZ);
  f(s.camera[3], v->camAngle);
  f(s.camera[4], v->camPitch);
  f(s.camera[5], v->camRoll);
  f(s.carView, w->carView);
  f(s.showFrameRate, w->showFrameRate);
  f(s.bilinear, w->bilinear);
  f(s.plainSky, w->plainSky);
  f(s.columnStep, w->columnStep);
  f(s.interlacePhase, w->interlacePhase);
  f(s.viewDistance, w->viewDistance);
  f(s.fogStart, w->fogStart);
  f(s.lodBand, w->lodBand);
  f(s.pauseOnFocusLoss, pauseOnFocusLoss);
}

template <class T>
void copyField(T& to, const T& from) {
  if constexpr (std::is_array_v<T>)
    memcpy(to, from, sizeof to);
  else
    to = from;
}

}  // namespace

// Each action has two bytes, so action 3 is looked up at bindings[6]. That byte selects one of the
// 16 key bytes, hence the limit of 15; the second byte is not tested.
bool replayBindingsValid(const uint8* bindings, std::string* message) {
  for (int32 a = 0; a < ACTION_COUNT; a++)
    if (bindings[2 * a] > 15) {
      *message = "key bindings: action " + std::to_string(a) + " has no key byte 0 to 15";
      return false;
    }
  return true;
}

// Gives no error of its own: it relies on step code that checkSteps accepted or encodeReplayStep
// made. The step member doubles as the previous step for the next call, so callers must not change
// it.
bool ReplayStepReader::next() {
  if (remaining == 0) return false;
  Reader s{p, left, ""};
  decodeStep(s, 0, &step);
  p = s.p;
  left = s.left;
  remaining--;
  return true;
}

std::vector<ReplayStep> replaySteps(const Replay& replay) {
  std::vector<ReplayStep> out;
  out.reserve(replay.stepCount);
  ReplayStepReader reader(replay);
  while (reader.next()) out.push_back(reader.step);
  return out;
}

void setReplaySteps(Replay* replay, const std::vector<ReplayStep>& steps) {
  replay->stepCode.clear();
  replay->stepCode.reserve(steps.size() * 2 + 16);
  // Coding starts from a default step, as decoding and recording do. All of them must agree on it,
  // since the first step is stored only as its difference from it.
  ReplayStep previous;
  uint8 coded[REPLAY_STEP_MAX_BYTES];
  for (const ReplayStep& s : steps) {
    size_t n = encodeReplayStep(previous, s, coded);
    replay->stepCode.insert(replay->stepCode.end(), coded, coded + n);
    previous = s;
  }
  replay->stepCount = (uint32)steps.size();
}

// out must have room for REPLAY_STEP_MAX_BYTES. The byte for the mask is left free at the front
// and filled in last. With focus on, nothing changed and a clock reading of 0x01020304, the result
// is 22 04 03 02 01, five bytes.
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
  // The mouse is compared by bits: 0.0 and -0.0 compare equal as floats, and the change of sign
  // would be lost.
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
  // A clock reading is written whenever there is one, even if it equals the last, because the
  // decoder sets the clock to 0 in steps without it.
  if (step.clockRead) {
    mask |= STEP_CLOCK;
    put32((uint32)step.clock);
  }
  out[0] = mask;
  return (size_t)(p - out);
}

// The order of the fields here is the file format, and parseReplay must read them in the same
// order.
std::vector<uint8> serializeReplay(const Replay& replay) {
  const std::vector<uint8>& raw = replay.stepCode;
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
  StartWriter start{w};
  visitReplayStart(const_cast<ReplayStart&>(replay.start), start);
  w.u32(replay.stepCount);
  w.u32((uint32)raw.size());
  w.u32((uint32)packed.size());
  w.bytes(packed.data(), packed.size());
  w.u8((uint32)replay.lapCount);
  for (uint32 t : replay.laps) w.u32(t);
  w.u64(replay.endDigest);
  writeGhost(w, replay);
  // The checksum covers all bytes before it, the magic included, so it has to be appended last.
  w.u32((uint32)crc32(0L, out.data(), (uInt)out.size()));
  return out;
}

// Parses into a local replay and moves it out only when everything has passed, so a failed call
// leaves *replay unchanged.
bool parseReplay(const uint8* data, size_t size, const std::string& path, Replay* replay, std::string* error) {
  auto fail = [&](const std::string& what) {
    *error = path + ": " + what;
    return false;
  };
  if (size < sizeof MAGIC || memcmp(data, MAGIC, sizeof MAGIC)) return fail("not a Ravolt replay");
  // The smallest size that holds the magic, the version and the checksum, 14 bytes. It also keeps
  // the subtractions from size below from wrapping.
  if (size < sizeof MAGIC + 2 + 4) return fail("truncated in the header");
  uint32 version = data[8] | (uint32)data[9] << 8;
  if (version < 1 || version > REPLAY_FORMAT_VERSION)
    return fail("replay format " + std::to_string(version) + ", this game reads formats 1 to " +
                std::to_string(REPLAY_FORMAT_VERSION));
  // A damaged byte anywhere shows here, before any field is believed.
  uint32 stored = data[size - 4] | (uint32)data[size - 3] << 8 | (uint32)data[size - 2] << 16 |
                  (uint32)data[size - 1] << 24;
  if ((uint32)crc32(0L, data, (uInt)(size - 4)) != stored) return fail("damaged or truncated (checksum mismatch)");

  Replay r;
  r.format = (uint16)version;
  // Starts after the 10 header bytes and leaves out the 4 checksum bytes, so left reaches 0
  // exactly where the checksum begins.
  Reader in{data + 10, size - 10 - 4, ""};
  r.gameVersion = in.text("game version");
  r.track = (int32)in.u16("track number");
  in.check(r.track >= 1, "track number is 0");
  r.trackName = in.text("track name");
  r.trackHash = in.u64("track hash");
  StartReader start{in};
  visitReplayStart(r.start, start);
  uint32 steps = in.u32("step count");
  uint32 rawSize = in.u32("step data size");
  uint32 packedSize = in.u32("packed size");
  in.check(steps >= 1 && steps <= REPLAY_MAX_STEPS, "step count " + std::to_string(steps) + " is out of range");
  // Each step takes at least its mask byte and at most 37 bytes, so 100 steps need 100 to 3700.
  // The product is 64-bit because check only records faults, and an out-of-range step count still
  // gets this far.
  in.check(rawSize >= steps && rawSize <= REPLAY_MAX_RAW_BYTES &&
               (uint64)rawSize <= (uint64)steps * REPLAY_STEP_MAX_BYTES,
           "step data size does not fit the step count");
  in.check(packedSize <= in.left, "truncated in the step data");
  // Nothing is allocated by these sizes until they have all passed.
  if (!in.fault.empty()) return fail(in.fault);
  r.stepCode.resize(rawSize);
  uLongf got = rawSize;
  if (uncompress(r.stepCode.data(), &got, in.p, packedSize) != Z_OK || got != rawSize)
    return fail("step data does not decompress to its size");
  r.stepCount = steps;
  in.p += packedSize;
  in.left -= packedSize;
  r.lapCount = (int32)in.u8("lap times");
  for (uint32& t : r.laps) t = in.u32("lap times");
  in.check(r.lapCount <= 10, "lap count " + std::to_string(r.lapCount) + " is above 10");
  // Ten hours in tenths of a second is 360000.
  for (int32 i = 0; i < 10; i++) in.check(r.laps[i] <= 10u * 60 * 60 * 10, "a lap time is above ten hours");
  // Unused entries must be 0. The lap count comes from one unsigned byte, so the loop never starts
  // below 0, and a count above 10 skips it.
  for (int32 i = r.lapCount; i < 10; i++) in.check(r.laps[i] == 0, "a lap time past the lap count");
  // Format 1 ends after the lap times. Its digest stays 0 and its ghost empty, and replayVerdict
  // does not compare the digest for it.
  if (version >= 2) {
    r.endDigest = in.u64("end state");
    if (in.fault.empty()) readGhost(in, steps, &r);
  }
  // Bytes left over mean the file does not have the layout its version claims.
  in.check(in.left == 0, std::to_string(in.left) + (version >= 2 ? " bytes after the ghost" : " bytes after the lap times"));
  if (!in.fault.empty()) return fail(in.fault);

  // ReplayStepReader::next ignores decoding faults, so all the steps are decoded once here before
  // the replay is handed out.
  std::string fault = checkSteps(r.stepCode.data(), r.stepCode.size(), steps);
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

// The number is compared first, so that a replay of another track gets the message naming that
// track. The hash and name then tell apart two tracks that share a number.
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

ReplayStart captureReplayStart(GameWindow* w) {
  ReplayStart s;
  pairReplayStart(s, w, [](auto& stored, auto& live) { copyField(stored, live); });
  return s;
}

void placeReplayStart(const ReplayStart& start, GameWindow* w) {
  // The shared list takes a non-const start, so a copy is passed even though it is only read.
  ReplayStart s = start;
  pairReplayStart(s, w, [](auto& stored, auto& live) { copyField(live, stored); });
}

void applyReplayStart(const ReplayStart& s, GameWindow* w) {
  placeReplayStart(s, w);
  paused = false;  // a run starts running
  // The run is under way: no screen, no start placement.
  init = false;
  endPage = false;
  reportScreen = false;
  splashScreen = 0;
  setupScreen = false;
  keyScreen = false;
  // ReplaySimulation::run takes menuMode as the end of the run, so it must be clear before the
  // first step.
  w->menuMode = false;
}

// The fields are written one by one in a fixed order, so neither structure padding nor byte order
// enters the hash. Changing the order, the widths or the set of fields changes the digest and
// makes replays already written fail their check. Doubles go in by their bits, so even the
// smallest drift counts.
uint64 replayEndDigest(const GameWindow* w) {
  std::vector<uint8> bytes;
  bytes.reserve(160);
  Writer d{&bytes};
  const voxel* v = w->world;
  for (int32 c : {v->camX, v->camY, v->camZ, v->camAngle, v->camPitch, v->camRoll}) d.i32(c);
  d.f64(vvv);
  d.f64(df);
  d.i32(angvel);
  d.i32(acc);
  d.flag(autobrakeon);
  d.flag(skid);
  d.flag(lap);
  d.i32(lap_time);
  d.i32(lapNo);
  // Entries past the laps driven are what an earlier run left.
  for (int32 i = 0; i < lapsDriven(lapNo); i++) d.u32(laps[i]);
  d.f64(fastest_lap);
  d.flag(qualified);
  d.i32(nextGate);
  d.i32(maxSpeed);
  d.flag(paused);
  return fnv1a64(bytes.data(), bytes.size());
}

// Reads the live lap number and camera, so it must be called after the step and before the next
// one.
ReplayPose replayPose(const GameWindow* w, const StepInput& input) {
  const voxel* v = w->world;
  return {lapNo, v->camX, v->camY, v->camZ, v->camAngle, input.frameRate, input.clockRead, input.clock};
}

// Picks the fastest lap, finds its steps by the lap number after each, and scales their frame
// times to the length the clock gives. With lapAfter -1, -1, 0, 0, 0, 1 and lap 0 fastest, first
// is 2 and last is 5, which makes four poses. lapLength is set only when a ghost is returned.
std::vector<GhostSample> fastestLapGhost(const ReplayPose* path, size_t done, int32 lapCount,
                                         const uint32* lapTimes, int32 cpu, double* lapLength) {
  std::vector<GhostSample> ghost;
  if (lapCount == 0) return ghost;
  // Of equal lap times the earliest lap is kept.
  int32 k = 0;
  for (int32 i = 1; i < lapCount; i++)
    if (lapTimes[i] < lapTimes[k]) k = i;
  // Lap k runs from the step that takes lapNo to k to the one that takes it past k.
  // A restart takes the lap count back to -1: the laps are the last run's.
  size_t first = 0, last = 0;
  // Searches backwards for the latest step before the first lap; a lap k from before a restart
  // would otherwise be found first.
  for (size_t i = done; i > 0; i--)
    if (path[i - 1].lapAfter == -1) {
      first = i;
      break;
    }
  while (first < done && path[first].lapAfter != k) first++;
  last = first;
  while (last < done && path[last].lapAfter == k) last++;
  // Without a step that begins the lap and one that ends it there is no lap to time.
  if (first >= done || last >= done) return ghost;
  const ReplayPose &begin = path[first], &end = path[last];
  if (!begin.clockRead || !end.clockRead) return ghost;
  // The difference is taken unsigned, so a clock that wraps inside the lap still works: from
  // 2147483000 to -2147483000 is 1296 ticks. With a cpu figure of 2147, 90000000 ticks make 90
  // seconds.
  double lapSeconds = 2147.0 / cpu * (int32)((uint32)end.clock - (uint32)begin.clock) / 1e6;
  double total = 0;
  // The first step is left out because the lap begins where that step ends.
  for (size_t i = first + 1; i <= last; i++) total += 1.0 / path[i].frameRate;
  // Written as a negated comparison so that NaN is refused too.
  if (!(lapSeconds > 0) || !(total > 0)) return ghost;
  ghost.reserve(last - first + 1);
  double t = 0;
  for (size_t i = first; i <= last; i++) {
    if (i > first) t += 1.0 / path[i].frameRate;
    // Scaling makes the last pose fall on the lap time. Four poses at 100 steps a second lie at 0,
    // 0.01, 0.02 and 0.03; for a lap of 0.045 seconds they become 0, 0.015, 0.03 and 0.045.
    ghost.push_back({t * lapSeconds / total, path[i].x, path[i].y, path[i].z, path[i].angle});
  }
  *lapLength = lapSeconds;
  return ghost;
}

// Must come before the first add, which doubles the buffer's capacity and so needs one to start
// from. clear keeps the memory, so the pose buffer is reused from run to run.
void ReplayRecorder::begin(const ReplayStart& startState) {
  start = startState;
  data.clear();
  poses.clear();
  // Ten minutes at 100 steps a second in one go; a longer run grows them.
  if (data.capacity() < 256 * 1024) data.reserve(256 * 1024);
  if (poses.capacity() < 60000) poses.reserve(60000);
  steps = 0;
  last = ReplayStep{};
}

void ReplayRecorder::add(const StepInput& input, uint8 used, const GameWindow* window) {
  // Steps past the limit are dropped whole, code and pose alike, so the two stay the same length.
  if (steps >= REPLAY_MAX_STEPS) return;
  ReplayStep step = input;
  // The position stays as last used while the race does not look round.
  if (!(used & STEP_USED_MOUSE)) {
    // Repeating the last position leaves the mouse out of the change mask, so idle mouse movement
    // costs no bytes.
    step.mouseX = last.mouseX;
    step.mouseY = last.mouseY;
  }
  step.clockRead = (used & STEP_USED_CLOCK) != 0;
  if (!step.clockRead) step.clock = 0;
  // Growth ahead of need, never a per-step allocation.
  if (data.capacity() - data.size() < REPLAY_STEP_MAX_BYTES) data.reserve(data.capacity() * 2);
  size_t at = data.size();
  // The encoder writes through a plain pointer, so room for the longest step is made first and cut
  // back to the n bytes used.
  data.resize(at + REPLAY_STEP_MAX_BYTES);
  size_t n = encodeReplayStep(last, step, data.data() + at);
  data.resize(at + n);
  last = step;
  steps++;
  // Past the reserved ten minutes the vector doubles: no allocation per step.
  poses.push_back(replayPose(window, step));
}

// Reads the laps and the end state from the game as it is now, so it belongs right after the last
// step. The step code is moved out, and begin is needed before recording again.
Replay ReplayRecorder::finish(const ReplayTrack& track, GameWindow* window) {
  Replay r;
  r.gameVersion = RAVOLT_VERSION;
  r.track = track.number;
  r.trackName = track.name;
  r.trackHash = track.hash;
  r.start = start;
  // The recorder's bytes are the file's step coding.
  r.stepCount = steps;
  r.stepCode = std::move(data);
  // A moved-from vector has no guaranteed content, so it is replaced by an empty one.
  data = std::vector<uint8>();
  steps = 0;
  r.lapCount = lapsDriven(lapNo);
  for (int32 i = 0; i < r.lapCount; i++) r.laps[i] = laps[i];
  r.endDigest = replayEndDigest(window);
  r.ghost = fastestLapGhost(poses.data(), poses.size(), r.lapCount, r.laps, window->cpuMhz, &r.ghostLap);
  return r;
}

uint32 simulateReplay(const Replay& replay, GameWindow* window, ReplayStepObserver after, void* context) {
  ReplaySimulation simulation;
  simulation.begin(replay, window);
  // The limit is far above REPLAY_MAX_STEPS, so this one slice runs to the end.
  simulation.run(window, 0xFFFFFFFFu, after, context);
  return simulation.done;
}

// The reader points into the replay's own step code, so stepCode must not change while the
// simulation is in use.
void ReplaySimulation::begin(const Replay& r, GameWindow* window) {
  replay = &r;
  reader = ReplayStepReader(r);
  done = 0;
  ended = r.stepCount == 0;
  diverged = false;
  applyReplayStart(r.start, window);
  replayDiverged = false;
}

bool ReplaySimulation::run(GameWindow* window, uint32 limit, ReplayStepObserver after, void* context) {
  if (ended) return true;
  // A replay never switches the screen mode.
  bool fullScreenKey = changeFullScreen;
  changeFullScreen = false;
  bool restarts = restartKeysOn;
  restartKeysOn = replay->format >= 3;
  // reader.next comes last in the condition because it consumes a step. Tested before the limit,
  // it would lose one step at the end of each slice.
  for (uint32 n = 0; n < limit && !ended && reader.next(); n++) {
    const ReplayStep& step = reader.step;
    update(window, step);
    // The run goes on after a divergence; the flag stays set and replayVerdict reports it.
    if ((stepUsed & STEP_USED_CLOCK) && !step.clockRead) diverged = true;
    done++;
    // The observer gets the count of finished steps, 1 after the first, and sees the state that
    // step left.
    if (after) after(context, window, done, step);
    ended = window->menuMode || done >= replay->stepCount;
  }
  if (reader.remaining == 0) ended = true;
  // The member carries the divergence from slice to slice; the global is refreshed from it after
  // each one.
  replayDiverged = diverged;
  changeFullScreen = fullScreenKey;
  restartKeysOn = restarts;
  return ended;
}

ReplayVerdict verifyReplay(const Replay& replay, GameWindow* window) {
  uint32 done = simulateReplay(replay, window);
  return replayVerdict(replay, done, replayDiverged, window);
}

// Must run on the state the simulation left, since it reads the live laps and the window. The
// checks go from the coarsest difference to the finest, and the first that fails gives the reason.
ReplayVerdict replayVerdict(const Replay& replay, uint32 done, bool diverged, const GameWindow* window) {
  ReplayVerdict v;
  v.done = done;
  const bool ended = window->menuMode;
  const int32 driven = lapsDriven(lapNo);
  bool sameLaps = driven == replay.lapCount;
  // With different lap counts the loop does not run, so it never compares entries that only one
  // side has.
  for (int32 i = 0; sameLaps && i < driven; i++) sameLaps = laps[i] == replay.laps[i];
  if (v.done < replay.stepCount)
    v.why = "the run ended after " + std::to_string(v.done) + " of its " + std::to_string(replay.stepCount) +
            " steps";
  else if (!ended)
    v.why = "the run did not end with its last step";
  else if (diverged)
    v.why = "a step read the lap clock where the file holds no reading";
  else if (!sameLaps)
    v.why = "the lap times are not the ones the file gives";
  else if (replay.format >= 2 && replayEndDigest(window) != replay.endDigest)
    v.why = "the run does not end in the state the file gives";
  v.verified = v.why.empty();
  return v;
}

std::string replayTrackName(int32 number) { return "Track " + std::to_string(number); }

bool replayTrackOf(const char* file, int32 number, ReplayTrack* track, std::string* error) {
  std::vector<uint64_t> hashes;
  // Hashes the tracks of the whole file, then picks one. Track numbers count from 1 and the hashes
  // from 0, so track 3 takes hashes[2]. On failure *track is left as it was.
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
