// The medal times a built track carries in its MEDL section.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

// Gold is the autopilot's best lap, bronze the qualifying time and silver
// midway (tenths, truncated). An autopilot slower than the pass mark
// cannot set a gold above it: gold and silver are then the qualifying time.
inline std::vector<int32_t> medalEntries(int32_t autopilotBest, int32_t qualifying) {
  int32_t gold = std::min(autopilotBest, qualifying);
  if (gold < 1) gold = 1;
  if (qualifying < gold) qualifying = gold;
  int32_t silver = (int32_t)(((int64_t)gold + qualifying) / 2);
  return {gold, silver, qualifying};
}
