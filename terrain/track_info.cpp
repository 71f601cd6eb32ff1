// The start-up check's view of a track's gates.
#include "terrain/track_info.h"

namespace {

// Builds the value from single bytes, low byte first, so neither the array's alignment nor the
// host's byte order matters. It checks no bounds: callers must first know that the entry lies
// inside the array.
int32 entryAt(const uint8_t* info, int32 index) {
  const uint8_t* b = info + 4 * index;
  return (int32)((uint32)b[0] | (uint32)b[1] << 8 | (uint32)b[2] << 16 | (uint32)b[3] << 24);
}

// One axis of a box: cells strictly between low and high, all on the map.
std::string axisFault(const char* axis, int32 low, int32 high) {
  std::string range = std::string(axis) + " " + std::to_string(low) + ".." + std::to_string(high);
  // Both limits are exclusive: 4..6 holds cell 5, while 4..5 gives 5 > 4 and holds none. Widening
  // to 64 bits keeps extreme limits from overflowing.
  if ((int64_t)low + 1 > (int64_t)high - 1) return range + " holds no cell";
  if (low < -1 || high > MAP_SIZE) return range + " reaches outside the map";
  return "";
}

}  // namespace

std::string sectionName(uint32 id) {
  std::string s;
  for (int b = 0; b < 4; b++) {
    char c = (char)(id >> (8 * b));
    s += c >= 0x20 && c < 0x7f ? c : '?';
  }
  return s;
}

// Walks the sections, each an id, a count and that many entries, and returns the first fault, or
// "" when there is none. An array without the tag has no sections and passes; bytes beyond the
// last whole entry are ignored.
std::string checkExtensions(const uint8_t* info, int32 bytes) {
  int32 total = bytes / 4;
  if (total <= INFO_EXTENSION_TAG || (uint32)entryAt(info, INFO_EXTENSION_TAG) != INFO_TAG) return "";
  bool seenGates = false, seenMedals = false, seenName = false;
  for (int32 i = INFO_FIRST_SECTION; i < total;) {
    uint32 id = (uint32)entryAt(info, i);
    std::string where = "section " + sectionName(id);
    if (i + 1 >= total) return where + ": no count (the array ends at its id)";
    int32 n = entryAt(info, i + 1);
    // With 20 entries and a section at 12, 6 remain after its id and count. Holding n within this
    // keeps later reads inside the array and makes i advance by at least 2 each round, so the walk
    // ends.
    int32 left = total - i - 2;
    if (n < 0 || n > left)
      return where + ": " + std::to_string(n) + (n == 1 ? " entry, " : " entries, ") + std::to_string(left) +
             " left in the array";
    const int32 first = i + 2;
    // An unknown id gets a null pointer: it may repeat, and its entries are skipped by count.
    bool* seen = id == SECTION_GATE ? &seenGates : id == SECTION_MEDALS ? &seenMedals : id == SECTION_NAME ? &seenName
                                                                                                          : nullptr;
    if (seen && *seen) return where + ": given twice";
    if (seen) *seen = true;
    if (id == SECTION_GATE) {
      // The count is read only if the section has an entry. Its range is checked before it is
      // multiplied below.
      int32 gates = n > 0 ? entryAt(info, first) : -1;
      if (gates < 0 || gates > MAX_GATES)
        return n > 0 ? where + ": gate count " + std::to_string(gates) + ", expected 0 to " + std::to_string(MAX_GATES)
                     : where + ": no gate count";
      // Two gates need exactly 9 entries, which keeps the box reads below inside this section.
      if (n != 1 + 4 * gates)
        return where + ": " + std::to_string(gates) + (gates == 1 ? " gate needs " : " gates need ") +
               std::to_string(1 + 4 * gates) + " entries, " + std::to_string(n) + " given";
      for (int32 g = 0; g < gates; g++) {
        int32 box = first + 1 + 4 * g;
        // A box is stored as x high, x low, y low, y high, so x is swapped for axisFault.
        int32 xHigh = entryAt(info, box), xLow = entryAt(info, box + 1);
        int32 yLow = entryAt(info, box + 2), yHigh = entryAt(info, box + 3);
        std::string fault = axisFault("x", xLow, xHigh);
        if (fault.empty()) fault = axisFault("y", yLow, yHigh);
        if (!fault.empty()) return "gate " + std::to_string(g + 1) + ": " + fault;
      }
    } else if (id == SECTION_MEDALS && n != 3) {
      return where + ": " + std::to_string(n) + " entries, expected 3 (gold, silver, bronze)";
    } else if (id == SECTION_NAME && n * 4 > MAX_NAME_BYTES) {
      return where + ": " + std::to_string(n * 4) + " bytes, at most " + std::to_string(MAX_NAME_BYTES);
    }
    i = first + n;
  }
  return "";
}

// Stops at a zero byte, the section's end or capacity - 1 characters. Without a name section, out
// becomes an empty string.
void TrackInfo::name(char* out, int32 capacity) const {
  int32 n = 0, k = 0;
  const int32* s = section(SECTION_NAME, &n);
  for (int32 i = 0; s && i < n * 4 && k + 1 < capacity; i++) {
    char c = (char)((uint32)s[i / 4] >> (8 * (i % 4)));
    if (!c) break;
    out[k++] = c;
  }
  if (capacity > 0) out[k] = 0;
}

void addInfoSection(std::vector<int32>* info, uint32 id, const std::vector<int32>& entries) {
  if (info->size() <= (size_t)INFO_EXTENSION_TAG) {
    info->resize(INFO_BASE_ENTRIES);
    info->push_back((int32)INFO_TAG);
  }
  info->push_back((int32)id);
  info->push_back((int32)entries.size());
  info->insert(info->end(), entries.begin(), entries.end());
}

std::vector<int32> nameEntries(const std::string& text) {
  // Rounds up to whole entries: 5 characters take 2, and the 3 spare zero bytes end the text for
  // name().
  std::vector<int32> e((text.size() + 3) / 4, 0);
  for (size_t i = 0; i < text.size(); i++) e[i / 4] = (int32)((uint32)e[i / 4] | (uint32)(uint8_t)text[i] << (8 * (i % 4)));
  return e;
}

void TrackInfo::medalTimes(uint32 out[3]) const {
  uint32 bronze = qualifyingTenths();
  uint32 m[3];
  if (medals(m) && m[0] > 0 && m[0] <= m[1] && m[1] <= bronze) {
    out[0] = m[0];
    out[1] = m[1];
  } else {
    // The product needs 64 bits for large times. A bronze of 605 gives gold 556 and silver 580,
    // rounded down.
    out[0] = (uint32)((uint64_t)bronze * 92 / 100);
    out[1] = (uint32)((uint64_t)bronze * 96 / 100);
  }
  out[2] = bronze;
}

// Needs times in ascending order, as medalTimes gives them; equalling a time earns its medal. With
// 556, 580, 605, a run of 580 returns 2.
int32 medalFor(uint32 tenths, const uint32 medals[3]) {
  for (int32 k = 0; k < 3; k++)
    if (tenths <= medals[k]) return 3 - k;
  return 0;
}

const char* medalName(int32 medal) {
  switch (medal) {
    case 3: return "Gold";
    case 2: return "Silver";
    case 1: return "Bronze";
    default: return "";
  }
}
