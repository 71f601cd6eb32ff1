// Actions, their key bindings, the key names and the 42-byte settings file.
#include "screens/keys.h"

#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/file_writer.h"
#include "base/safe_file.h"

const int32 Q0 = 0, Q1 = 1, Q2 = 2, Q3 = 3, D0 = 4, D1 = 5, D2 = 6, D3 = 7, RATE = 8, SKY = 9,
            FULLSCREEN = 10, BLF = 11, BITMAP = 12, LEFT = 13, ACCEL = 14, RIGHT = 15, BRAKE = 16,
            INTERLACE = 17, AUTOBRAKE = 18, EFFECTS = 19, MUSIC = 20;

// The built-in bindings, written once: both arrays below start from them
// (a list, so that keys is filled before any other file's start-up code runs).
#define DEFAULT_BINDINGS                                                                   \
  0x02, 0x20, 0x02, 0x10, 0x02, 0x08, 0x02, 0x04, 0x02, 0x02, 0x02, 0x01, 0x03, 0x80, 0x03, \
      0x40, 0x05, 0x20, 0x07, 0x04, 0x07, 0x01, 0x08, 0x08, 0x0A, 0x80, 0x0C, 0x40, 0x0A,   \
      0x01, 0x0C, 0x10, 0x0C, 0x20, 0x05, 0x02, 0x07, 0x08, 0x05, 0x40, 0x0A, 0x20

const uint8 defaultKeys[42] = {DEFAULT_BINDINGS};
// Bindings in effect: the defaults until the settings file replaces them.
uint8 keys[42] = {DEFAULT_BINDINGS};
#undef DEFAULT_BINDINGS

const char keydefs[21][23] = {
    " Quality 1  :         ", " Quality 2  :         ", " Quality 3  :         ",
    " Quality 4  :         ", " Distance 1 :         ", " Distance 2 :         ",
    " Distance 3 :         ", " Distance 4 :         ", " Frame Rate :         ",
    " View Sky   :         ", " FullScreen :         ", " Filtering  :         ",
    " View Style :         ", " Left       :         ", " Accelerate :         ",
    " Right      :         ", " Brake      :         ", " Interlace  :         ",
    " Autobrake  :         ", " Effects    :         ", " Music      :         ",
};

const char keyNames[128][10] = {
    "nul",     "Escape",  "F1",       "F2",       "F3",        "F4",       "F5",    "F6",
    "F7",      "F8",      "F9",       "F10",      "F11",       "F12",      "PrtScr", "SysRq",
    "Pause",   "`",       "1",        "2",        "3",         "4",        "5",     "6",
    "7",       "8",       "9",        "0",        "-",         "=",        "Bksp",  "Insert",
    "Home",    "PageUp",  "NumLock",  "KP /",     "KP *",      "KP -",     "Tab",   "q",
    "w",       "e",       "r",        "t",        "y",         "u",        "i",     "o",
    "p",       "[",       "]",        "\\",       "Del",       "End",      "PageDown", "KP 7",
    "KP 8",    "KP 9",    "KP +",     "Caps",     "a",         "s",        "d",     "f",
    "g",       "h",       "j",        "k",        "l",         ";",        "'",     "Enter",
    "KP 4",    "KP 5",    "KP 6",     "L Shift",  "z",         "x",        "c",     "v",
    "b",       "n",       "m",        ",",        ".",         "/",        "R Shift", "U Arrow",
    "KP 1",    "KP 2",    "KP 3",     "KP Enter", "L Control", "L Cmd",    "Space", "R Cmd",
    "R Control", "L Arrow", "D Arrow", "R Arrow", "KP 0",      "KP .",     "L Option", "R Option",
    "Menu",    "KP =",    "Power",
};

const char* const actionNames[21] = {
    "Q0",  "Q1",         "Q2",  "Q3",   "D0",     "D1",   "D2",    "D3",
    "RATE", "SKY",       "FULLSCREEN", "BLF", "BITMAP", "LEFT", "ACCEL", "RIGHT",
    "BRAKE", "INTERLACE", "AUTOBRAKE", "EFFECTS", "MUSIC",
};

const char* keystate2char(int32 index, int32 mask) {
  int32 code = 8 * index;
  for (int32 b = 0; b < 8; b++)
    if (mask & (1 << b)) {
      code = 8 * index + 7 - b;
      break;
    }
  // A negative index would name a key before the table.
  if (code > 107 || code < 0) return "Unknown";
  return keyNames[code];
}

bool actionDown(const uint8* keyStates, int32 action) {
  if (action < 0 || action >= ACTION_COUNT) return false;
  uint8 index = keys[2 * action];
  // The key state has 16 bytes; a binding beyond them is never down.
  if (index > 15) return false;
  return (keyStates[index] & keys[2 * action + 1]) != 0;
}

bool keyBoundToAction(int32 code) {
  if (code < 0 || code >= 128) return false;
  for (int32 a = 0; a < ACTION_COUNT; a++)
    if (keys[2 * a] == code / 8 && (keys[2 * a + 1] & (0x80 >> (code % 8)))) return true;
  return false;
}

// Set once at start-up, so that the file read and the file written are the
// same whatever folder the game is in by then.
static std::string pinnedSettingsPath;

std::string settingsPath() {
  if (!pinnedSettingsPath.empty()) return pinnedSettingsPath;
  return xdgBaseFolder("XDG_CONFIG_HOME", ".config") + "/ravolt/ravolt.conf";
}

std::string pinSettingsPath() {
  pinnedSettingsPath.clear();
  pinnedSettingsPath = settingsPath();
  return pinnedSettingsPath;
}

void unpinSettingsPath() { pinnedSettingsPath.clear(); }

std::string bindingProblem(const uint8 bindings[42]) {
  static const char* const names[ACTION_COUNT] = {
      "Quality 1", "Quality 2",  "Quality 3",  "Quality 4", "Distance 1", "Distance 2", "Distance 3",
      "Distance 4", "Frame Rate", "View Sky",   "FullScreen", "Filtering", "View Style", "Left",
      "Accelerate", "Right",      "Brake",      "Interlace", "Autobrake", "Effects",    "Music"};
  for (int32 a = 0; a < ACTION_COUNT; a++) {
    uint8 index = bindings[2 * a], mask = bindings[2 * a + 1];
    std::string action = std::string("action ") + names[a];
    bool drives = a == LEFT || a == ACCEL || a == RIGHT || a == BRAKE;
    if (index > 15)
      return action + " has byte index " + std::to_string(index) + ", beyond the 16 bytes of the key state";
    if (mask == 0)
      return action + " is bound to no key" + (drives ? std::string(", and the car needs it") : std::string());
    int32 lowest = 0;
    while (!(mask & (1 << lowest))) lowest++;
    int32 code = 8 * index + 7 - lowest;
    // Codes 1 to 106 are the keys the platform reports (0 and 107 up never go down).
    if (code < 1 || code > 106)
      return action + " is bound to key code " + std::to_string(code) + ", which no key gives";
  }
  return "";
}

bool readSettings(const std::string& path) {
  // A missing file is the usual case, and silent.
  if (access(path.c_str(), F_OK) != 0 && (errno == ENOENT || errno == ENOTDIR)) return false;
  std::vector<uint8_t> bytes;
  std::string error;
  int64_t size = 0;
  // A FIFO or a device there is refused at once rather than waited on; of a
  // huge file only the first bytes are read.
  int fd = openRegularFile(path, &size, &error);
  if (fd < 0) {
    fprintf(stderr, "ravolt: settings %s; the default key bindings are used\n", error.c_str());
    return false;
  }
  close(fd);
  std::string problem;
  if (size != (int64_t)sizeof keys) {
    problem = std::to_string(size) + " bytes, where the key bindings are exactly " + std::to_string(sizeof keys);
  } else if (!readRegularFile(path, sizeof keys, &bytes, &error) || bytes.size() != sizeof keys) {
    fprintf(stderr, "ravolt: settings %s; the default key bindings are used\n",
            error.empty() ? (path + ": cut short while read").c_str() : error.c_str());
    return false;
  } else {
    problem = bindingProblem(bytes.data());
  }
  if (problem.empty()) {
    memcpy(keys, bytes.data(), sizeof keys);
    return true;
  }
  // Damaged: the player's file is kept aside, never used half.
  memcpy(keys, defaultKeys, sizeof keys);
  std::string bad = setAside(path);
  fprintf(stderr, "ravolt: %s: %s; %s, and the default key bindings are used\n", path.c_str(), problem.c_str(),
          bad.empty() ? ("it could not be set aside (" + std::string(strerror(errno)) + ")").c_str()
                      : ("set aside as " + bad).c_str());
  return false;
}

// One warning per session is enough: the bindings stay in effect anyway. Set
// on the writing thread.
static std::atomic<bool> warnedAboutSettings{false};

static void settingsNotSaved(const std::string& error) {
  if (!warnedAboutSettings.exchange(true))
    fprintf(stderr, "ravolt: cannot save the key bindings: %s (they stay in effect until the game ends)\n",
            error.c_str());
}

bool writeSettings(const std::string& path) {
  // All or nothing, through a user's symlink, never through a planted one;
  // on the file writer's thread once the game runs.
  auto content = std::make_shared<FileContent>();
  content->bytes.assign(keys, keys + sizeof keys);
  return postFile({path, std::move(content), makeFoldersAbove, settingsNotSaved});
}
