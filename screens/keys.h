// Actions, their key bindings and the 42-byte settings file.
#pragma once
#include <string>
#include "shell/platform/be_types.h"

extern const int32 Q0, Q1, Q2, Q3, D0, D1, D2, D3, RATE, SKY, FULLSCREEN, BLF, BITMAP,
    LEFT, ACCEL, RIGHT, BRAKE, INTERLACE, AUTOBRAKE, EFFECTS, MUSIC;
const int32 ACTION_COUNT = 21;

extern uint8 keys[42];                // action a: key_states byte index keys[2a], mask keys[2a + 1]
extern const uint8 defaultKeys[42];   // the built-in bindings
extern const char keydefs[21][23];    // labels shown on the keyboard set-up screen
extern const char keyNames[128][10];  // key names by key code
extern const char* const actionNames[21];  // "Q0" ... "MUSIC", for scripts and tools

const char* keystate2char(int32 index, int32 mask);
// True when action a's key is down in the given 16 key_states bytes.
bool actionDown(const uint8* keyStates, int32 action);
// True when some action is bound to the key with this code (index * 8 +
// bit from the top): the fixed keys (P, Pause, G, Page Up/Down) then leave it
// to the action.
bool keyBoundToAction(int32 code);

// $XDG_CONFIG_HOME/ravolt/ravolt.conf, or ~/.config/ravolt/ravolt.conf,
// always absolute (a relative HOME counts from the working folder); once
// pinned, the pinned path.
std::string settingsPath();
// Fixes settingsPath() to what it names now; start-up calls it before it
// changes folder. unpinSettingsPath lets it follow the environment again.
std::string pinSettingsPath();
void unpinSettingsPath();
// What makes 42 bytes of bindings unusable, "" when nothing does: a byte
// index beyond the 16 of the key state, a mask of no key (an action unbound,
// the driving ones included), or a key code no key gives.
std::string bindingProblem(const uint8 bindings[42]);
// Reads the 42 bytes into keys. A file of another size or with a binding
// bindingProblem refuses is named on stderr, set aside as PATH.bad and the
// defaults used. False when the file was not used; a missing file is
// silent, anything else that is not a regular file (a FIFO, a folder, a
// device) is named on stderr and never waited on.
bool readSettings(const std::string& path);
// Writes the 42 bytes of keys, creating the folder, with writeFileAtomically
// (a symlinked file is written through, a planted temporary never followed);
// false (with one warning on stderr for the session) when it cannot be written.
// Once the file writer runs it writes them, and this is true.
bool writeSettings(const std::string& path);
