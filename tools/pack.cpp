// ravolt-tool unpack FILE DIR and pack MANIFEST OUT: a resource file taken
// apart into its encoded pictures and a plain-text manifest, and rebuilt
// from them byte for byte.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include "base/safe_file.h"
#include "terrain/picture_header.h"
#include "terrain/resource_check.h"
#include "terrain/resource_format.h"
#include "terrain/track_info.h"
#include "tools/tool.h"

namespace fs = std::filesystem;

// Moves a resource file between its binary form and a folder of pictures plus a text manifest,
// with ResourceContent as the form in between. unpack fills it from the file, writes the pictures
// and then the manifest; pack has readManifest fill it, serializes it, checks the bytes through a
// scratch file and writes them. extrasOf and withBlock are a pair: the first turns a track's info
// block into gate, medals and name lines, the second rebuilds the block from them. A change to
// what one side writes needs the same change on the side that reads it.
static const char* manifestHelp =
    "The manifest (manifest.txt) is plain text, one item per line; '#' starts a comment\n"
    "and picture paths are relative to the manifest's folder:\n"
    "  header ROLE PATH        the five header pictures, ROLE one of splash, setup,\n"
    "                          setup-help, font, car (each once, any order)\n"
    "  track N                 starts track N (1, 2, ... in file order); then, once each:\n"
    "  worldWidth V            the record's doubles: worldWidth, eyeHeight, lightY,\n"
    "  ...                     lightX, lightZ (decimal, or bits:0xHEX for exact bits)\n"
    "  smoothRadius V          and its int32s: smoothRadius, smoothWeight, ambient,\n"
    "  ...                     normalSpan\n"
    "  info V V V ...          the info array's int32 entries (N = 4 x their count)\n"
    "  info-tail HEX           bytes after the last whole entry, when N is not a multiple of 4\n"
    "  gate XHIGH XLOW YLOW YHIGH\n"
    "                          a gate, in the order a lap takes them (up to 32; bounds\n"
    "                          exclusive, in the lap box's order); a lap counts only\n"
    "                          after every gate. Without gate lines the track has none\n"
    "  medals GOLD SILVER BRONZE\n"
    "                          the medal times in tenths of a second\n"
    "  name TEXT               the track's name (UTF-8, at most 64 bytes)\n"
    "                          With gate, medals or name lines the info line holds the\n"
    "                          first 11 entries and pack appends the extension block\n"
    "                          (entry 11 the tag \"RVX1\", then a section for each)\n"
    "  picture ROLE PATH       ROLE one of front-page, front-page-help, colour-map,\n"
    "                          height-map, sky\n"
    "Every picture is the record's bytes as they are (an encoded PNG, JPEG, BMP, ...).\n"
    "pack checks the file it builds as `info` does and writes nothing when that check\n"
    "fails (status 1, the fault named); --unchecked writes it all the same. The track\n"
    "format is described in docs/track-format.md; `ravolt-tool check` tells whether\n"
    "a track makes sense to drive.";

// Manifest lines are split at white space, so a role has to be a single word: "front page" becomes
// "front-page". The same form goes into the picture file names and is what roleIndex compares
// against.
static std::string roleName(const char* name) {
  std::string s(name);
  for (char& c : s)
    if (c == ' ') c = '-';
  return s;
}

// The suffix is for people and viewers; pack takes the path from the manifest and does not look at
// it. A format without an entry here gets "bin", and its bytes are written just the same.
static const char* extensionOf(const std::vector<uint8_t>& bytes) {
  std::string e = pictureFormat(bytes.data(), bytes.size());
  if (e == "PNG") return "png";
  if (e == "JPEG") return "jpg";
  if (e == "BMP") return "bmp";
  if (e == "GIF") return "gif";
  if (e == "TIFF") return "tif";
  if (e == "WEBP") return "webp";
  if (e == "QOI") return "qoi";
  if (e == "PNM") return "pnm";
  if (e == "XPM") return "xpm";
  if (e == "ICO") return "ico";
  if (e == "CUR") return "cur";
  if (e == "PCX") return "pcx";
  return "bin";
}

// All or nothing, through a symlinked target, never through a planted link.
static bool writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes, std::string* error) {
  return writeFileAtomically(path.string(), bytes.data(), bytes.size(), error);
}

// A double as text that reads back to the same bits.
static std::string doubleText(double v) {
  char text[64];
  snprintf(text, sizeof text, "%.17g", v);
  double back = strtod(text, nullptr);
  // memcmp and not ==, because == would call 0.0 and -0.0 equal and would call a NaN different
  // from itself.
  if (memcmp(&back, &v, sizeof v) != 0) {
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    snprintf(text, sizeof text, "bits:0x%016" PRIx64, bits);
  }
  return text;
}

// What a track's manifest says beyond its info line; pack turns it into the
// extension block, in this order.
struct TrackExtras {
  std::vector<int32> gates;  // four entries a gate
  std::vector<int32> medals;
  std::string name;
  // Kept apart from the text, so a name section holding an empty name still counts as present.
  bool hasName = false;
  bool any() const { return !gates.empty() || !medals.empty() || hasName; }
};

// Appends the sections in a fixed order: gates, medals, name. The base array is taken by value, so
// the caller's copy stays as it was. extrasOf compares this result with the original array, so a
// change of order or layout here also changes which files unpack can write as lines.
static std::vector<int32> withBlock(std::vector<int32> base, const TrackExtras& x) {
  if (!x.gates.empty()) {
    // The gate section opens with the number of gates, followed by four entries for each: two
    // gates give nine entries, the 2 and then eight bounds.
    std::vector<int32> g = {(int32)(x.gates.size() / 4)};
    g.insert(g.end(), x.gates.begin(), x.gates.end());
    addInfoSection(&base, SECTION_GATE, g);
  }
  if (!x.medals.empty()) addInfoSection(&base, SECTION_MEDALS, x.medals);
  if (x.hasName) addInfoSection(&base, SECTION_NAME, nameEntries(x.name));
  return base;
}

// Low byte first, whatever the machine's own order: 258 (0x102) becomes 02 01 00 00. The cast to
// unsigned keeps the shift well defined for negative entries, so -1 becomes ff ff ff ff.
static std::vector<uint8_t> entryBytes(const std::vector<int32>& entries) {
  std::vector<uint8_t> b;
  for (int32 v : entries)
    for (int k = 0; k < 4; k++) b.push_back((uint8_t)((uint32)v >> (8 * k)));
  return b;
}

// The lines an array's block is written as, when they pack back to the very
// same bytes; otherwise the array stays entry by entry.
static bool extrasOf(const std::vector<uint8_t>& info, TrackExtras* x) {
  // An array with leftover bytes, or one no longer than the base entries, has no block to express
  // as lines.
  if (info.size() % 4 || info.size() <= (size_t)TRACK_INFO_MIN_BYTES) return false;
  std::vector<int32> e(info.size() / 4);
  for (size_t i = 0; i < e.size(); i++)
    e[i] = (int32)((uint32)info[4 * i] | (uint32)info[4 * i + 1] << 8 | (uint32)info[4 * i + 2] << 16 |
                   (uint32)info[4 * i + 3] << 24);
  const TrackInfo t{e.data(), (int32)info.size()};
  int32 n;
  // Entry 0 of the section is the gate count, which withBlock works out again, so it is skipped.
  // With n = 9 the eight bounds after it are kept.
  if (const int32* g = t.section(SECTION_GATE, &n); g && n > 1) x->gates.assign(g + 1, g + n);
  if (const int32* m = t.section(SECTION_MEDALS, &n)) x->medals.assign(m, m + n);
  if (t.section(SECTION_NAME, &n)) {
    // One byte more than the longest name, for the terminating zero.
    char name[MAX_NAME_BYTES + 1];
    t.name(name, sizeof name);
    x->name = name;
    x->hasName = true;
  }
  // The manifest reader cuts a line at '#' and ends it at a newline, so such a name would come
  // back shortened.
  if (x->name.find('#') != std::string::npos || x->name.find('\n') != std::string::npos) return false;
  std::vector<int32> base(e.begin(), e.begin() + INFO_BASE_ENTRIES);
  // The comparison also catches what the lines cannot express, such as another section, a
  // different section order or a gate count that disagrees with the entries. Any of these keeps
  // the array entry by entry, so no entry is lost.
  return x->any() && withBlock(base, *x) == e;
}

// Declared ahead because the command registration below names the function, while the function's
// body in turn needs unpack_command from that registration.
static int unpack(int argc, char** argv);
RAVOLT_SUBCOMMAND(unpack, "unpack", "FILE DIR",
                  "write every picture record of FILE into DIR as the encoded file it is, with a "
                  "manifest.txt holding everything else", unpack);

// Reads the whole resource first, so a file that cannot be read creates no folder. Pictures are
// written as the manifest text grows in memory, and the manifest goes out last: a failure midway
// can leave pictures behind, but no manifest from this run. Returns 0 on success and 1 when
// reading or writing fails.
static int unpack(int argc, char** argv) {
  if (wantsHelp(argc, argv)) {
    printf("usage: ravolt-tool unpack FILE DIR\n%s\n", manifestHelp);
    return 0;
  }
  if (argc != 3) return usageError(unpack_command);
  ResourceContent content;
  std::string error;
  if (!readResourceContent(argv[1], &content, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  fs::path dir(argv[2]);
  std::error_code ec;
  fs::create_directories(dir, ec);
  // The folder itself is tested and not ec, since a folder that exists already is fine. The error
  // code only serves the message.
  if (!fs::is_directory(dir)) {
    fprintf(stderr, "%s: cannot create the folder: %s\n", argv[2], ec ? ec.message().c_str() : "not a folder");
    return 1;
  }
  std::ostringstream m;
  m << "# ravolt resource manifest, unpacked from " << fs::path(argv[1]).filename().string() << "\n";
  for (int i = 0; i < 5; i++) {
    std::string name = "header-" + roleName(headerPictureNames[i]) + "." + extensionOf(content.header[i]);
    if (!writeBytes(dir / name, content.header[i], &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    m << "header " << roleName(headerPictureNames[i]) << " " << name << "\n";
  }
  for (size_t t = 0; t < content.tracks.size(); t++) {
    const ResourceTrackContent& track = content.tracks[t];
    const _trackData& r = track.record;
    // Numbered from 1, as readManifest expects; t itself counts from 0.
    m << "\ntrack " << t + 1 << "\n";
    m << "worldWidth " << doubleText(r.worldWidth) << "\neyeHeight " << doubleText(r.eyeHeight) << "\nlightY "
      << doubleText(r.lightY) << "\nlightX " << doubleText(r.lightX) << "\nlightZ " << doubleText(r.lightZ) << "\n";
    m << "smoothRadius " << r.smoothRadius << "\nsmoothWeight " << r.smoothWeight << "\nambient " << r.ambient
      << "\nnormalSpan " << r.normalSpan << "\n";
    m << "info";
    // Rounds down: 46 bytes give 11 whole entries, and the two bytes left over go to the info-tail
    // line.
    size_t whole = track.info.size() / 4;
    // An array that is the base entries and a block that its lines rebuild
    // is written as those; any other stays entry by entry.
    TrackExtras extras;
    bool lines = extrasOf(track.info, &extras);
    // Only the base entries go on the info line here. readManifest refuses gate, medals or name
    // lines next to an info array of another length.
    if (lines) whole = INFO_BASE_ENTRIES;
    for (size_t i = 0; i < whole; i++) {
      const uint8_t* b = track.info.data() + 4 * i;
      m << " " << (int32)((uint32)b[0] | (uint32)b[1] << 8 | (uint32)b[2] << 16 | (uint32)b[3] << 24);
    }
    m << "\n";
    // extrasOf refuses an array with leftover bytes, so whole still covers the full array here and
    // whole * 4 is where the tail begins.
    if (track.info.size() % 4) {
      m << "info-tail ";
      for (size_t i = whole * 4; i < track.info.size(); i++) {
        char hex[3];
        snprintf(hex, sizeof hex, "%02x", track.info[i]);
        m << hex;
      }
      m << "\n";
    }
    // The test of lines matters in this and the next two steps, because extras can hold values
    // even when extrasOf refused the array. Writing them then would repeat entries already on the
    // info line.
    for (size_t g = 0; lines && g < extras.gates.size(); g += 4)
      m << "gate " << extras.gates[g] << " " << extras.gates[g + 1] << " " << extras.gates[g + 2] << " "
        << extras.gates[g + 3] << "\n";
    if (lines && !extras.medals.empty())
      m << "medals " << extras.medals[0] << " " << extras.medals[1] << " " << extras.medals[2] << "\n";
    if (lines && extras.hasName) m << "name " << extras.name << "\n";
    for (int i = 0; i < 5; i++) {
      // The track number keeps the names of different tracks apart in the one folder, as in
      // track1-sky.png and track2-sky.png.
      std::string name = "track" + std::to_string(t + 1) + "-" + roleName(trackPictureNames[i]) + "." +
                         extensionOf(track.pictures[i]);
      if (!writeBytes(dir / name, track.pictures[i], &error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      m << "picture " << roleName(trackPictureNames[i]) << " " << name << "\n";
    }
  }
  std::string text = m.str();
  if (!writeBytes(dir / "manifest.txt", std::vector<uint8_t>(text.begin(), text.end()), &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}

namespace {

// Holds the position and the first error while a manifest is read. Once a call fails, readManifest
// stops its loop, so a later fault does not replace the message.
struct ManifestReader {
  std::string name;
  fs::path folder;
  int line = 0;
  std::string error;

  // Returns false so that a caller can record the fault and give up in one statement, as in ok =
  // r.fail(...).
  bool fail(const std::string& what) {
    error = name + ":" + std::to_string(line) + ": " + what;
    return false;
  }
  bool readPicture(const std::string& path, std::vector<uint8_t>* out) {
    // For a manifest given as a bare file name the folder is empty, and the path is then relative
    // to the current directory.
    fs::path p = fs::path(path).is_absolute() ? fs::path(path) : folder / path;
    // A FIFO, /dev/zero or a folder is refused at once; a record holds at
    // most INT32_MAX bytes.
    std::string why;
    if (!readRegularFile(p.string(), (size_t)INT32_MAX, out, &why)) return fail(why);
    return true;
  }
};

// Compares in the hyphenated form that the manifest uses. The index found is also the picture's
// place in the header or track array; -1 means an unknown role.
int roleIndex(const char* const names[5], const std::string& role) {
  for (int i = 0; i < 5; i++)
    if (roleName(names[i]) == role) return i;
  return -1;
}

// Takes a whole decimal int32 or nothing, and leaves out untouched on failure.
bool parseInt32(const std::string& s, int32* out) {
  if (s.empty()) return false;
  char* end;
  errno = 0;
  // Parsed in a wider type so that a value past the int32 range is seen and not wrapped:
  // 2147483648 fits a long long but fails the INT32_MAX test. errno catches what overflows even
  // that, and *end catches trailing text such as "12x".
  long long v = strtoll(s.c_str(), &end, 10);
  if (*end || errno || v < INT32_MIN || v > INT32_MAX) return false;
  *out = (int32)v;
  return true;
}

// Reads both forms doubleText writes. bits:0x3ff0000000000000, for example, is exactly 1.0.
bool parseDouble(const std::string& s, double* out) {
  if (s.rfind("bits:0x", 0) == 0) {
    char* end;
    errno = 0;
    uint64_t bits = strtoull(s.c_str() + 7, &end, 16);
    // A length of 7 is the bare prefix with no digits, which strtoull would read as 0 without an
    // error.
    if (*end || errno || s.size() == 7) return false;
    memcpy(out, &bits, sizeof bits);
    return true;
  }
  if (s.empty()) return false;
  char* end;
  *out = strtod(s.c_str(), &end);
  // errno is not consulted: strtod may report a range error for a tiny subnormal value that
  // doubleText can write.
  return *end == 0;
}

}  // namespace

// Reads line by line into content and stops at the first fault, with the file and line in the
// message. On false, content may be partly filled and must not be used.
static bool readManifest(const char* path, ResourceContent* content, std::string* error) {
  ManifestReader r;
  r.name = path;
  r.folder = fs::path(path).parent_path();
  std::vector<uint8_t> manifest;
  // At most 64 MiB of text; the pictures are separate files with their own limit.
  if (!readRegularFile(path, 64u << 20, &manifest, error)) return false;
  std::istringstream f(std::string(manifest.begin(), manifest.end()));
  static const char* doubles[5] = {"worldWidth", "eyeHeight", "lightY", "lightX", "lightZ"};
  static const char* ints[4] = {"smoothRadius", "smoothWeight", "ambient", "normalSpan"};
  bool headerSeen[5] = {};
  // Per track: 5 doubles, 4 ints, info, then 5 pictures.
  std::vector<std::vector<bool>> seen;
  std::string text;
  bool ok = true;
  TrackExtras extras;  // the current track's gate, medals and name lines
  // Closes the current track when the next one starts or the text ends. The block can be appended
  // only now, since gate, medals and name lines may stand before the info line. Before the first
  // track there is nothing to close.
  auto finishTrack = [&]() {
    if (seen.empty()) return true;
    if (extras.any()) {
      ResourceTrackContent& t = content->tracks.back();
      // Also guards the memcpy below, which copies the whole info array into a vector of
      // INFO_BASE_ENTRIES.
      if (t.info.size() != (size_t)TRACK_INFO_MIN_BYTES)
        return r.fail("track " + std::to_string(seen.size()) + ": with gate, medals or name lines the info line holds " +
                      std::to_string(INFO_BASE_ENTRIES) + " entries, not " + std::to_string(t.info.size()) +
                      " bytes");
      std::vector<int32> base(INFO_BASE_ENTRIES);
      memcpy(base.data(), t.info.data(), t.info.size());
      t.info = entryBytes(withBlock(base, extras));
      // Cleared so that the next track does not inherit these gates, medals or name.
      extras = TrackExtras();
    }
    static const char* all[15] = {"worldWidth", "eyeHeight", "lightY", "lightX", "lightZ", "smoothRadius",
                                  "smoothWeight", "ambient", "normalSpan", "info", "picture front-page",
                                  "picture front-page-help", "picture colour-map", "picture height-map",
                                  "picture sky"};
    for (int i = 0; i < 15; i++)
      if (!seen.back()[i]) return r.fail("track " + std::to_string(seen.size()) + " has no " + all[i]);
    return true;
  };
  while (ok && std::getline(f, text)) {
    // Counted before blank and comment lines are skipped, so messages give the line as an editor
    // shows it.
    r.line++;
    size_t hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    std::istringstream words(text);
    std::string key;
    if (!(words >> key)) continue;
    std::vector<std::string> args;
    // Split at white space, so a picture path with a space in it makes too many words and is
    // refused.
    for (std::string w; words >> w;) args.push_back(w);
    if (key == "header") {
      int i = args.size() == 2 ? roleIndex(headerPictureNames, args[0]) : -1;
      if (i < 0) ok = r.fail("expected 'header ROLE PATH' with ROLE splash, setup, setup-help, font or car");
      else if (headerSeen[i]) ok = r.fail("header " + args[0] + " given twice");
      else {
        headerSeen[i] = true;
        ok = r.readPicture(args[1], &content->header[i]);
      }
      continue;
    }
    if (key == "track") {
      int32 n;
      // The previous track is completed first, while back() still refers to it.
      if (!(ok = finishTrack())) break;
      if (args.size() != 1 || !parseInt32(args[0], &n) || n != (int32)seen.size() + 1) {
        ok = r.fail("expected 'track " + std::to_string(seen.size() + 1) + "'");
        break;
      }
      // seen and tracks grow together, so the last element of both belongs to the current track.
      seen.emplace_back(15, false);
      content->tracks.emplace_back();
      continue;
    }
    if (seen.empty()) {
      ok = r.fail("'" + key + "' before the first 'track' line");
      break;
    }
    ResourceTrackContent& t = content->tracks.back();
    std::vector<bool>& s = seen.back();
    // Built anew for each line, as adding a track can move the records and leave old pointers
    // dangling.
    double* recordDoubles[5] = {&t.record.worldWidth, &t.record.eyeHeight, &t.record.lightY, &t.record.lightX,
                                &t.record.lightZ};
    int32* recordInts[4] = {&t.record.smoothRadius, &t.record.smoothWeight, &t.record.ambient,
                            &t.record.normalSpan};
    // For ambient, the third int, i is 2 and the slot 7; recordInts[slot - 5] leads back to the
    // same field.
    int slot = -1;
    for (int i = 0; i < 5; i++)
      if (key == doubles[i]) slot = i;
    for (int i = 0; i < 4; i++)
      if (key == ints[i]) slot = 5 + i;
    if (slot >= 0) {
      if (s[slot]) ok = r.fail(key + " given twice");
      else if (args.size() != 1) ok = r.fail("expected '" + key + " VALUE'");
      else if (slot < 5 && !parseDouble(args[0], recordDoubles[slot])) ok = r.fail(key + ": not a number: " + args[0]);
      else if (slot >= 5 && !parseInt32(args[0], recordInts[slot - 5])) ok = r.fail(key + ": not an int32: " + args[0]);
      s[slot] = true;
    } else if (key == "info") {
      if (s[9]) ok = r.fail("info given twice");
      s[9] = true;
      // At this point info can hold bytes from an earlier info-tail line. They are set aside so
      // that the entries come first: tail 0a ff and then info 1 give 01 00 00 00 0a ff.
      std::vector<uint8_t> tail(t.info.begin(), t.info.end());
      t.info.clear();
      for (const std::string& a : args) {
        int32 v;
        if (!parseInt32(a, &v)) {
          ok = r.fail("info: not an int32: " + a);
          break;
        }
        for (int b = 0; b < 4; b++) t.info.push_back((uint8_t)((uint32)v >> (8 * b)));
      }
      t.info.insert(t.info.end(), tail.begin(), tail.end());  // an info-tail line given first
    } else if (key == "gate") {
      int32 box[4];
      bool good = args.size() == 4;
      for (size_t i = 0; good && i < 4; i++) good = parseInt32(args[i], &box[i]);
      if (!good) ok = r.fail("expected 'gate XHIGH XLOW YLOW YHIGH' with four int32s");
      else if (extras.gates.size() / 4 >= (size_t)MAX_GATES) ok = r.fail("more than " + std::to_string(MAX_GATES) + " gates");
      else extras.gates.insert(extras.gates.end(), box, box + 4);
    } else if (key == "medals") {
      int32 t3[3];
      bool good = args.size() == 3;
      for (size_t i = 0; good && i < 3; i++) good = parseInt32(args[i], &t3[i]) && t3[i] > 0;
      if (!good) ok = r.fail("expected 'medals GOLD SILVER BRONZE' in tenths of a second, each above 0");
      else if (!extras.medals.empty()) ok = r.fail("medals given twice");
      else extras.medals.assign(t3, t3 + 3);
    } else if (key == "name") {
      // Taken from the line and not from args, so spaces inside the name survive. The key is the
      // line's first word, so the first "name" found is the key itself.
      size_t at = text.find("name") + 4;
      std::string name = text.substr(at);
      name.erase(0, name.find_first_not_of(" \t"));
      // Drops trailing blanks and the carriage return of a CRLF file. If nothing is left,
      // find_last_not_of gives npos, npos + 1 wraps to 0 and the name ends up empty, which is
      // refused below.
      name.erase(name.find_last_not_of(" \t\r") + 1);
      if (extras.hasName) ok = r.fail("name given twice");
      else if (name.empty() || name.size() > (size_t)MAX_NAME_BYTES)
        ok = r.fail("expected 'name TEXT' with 1 to " + std::to_string(MAX_NAME_BYTES) + " bytes");
      else {
        extras.name = name;
        extras.hasName = true;
      }
    } else if (key == "info-tail") {
      // Two digits make a byte, so six digits are three bytes; a fourth byte would make a whole
      // entry, which belongs on the info line.
      if (args.size() != 1 || args[0].size() % 2 || args[0].size() > 6) {
        ok = r.fail("expected 'info-tail HEX' with 1 to 3 bytes");
        continue;
      }
      for (size_t i = 0; ok && i < args[0].size(); i += 2) {
        char* end;
        std::string pair = args[0].substr(i, 2);
        long v = strtol(pair.c_str(), &end, 16);
        if (*end) ok = r.fail("info-tail: not hexadecimal: " + args[0]);
        else t.info.push_back((uint8_t)v);
      }
    } else if (key == "picture") {
      int i = args.size() == 2 ? roleIndex(trackPictureNames, args[0]) : -1;
      if (i < 0)
        ok = r.fail("expected 'picture ROLE PATH' with ROLE front-page, front-page-help, colour-map, height-map or sky");
      else if (s[10 + i]) ok = r.fail("picture " + args[0] + " given twice");
      else {
        s[10 + i] = true;
        ok = r.readPicture(args[1], &t.pictures[i]);
      }
    } else {
      ok = r.fail("unknown item '" + key + "'");
    }
  }
  // The last track has no track line after it to close it.
  if (ok) ok = finishTrack();
  // Checked after the loop because header lines may stand anywhere in the manifest. The line is
  // set to 0, as no single line is at fault.
  for (int i = 0; ok && i < 5; i++)
    if (!headerSeen[i]) {
      r.line = 0;
      ok = r.fail(std::string("no 'header ") + roleName(headerPictureNames[i]) + "' line");
    }
  if (!ok) *error = r.error;
  return ok;
}

// The format check on the bytes pack is about to write, from a scratch copy;
// its messages name OUT.
static bool checkPacked(const char* out, const std::vector<uint8_t>& bytes, std::string* error) {
  std::string scratch = (fs::temp_directory_path() / "ravolt-pack-XXXXXX").string();
  // Replaces the XXXXXX in scratch with a unique ending and creates the file, so scratch must stay
  // a writable string with that ending.
  int fd = mkstemp(scratch.data());
  if (fd < 0) {
    *error = std::string(out) + ": cannot make a scratch file to check it: " + strerror(errno);
    return false;
  }
  // Only the reserved name is needed, because writeBytes opens the file by its path.
  close(fd);
  bool ok = writeBytes(scratch, bytes, error);
  if (ok && !checkResourceFile(scratch.c_str(), error)) {
    ok = false;
    // A message that starts with the scratch path is given OUT's name instead, which the user
    // knows.
    if (error->compare(0, scratch.size(), scratch) == 0) error->replace(0, scratch.size(), out);
    *error += " (not written; --unchecked writes it all the same)";
  }
  // Reached whether the write and the check succeed or fail, so the scratch file does not pile up.
  unlink(scratch.c_str());
  return ok;
}

static int pack(int argc, char** argv);
RAVOLT_SUBCOMMAND(pack, "pack", "MANIFEST OUT [--unchecked]",
                  "rebuild a resource file from a manifest and its pictures (as unpack writes them)", pack);

// Builds the complete file in memory before anything goes to OUT. A fault in the manifest, a
// picture or the check returns 1 with an existing OUT unchanged.
static int pack(int argc, char** argv) {
  if (wantsHelp(argc, argv)) {
    printf("usage: ravolt-tool pack MANIFEST OUT [--unchecked]\n%s\n", manifestHelp);
    return 0;
  }
  // Accepted only as the last of four arguments; another word in that place leads to the usage
  // error.
  bool unchecked = argc == 4 && !strcmp(argv[3], "--unchecked");
  if (argc != 3 && !unchecked) return usageError(pack_command);
  ResourceContent content;
  std::string error;
  if (!readManifest(argv[1], &content, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes = serializeResource(content);
  // The file is checked as `info` and the game check it before it replaces
  // OUT, so that a fault shows here and not when the game starts.
  if (!unchecked && !checkPacked(argv[2], bytes, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // Written beside OUT and renamed, so a failed write never leaves half a file.
  if (!writeBytes(argv[2], bytes, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}

// Both commands' --help explains the manifest.
[[maybe_unused]] static bool helpSet = (unpack_command.help = pack_command.help = manifestHelp, true);
