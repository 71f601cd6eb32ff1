// The start-up check's view of a track's gates.
#include "terrain/track_info.h"

namespace {

// Builds the entry byte by byte, so the array needs no alignment; the caller must already know
// that it reaches past this index.
int32 entryAt(const uint8_t* info, int32 index) {
  const uint8_t* b = info + 4 * index;
  return (int32)((uint32)b[0] | (uint32)b[1] << 8 | (uint32)b[2] << 16 | (uint32)b[3] << 24);
}

// One axis of a box: cells strictly between low and high, all on the map.
std::string axisFault(const char* axis, int32 low, int32 high) {
  std::string range = std::string(axis) + " " + std::to_string(low) + ".." + std::to_string(high);
  // Both bounds are exclusive: 480..481 holds nothing (481 > 480), 480..482 holds cell 481. The
  // 64-bit sums keep extreme file values from overflowing.
  if ((int64_t)low + 1 > (int64_t)high - 1) return range + " holds no cell";
  // Being exclusive, -1 and MAP_SIZE are still allowed: they admit cells 0 to 1999.
  if (low < -1 || high > MAP_SIZE) return range + " reaches outside the map";
  return "";
}

}  // namespace

std::string checkGates(const uint8_t* info, int32 bytes) {
  if (bytes < gateInfoBytes(0)) return "";
  int32 gates = entryAt(info, INFO_GATE_COUNT);
  // Must precede the size check, whose multiplication could overflow on an unbounded count.
  if (gates < 0 || gates > MAX_GATES)
    return "gate count " + std::to_string(gates) + ", expected 0 to " + std::to_string(MAX_GATES);
  if (bytes < gateInfoBytes(gates))
    return std::to_string(gates) + " gates need " + std::to_string(gateInfoBytes(gates)) + " bytes, " +
           std::to_string(bytes) + " given";
  for (int32 g = 0; g < gates; g++) {
    int32 first = INFO_FIRST_GATE + 4 * g;
    // The x pair is stored high first, the y pair low first.
    int32 xHigh = entryAt(info, first), xLow = entryAt(info, first + 1);
    int32 yLow = entryAt(info, first + 2), yHigh = entryAt(info, first + 3);
    std::string fault = axisFault("x", xLow, xHigh);
    if (fault.empty()) fault = axisFault("y", yLow, yHigh);
    if (!fault.empty()) return "gate " + std::to_string(g + 1) + ": " + fault;
  }
  return "";
}
