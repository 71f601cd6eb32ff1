// Game controllers through SDL's game controller API. A pad is turned into
// what the keyboard and mouse give: the keys bound to steering, throttle and
// brake, Escape and Pause, a pointer and its button. So the race and the
// screens read pads without knowing of them.
#include <SDL.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/platform/be_interface.h"
#include "shell/platform/platform_sdl.h"

namespace platform {

namespace {

const int kMaxPads = 8;
const int kStickDead = 8000;      // of 32767: a resting stick is never quite centred
const int kTriggerDown = 8000;    // of 32767
const float kPointerSpeed = 500;  // game pixels a second at full deflection

enum : uint32 {
  HELD_LEFT = 1 << PAD_LEFT,
  HELD_RIGHT = 1 << PAD_RIGHT,
  HELD_ACCEL = 1 << PAD_ACCEL,
  HELD_BRAKE = 1 << PAD_BRAKE,
  HELD_BACK = 1 << 4,
  HELD_START = 1 << 5,
  HELD_CLICK = 1 << 6,
};

struct Pad {
  bool used = false;
  SDL_JoystickID id = -1;
  SDL_GameController* controller = nullptr;  // null for a pad SDL could not open
  int16 axis[SDL_CONTROLLER_AXIS_MAX] = {};
  bool button[SDL_CONTROLLER_BUTTON_MAX] = {};
};
Pad pads[kMaxPads];  // application thread

std::atomic<uint32> held{0};    // union of every pad's controls
std::atomic<uint32> tapped{0};  // went down since the last padKeyStates
std::atomic<const uint8*> binding[PAD_BOUND_CONTROLS] = {};
std::atomic<bool> padsOpen{false};
std::atomic<bool> anyPad{false};  // a slot is used (application thread writes)
std::string mappingsFile;  // application thread
Uint64 lastTick = 0;
// A press of A is one click: the button is let go after a moment even while
// A stays down, so A held through the end of a run (it also accelerates)
// is not taken as the report card's click.
const Uint64 kClickMs = 250;
bool clickDown = false;  // application thread
Uint64 clickSince = 0;

void sendClick(bool down) {
  clickDown = down;
  clickSince = SDL_GetTicks64();
  BDirectWindow* list[kMaxWindows];
  int n = copyWindows(list, kMaxWindows);
  for (int i = 0; i < n; i++)
    if (windowId(list[i]) != 0)
      padMouse(list[i], down ? B_MOUSE_DOWN : B_MOUSE_UP, 0, 0, down ? B_PRIMARY_MOUSE_BUTTON : 0);
}

uint32 controlsOf(const Pad& p) {
  uint32 c = 0;
  int x = p.axis[SDL_CONTROLLER_AXIS_LEFTX];
  if (p.button[SDL_CONTROLLER_BUTTON_DPAD_LEFT] || x < -kStickDead) c |= HELD_LEFT;
  if (p.button[SDL_CONTROLLER_BUTTON_DPAD_RIGHT] || x > kStickDead) c |= HELD_RIGHT;
  if (p.button[SDL_CONTROLLER_BUTTON_A] || p.axis[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] > kTriggerDown)
    c |= HELD_ACCEL;
  if (p.button[SDL_CONTROLLER_BUTTON_B] || p.axis[SDL_CONTROLLER_AXIS_TRIGGERLEFT] > kTriggerDown)
    c |= HELD_BRAKE;
  if (p.button[SDL_CONTROLLER_BUTTON_BACK]) c |= HELD_BACK;
  if (p.button[SDL_CONTROLLER_BUTTON_START]) c |= HELD_START;
  if (p.button[SDL_CONTROLLER_BUTTON_A]) c |= HELD_CLICK;
  return c;
}

// Recomputes what the pads hold; a click going down or up reaches the window.
void update() {
  uint32 now = 0;
  for (const Pad& p : pads)
    if (p.used) now |= controlsOf(p);
  uint32 before = held.exchange(now);
  tapped.fetch_or(now & ~before);
  if ((now & ~before) & HELD_CLICK) sendClick(true);
  else if ((before & ~now & HELD_CLICK) && clickDown) sendClick(false);
}

// The pad of this instance id, taking a free slot for a new one.
Pad* padFor(SDL_JoystickID id, bool take) {
  for (Pad& p : pads)
    if (p.used && p.id == id) return &p;
  if (!take) return nullptr;
  for (Pad& p : pads)
    if (!p.used) {
      p = Pad();
      p.used = true;
      p.id = id;
      return &p;
    }
  return nullptr;
}

void loadMappings() {
  if (mappingsFile.empty() || !padsOpen.load()) return;
  std::vector<std::string> lines;
  std::string error;
  if (!readPadMappings(mappingsFile, &lines, &error)) {
    if (!error.empty()) fprintf(stderr, "ravolt: %s; its game controller mappings are not used\n", error.c_str());
    return;
  }
  for (const std::string& line : lines)
    if (SDL_GameControllerAddMapping(line.c_str()) < 0)
      fprintf(stderr, "ravolt: %s: a mapping SDL refuses (%s): %.40s...\n", mappingsFile.c_str(), SDL_GetError(),
              line.c_str());
}

}  // namespace

bool readPadMappings(const std::string& path, std::vector<std::string>* lines, std::string* error) {
  lines->clear();
  error->clear();
  auto fail = [&](const std::string& what) {
    *error = path + ": " + what;
    return false;
  };
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;  // none is the usual case
    return fail(strerror(errno));
  }
  // Looked at before it is opened: a FIFO or a device is never waited on.
  if (S_ISDIR(st.st_mode)) return fail("is a directory");
  if (S_ISFIFO(st.st_mode)) return fail("is a FIFO (named pipe)");
  if (!S_ISREG(st.st_mode)) return fail("is not a regular file");
  if (st.st_size > (off_t)kMaxMappingBytes)
    return fail(std::to_string((long long)st.st_size) + " bytes, more than the " +
                std::to_string(kMaxMappingBytes) + " a mapping file may hold");
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(strerror(errno));
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return fail("is not a regular file");
  }
  std::string text;
  char block[65536];
  for (;;) {
    ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      close(fd);
      return fail(std::string("read error: ") + strerror(e));
    }
    if (n == 0) break;
    text.append(block, (size_t)n);
    if (text.size() > kMaxMappingBytes) {
      close(fd);
      return fail("grew past the " + std::to_string(kMaxMappingBytes) + " bytes a mapping file may hold");
    }
  }
  close(fd);
  // One line per pad (its GUID, the first field): a later line for a pad
  // replaces an earlier one, as SDL itself would; lines for another
  // platform are left out, as SDL's own file reader leaves them.
  const std::string mine = std::string("platform:") + SDL_GetPlatform() + ",";
  std::unordered_map<std::string, size_t> seen;  // GUID: its line
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t comma = line.find(',');
    if (comma == std::string::npos || comma == 0 || line.size() > kMaxMappingLine) continue;
    size_t platform = line.find("platform:");
    if (platform != std::string::npos && (line + ",").compare(platform, mine.size(), mine) != 0) continue;
    std::string guid = line.substr(0, comma);
    auto known = seen.find(guid);
    if (known != seen.end()) {
      (*lines)[known->second] = line;
      continue;
    }
    if (lines->size() == kMaxMappingPads) {
      lines->clear();
      return fail("more than the " + std::to_string(kMaxMappingPads) + " pads a mapping file may give");
    }
    seen.emplace(guid, lines->size());
    lines->push_back(line);
  }
  return true;
}

void openPads() {
  if (padsOpen.load()) return;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;  // the game runs without pads
  padsOpen.store(true);
  loadMappings();
}

bool isPadEvent(Uint32 type) {
  switch (type) {
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      return true;
    default:
      return false;
  }
}

void padEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
      if (!c) break;
      SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
      Pad* p = padFor(id, true);
      if (!p || p->controller) {
        if (!p) SDL_GameControllerClose(c);
        break;
      }
      p->controller = c;
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
      if (Pad* p = padFor(e.cdevice.which, false)) {
        if (p->controller) SDL_GameControllerClose(p->controller);
        *p = Pad();
      }
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (e.cbutton.button >= SDL_CONTROLLER_BUTTON_MAX) return;
      if (Pad* p = padFor(e.cbutton.which, true)) p->button[e.cbutton.button] = e.type == SDL_CONTROLLERBUTTONDOWN;
      break;
    case SDL_CONTROLLERAXISMOTION:
      if (e.caxis.axis >= SDL_CONTROLLER_AXIS_MAX) return;
      if (Pad* p = padFor(e.caxis.which, true)) p->axis[e.caxis.axis] = e.caxis.value;
      break;
  }
  bool used = false;
  for (const Pad& p : pads) used |= p.used;
  anyPad.store(used);
  update();
}

void padTick() {
  Uint64 now = SDL_GetTicks64();
  if (clickDown && now - clickSince >= kClickMs) sendClick(false);
  Uint64 since = now - lastTick;
  lastTick = now;
  if (since > 100) since = 100;  // after a stall the pointer does not jump
  float dx = 0, dy = 0;
  for (const Pad& p : pads) {
    if (!p.used) continue;
    for (int stick = 0; stick < 2; stick++) {
      int x = p.axis[stick ? SDL_CONTROLLER_AXIS_RIGHTX : SDL_CONTROLLER_AXIS_LEFTX];
      int y = p.axis[stick ? SDL_CONTROLLER_AXIS_RIGHTY : SDL_CONTROLLER_AXIS_LEFTY];
      if (std::abs(x) > kStickDead) dx += (float)x / 32767.0f;
      if (std::abs(y) > kStickDead) dy += (float)y / 32767.0f;
    }
  }
  if (dx == 0 && dy == 0) return;
  float scale = kPointerSpeed * (float)since / 1000.0f;
  BDirectWindow* list[kMaxWindows];
  int n = copyWindows(list, kMaxWindows);
  int32 buttons = clickDown ? B_PRIMARY_MOUSE_BUTTON : 0;
  for (int i = 0; i < n; i++)
    if (windowId(list[i]) != 0) padMouse(list[i], B_MOUSE_MOVED, dx * scale, dy * scale, buttons);
}

void padKeyStates(uint8 states[16]) {
  uint32 c = held.load() | tapped.exchange(0);
  for (int control = 0; control < PAD_BOUND_CONTROLS; control++) {
    const uint8* b = binding[control].load();
    if (b && (c & (1u << control)) && b[0] < 16) states[b[0]] |= b[1];
  }
  if (c & HELD_BACK) states[0] |= 0x80 >> 1;  // Escape, key code 1
  if (c & HELD_START) states[2] |= 0x80;      // Pause, key code 16
}

bool padConnected() { return anyPad.load(); }

void padReleaseAll() {
  for (Pad& p : pads) {
    if (p.used && p.controller && padsOpen.load()) SDL_GameControllerClose(p.controller);
    p = Pad();
  }
  anyPad.store(false);
  held.store(0);
  tapped.store(0);
  clickDown = false;
}

}  // namespace platform

void bind_pad_control(pad_control control, const uint8* b) {
  if (control >= 0 && control < PAD_BOUND_CONTROLS) platform::binding[control].store(b);
}

void add_pad_mappings(const char* path) {
  platform::mappingsFile = path ? path : "";
  platform::loadMappings();
}
