// placeholder: replaced by the key bindings and settings file
#include "screens/keys.h"
const int32 Q0 = 0, Q1 = 1, Q2 = 2, Q3 = 3, D0 = 4, D1 = 5, D2 = 6, D3 = 7, RATE = 8, SKY = 9, FULLSCREEN = 10, BLF = 11, BITMAP = 12,
    LEFT = 13, ACCEL = 14, RIGHT = 15, BRAKE = 16, INTERLACE = 17, AUTOBRAKE = 18, EFFECTS = 19, MUSIC = 20;
uint8 keys[42];
const uint8 defaultKeys[42] = {};
const char keydefs[21][23] = {};
const char keyNames[128][10] = {};
const char* const actionNames[21] = {};
const char* keystate2char(int32, int32) { return "Unknown"; }
bool actionDown(const uint8* s, int32 a) { return (s[keys[2 * a] & 15] & keys[2 * a + 1]) != 0; }
std::string settingsPath() { return ""; }
bool readSettings(const std::string&) { return false; }
bool writeSettings(const std::string&) { return false; }
