// Helpers shared by the fuzz targets and the corpus writer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A private scratch folder for this process (in /dev/shm when there is one).
// Also points XDG_CONFIG_HOME into it, so the game never touches the user's
// settings file.
const std::string& fuzzScratch();

// Writes bytes to a file; false when it cannot.
bool writeWholeFile(const std::string& path, const uint8_t* data, size_t size);

// The resource file the game fuzzer plays: two tracks over a landscape with
// slopes, walls and every surface code, start position just before a lap
// box, qualifying times any lap beats.
std::vector<uint8_t> gameFixtureBytes();

// One record of the game fuzzer's input, eight bytes:
//   0  frames to hold this input: 1 + (byte % 32)
//   1  keys held: bit 0 accelerate, 1 left, 2 right, 3 brake, 4 L Shift
//      (mouse look), 5 Escape, 6 both arrows, 7 the key of byte 2
//   2  any key code (low 7 bits)
//   3  mouse: bits 0-1 none / moved / down / up, bits 2-4 buttons,
//      bit 5 coordinates beyond the window, bit 6-7 focus: follow / off / on / on
//   4  mouse x, 5 mouse y (scaled to 640 x 480, or raw * 4 - 256 when bit 5)
//   6-7 frame rate: 1 + (little-endian word % 400)
struct GameRecord {
  uint8_t hold, keys, code, mouse, x, y, rateLo, rateHi;
};
static_assert(sizeof(GameRecord) == 8, "records are eight bytes");

enum GameKeyBits : uint8_t {
  G_ACCEL = 1, G_LEFT = 2, G_RIGHT = 4, G_BRAKE = 8, G_LOOK = 16, G_ESCAPE = 32, G_BOTH = 64, G_CODE = 128
};
enum GameMouse : uint8_t { M_NONE = 0, M_MOVED = 1, M_DOWN = 2, M_UP = 3 };
