// The options file: parsing, rewriting with the player's comments kept,
// and where it lives.
#include "shell/options.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/safe_file.h"
#include "screens/keys.h"

// Turns the text of an options file into an Options and back, driven by one table of keys. Reading
// splits the text into lines, finds each line's key index and value text, and lets the key's kind
// choose the parser that stores the result through the field accessors. Writing reads the file's
// current text again, rewrites or appends the known keys and keeps the other lines. Both
// directions find keys with lineKey, so they agree on which lines hold one.
Options options;
bool keepSettings = true;

namespace {

// Larger than any options file a person writes; a bigger one is not ours.
const size_t kMaxOptionsBytes = 64 * 1024;

// The kind decides both what parseOptions accepts and how valueText writes it back. Volume and
// Level are both whole numbers and differ only in range, 0 to 100 against 1 to 4.
enum class Kind { Volume, Scale, Flag, Hud, Gear, Wing, Level };
struct Key {
  const char* name;
  Kind kind;
  const char* comment;  // written above the key in a new file
};
// A key's position is its identity: intField, flagField and floatField go by these indexes, so a
// key inserted in the middle shifts the numbers they must use. A comment that runs over two lines
// carries its own "# " after the break, because formatOptions adds just the first.
const Key kKeys[] = {
    {"music_volume", Kind::Volume, "Volumes from 0 (silent) to 100."},
    {"effects_volume", Kind::Volume, nullptr},
    {"engine_volume", Kind::Volume, nullptr},
    {"window_scale", Kind::Scale,
     "The window is this many times 640 x 480 (1 to 8), or auto: the largest\n"
     "# that covers at most half the desktop; --scale wins."},
    {"full_screen", Kind::Flag, "yes or no."},
    {"pause_on_focus_loss", Kind::Flag, nullptr},
    {"hud", Kind::Hud, "full: the race clock, lap count and splits; classic: the race view without them."},
    {"gear", Kind::Gear, "The car set-up and the view as last left in the game (kept on leaving it)."},
    {"wing", Kind::Wing, nullptr},
    {"quality", Kind::Level, nullptr},
    {"view_distance", Kind::Level, nullptr},
    {"sky", Kind::Flag, nullptr},
    {"filtering", Kind::Flag, nullptr},
    {"car_view", Kind::Flag, nullptr},
    {"sound_effects", Kind::Flag, nullptr},
    {"music", Kind::Flag, nullptr},
    {"wide", Kind::Flag, "Full screen on a wide screen: yes sees wider across it, no keeps 4:3 with bars."},
};
const int kKeyCount = sizeof kKeys / sizeof kKeys[0];

// Null means the key has no int32 field. Callers count on a real pointer, so a key of kind Volume,
// Scale or Level needs a case here.
int32* intField(Options* o, int key) {
  switch (key) {
    case 0: return &o->musicVolume;
    case 1: return &o->effectsVolume;
    case 2: return &o->engineVolume;
    case 3: return &o->windowScale;
    case 9: return &o->quality;
    case 10: return &o->distance;
    default: return nullptr;
  }
}
bool* flagField(Options* o, int key) {
  switch (key) {
    case 4: return &o->fullScreen;
    case 5: return &o->pauseOnFocusLoss;
    case 6: return &o->hudFull;
    case 11: return &o->sky;
    case 12: return &o->filtering;
    case 13: return &o->carView;
    case 14: return &o->effects;
    case 15: return &o->music;
    case 16: return &o->wide;
    default: return nullptr;
  }
}
float* floatField(Options* o, int key) { return key == 7 ? &o->gear : key == 8 ? &o->wing : nullptr; }

// Two decimals when they give the same float back, else all its digits:
// a set-up stepped many times comes back exactly as it was.
std::string floatText(float v) {
  char text[32];
  snprintf(text, sizeof text, "%.2f", (double)v);
  // Nine significant digits are enough to tell any two floats apart. 1.0f stays "1.00", but a
  // third does not survive as "0.33" and becomes "0.333333343".
  if (strtof(text, nullptr) != v) snprintf(text, sizeof text, "%.9g", (double)v);
  return text;
}

std::string valueText(const Options& values, int key) {
  // The field accessors hand out writable pointers, so they get a copy instead of the const
  // original.
  Options copy = values;
  switch (kKeys[key].kind) {
    case Kind::Flag: return *flagField(&copy, key) ? "yes" : "no";
    case Kind::Hud: return copy.hudFull ? "full" : "classic";
    case Kind::Gear:
    case Kind::Wing: return floatText(*floatField(&copy, key));
    case Kind::Scale:
      if (*intField(&copy, key) == kAutoWindowScale) return "auto";
      return std::to_string(*intField(&copy, key));
    default: return std::to_string(*intField(&copy, key));
  }
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

int findKey(const std::string& name) {
  for (int k = 0; k < kKeyCount; k++)
    if (name == kKeys[k].name) return k;
  return -1;
}

// A comment line, a blank one, or one naming a key: the key's index, -1
// when the line is not a known "key = value", -2 for a comment or blank.
int lineKey(const std::string& line, std::string* value) {
  std::string text = trim(line);
  if (text.empty() || text[0] == '#') return -2;
  size_t eq = text.find('=');
  if (eq == std::string::npos) return -1;
  if (value) {
    *value = text.substr(eq + 1);
    // Only a # after a blank or tab starts a remark: "yes # note" gives "yes", while "yes#note"
    // stays whole and is refused later. Trimming comes last, to drop blanks left before the
    // remark.
    size_t hash = value->find(" #");
    if (hash != std::string::npos) value->erase(hash);
    size_t tabHash = value->find("\t#");
    if (tabHash != std::string::npos) value->erase(tabHash);
    *value = trim(*value);
  }
  // An unknown name also gives -1, like a line without "="; parseOptions looks for the "=" again
  // to word the two problems differently.
  return findKey(trim(text.substr(0, eq)));
}

bool readWhole(const std::string& value, long low, long high, int32* out) {
  // Nine digits at most keep the number within int32, since 999999999 still fits, so strtol cannot
  // overflow. With the digit check below, signs and inner blanks are refused too.
  if (value.empty() || value.size() > 9) return false;
  for (char c : value)
    if (c < '0' || c > '9') return false;
  long n = strtol(value.c_str(), nullptr, 10);
  if (n < low || n > high) return false;
  *out = (int32)n;
  return true;
}

// A decimal number in [low, high]; nothing else (no exponent, no "nan").
bool readDecimal(const std::string& value, float low, float high, float* out) {
  if (value.empty() || value.size() > 16 || value.find_first_not_of("0123456789.") != std::string::npos ||
      value.find('.') != value.rfind('.') || value == ".")
    return false;
  // Parsed as a float, "0.78" gives the same value as the limit 0.78f, so the top of wing's range
  // is accepted.
  float v = strtof(value.c_str(), nullptr);
  if (!(v >= low && v <= high)) return false;
  *out = v;
  return true;
}

bool readFlag(const std::string& value, bool* out) {
  const char* yes[] = {"yes", "true", "on", "1"};
  const char* no[] = {"no", "false", "off", "0"};
  for (const char* y : yes)
    if (!strcasecmp(value.c_str(), y)) return *out = true, true;
  // The comma stores the flag first and then returns true, which means the word was understood,
  // not that the flag is on.
  for (const char* n : no)
    if (!strcasecmp(value.c_str(), n)) return *out = false, true;
  return false;
}

// Shown in a problem: the value as written, cut short and without control bytes.
std::string shown(const std::string& s) { return printable(s, 40); }

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without a newline still counts, and a final newline adds no empty line: "a\n"
    // and "a" both give one line.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

}  // namespace

// Values are stored as lines are read, so the last valid line for a key wins and a bad one leaves
// the earlier value standing.
void parseOptions(const std::string& text, Options* out, std::vector<std::string>* problems) {
  std::vector<std::string> lines = splitLines(text);
  for (size_t n = 0; n < lines.size(); n++) {
    std::string value;
    int key = lineKey(lines[n], &value);
    if (key == -2) continue;
    // Blank and comment lines are counted too, so the number matches what an editor shows.
    std::string where = "line " + std::to_string(n + 1) + ": ";
    if (key == -1) {
      std::string text = trim(lines[n]);
      size_t eq = text.find('=');
      if (eq == std::string::npos)
        problems->push_back(where + "'" + shown(text) + "' is not \"key = value\"; ignored");
      else
        problems->push_back(where + "unknown key '" + shown(trim(text.substr(0, eq))) + "'; ignored");
      continue;
    }
    bool ok;
    const char* wanted;
    switch (kKeys[key].kind) {
      case Kind::Volume:
        ok = readWhole(value, 0, 100, intField(out, key));
        wanted = "a whole number from 0 to 100";
        break;
      case Kind::Scale:
        // "auto" is stored as 0, which lies outside 1 to 8, so a written "0" is refused and cannot
        // stand for auto.
        ok = !strcasecmp(value.c_str(), "auto") ? (*intField(out, key) = kAutoWindowScale, true)
                                                 : readWhole(value, 1, 8, intField(out, key));
        wanted = "a whole number from 1 to 8 or auto";
        break;
      case Kind::Hud:
        ok = value == "full" || value == "classic";
        if (ok) out->hudFull = value == "full";
        wanted = "full or classic";
        break;
      case Kind::Gear:
        ok = readDecimal(value, 0.5f, 2.0f, &out->gear);
        wanted = "a number from 0.5 to 2.0";
        break;
      case Kind::Wing:
        ok = readDecimal(value, 0.0f, 0.78f, &out->wing);
        wanted = "a number from 0 to 0.78";
        break;
      case Kind::Level:
        ok = readWhole(value, 1, 4, intField(out, key));
        wanted = "a whole number from 1 to 4";
        break;
      default:
        ok = readFlag(value, flagField(out, key));
        wanted = "yes or no";
        break;
    }
    if (!ok)
      problems->push_back(where + kKeys[key].name + " = '" + shown(value) + "' is not " + wanted +
                          "; ignored");
  }
}

std::string formatOptions(const std::string& original, const Options& values) {
  std::vector<std::string> lines = splitLines(original);
  // Holds the last line naming each key, -1 for none. With "gear = 1" and later "gear = 2", saving
  // 1.5 changes only the second to "gear = 1.50", which is enough because the later line wins on
  // reading.
  int last[kKeyCount];
  for (int& l : last) l = -1;
  for (size_t n = 0; n < lines.size(); n++) {
    int key = lineKey(lines[n], nullptr);
    if (key >= 0) last[key] = (int)n;
  }
  std::string out;
  if (original.empty())
    out = "# Ravolt's options. Edit while the game is not running; lines are \"key = value\".\n";
  for (size_t n = 0; n < lines.size(); n++) {
    int key = lineKey(lines[n], nullptr);
    if (key >= 0 && last[key] == (int)n)
      out += std::string(kKeys[key].name) + " = " + valueText(values, key) + "\n";
    else
      out += lines[n] + "\n";
  }
  for (int k = 0; k < kKeyCount; k++) {
    if (last[k] >= 0) continue;
    // Comments go only into a file started from nothing; keys added to an existing file come bare.
    if (original.empty() && kKeys[k].comment) out += std::string("# ") + kKeys[k].comment + "\n";
    out += std::string(kKeys[k].name) + " = " + valueText(values, k) + "\n";
  }
  return out;
}

std::string optionsPath() {
  std::string settings = settingsPath();
  size_t slash = settings.rfind('/');
  // Cutting before the slash and adding it back also works for a file directly under the root.
  return (slash == std::string::npos ? std::string(".") : settings.substr(0, slash)) + "/options.conf";
}

namespace {
// The caller holds the lock, so the text read here is still current when the new file replaces it.
bool writeOptionsLocked(const std::string& path, const Options& values) {
  std::string original;
  std::vector<uint8_t> bytes;
  std::string error;
  if (access(path.c_str(), F_OK) == 0) {
    // A file that cannot be read is not replaced: it is the player's.
    if (!readRegularFile(path, kMaxOptionsBytes, &bytes, &error)) {
      fprintf(stderr, "ravolt: cannot save the options: %s\n", error.c_str());
      return false;
    }
    original.assign(bytes.begin(), bytes.end());
  }
  std::string text = formatOptions(original, values);
  if (!writeFileAtomically(path, text.data(), text.size(), &error)) {
    fprintf(stderr, "ravolt: cannot save the options: %s\n", error.c_str());
    return false;
  }
  return true;
}
}  // namespace

std::string readOptions(const std::string& path, Options* out) {
  // errno is tested right after access, before another call can change it. Other failures go on to
  // the read below, which reports them.
  if (access(path.c_str(), F_OK) != 0 && (errno == ENOENT || errno == ENOTDIR)) return "";
  std::vector<uint8_t> bytes;
  std::string error;
  if (!readRegularFile(path, kMaxOptionsBytes, &bytes, &error)) {
    fprintf(stderr, "ravolt: options %s; the default options are used\n", error.c_str());
    return "";
  }
  std::string text(bytes.begin(), bytes.end());
  std::vector<std::string> problems;
  parseOptions(text, out, &problems);
  for (const std::string& p : problems) fprintf(stderr, "ravolt: %s %s\n", path.c_str(), p.c_str());
  return text;
}

bool writeOptions(const std::string& path, const Options& values) {
  // Starting at 1 skips the root slash: "/a/b/options.conf" makes "/a", then "/a/b". This comes
  // before the lock, which lives in the same folder as the file.
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    mkdir(path.substr(0, at).c_str(), 0755);  // a failure shows in the write below
  // Another game may be writing it too (both on a first start): the file is
  // read again under the lock beside it, so neither's lines are lost.
  int lock = lockBeside(path, 5000);
  bool ok = writeOptionsLocked(path, values);
  unlockBeside(lock);
  return ok;
}
