// The records file: personal bests and progress between runs of the game.
#include "race/records.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <system_error>
#include <thread>

#include "base/file_writer.h"
#include "base/safe_file.h"
#include "shell/platform/be_storage.h"
#include "terrain/resource_format.h"
#include "terrain/voxel.h"

// Keeps the player's lap records and opened tracks in memory and carries them to and from a text
// file. openRecords comes first: it hashes the resource file's tracks, enables the book, reads the
// file and picks the first track. A line is found by track number and hash together, so a track
// whose bytes changed finds none. noteRun then folds a finished run into its line, formats the
// whole book and posts it to the file writer, where mergeRecordsFile joins it with what the file
// holds by then. The questions about records and open tracks are answered from the same book.
RecordBook records;
bool newBestLap = false;
SessionBest sessionBests[SESSION_TRACKS];

namespace {

const size_t MAX_RECORDS_BYTES = 1 << 20;  // far more than any player's tracks need

// Reads "-" as -1 and plain digits as their value; signs, blanks and empty text fail, and *out is
// then left alone.
bool parseTenths(const std::string& s, int32* out) {
  if (s == "-") {
    *out = -1;
    return true;
  }
  // Ten digits hold INT32_MAX (2147483647) and cannot overflow the long long below, so the range
  // check after it is reliable.
  if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  long long v = strtoll(s.c_str(), nullptr, 10);
  if (v < 0 || v > INT32_MAX) return false;
  *out = (int32)v;
  return true;
}

// "118,240,371": rising times within the best lap.
bool parseGateTimes(const std::string& s, TrackRecord* r) {
  const int32 most = (int32)(sizeof r->gateTimes / sizeof r->gateTimes[0]);
  int32 count = 0, last = 0;
  // The bound is <= so that a trailing comma still gives one more, empty field: "118," has size 4
  // and p becomes 4, parseTenths refuses the empty text and the list fails.
  for (size_t p = 0; p <= s.size();) {
    size_t q = s.find(',', p);
    if (q == std::string::npos) q = s.size();
    int32 t;
    // last starts at 0, so the first time must be at least 1, and a "-" (read as -1) is refused
    // here as well.
    if (count == most || !parseTenths(s.substr(p, q - p), &t) || t <= last) return false;
    r->gateTimes[count++] = last = t;
    p = q + 1;
  }
  // Gate times need a best lap to belong to, so bestLap must be parsed before this is called.
  // gateCount is set only on success; after a failure it keeps its old value though gateTimes may
  // be partly filled.
  if (r->bestLap < 0 || last >= r->bestLap) return false;
  r->gateCount = count;
  return true;
}

// Checks the form and the ranges of month and day, not the calendar: 2025-02-31 passes. What
// passes is 1 or 10 characters long, which is what lets parseRecords copy it into date[11].
bool validDate(const std::string& s) {
  if (s == "-") return true;
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < '0' || s[i] > '9') return false;
  int month = (s[5] - '0') * 10 + (s[6] - '0'), day = (s[8] - '0') * 10 + (s[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// The pointer goes into records.lines, so adding a line there can leave it dangling; use it before
// the book changes.
TrackRecord* findLine(int32 track, uint64_t hash) {
  for (TrackRecord& r : records.lines)
    if (r.track == track && r.hash == hash) return &r;
  return nullptr;
}

}  // namespace

std::string recordsPath() {
  return xdgBaseFolder("XDG_DATA_HOME", ".local/share") + "/ravolt/records";
}

// One track's bytes [offset, end) hashed through its own handle on the file.
static bool hashTrack(const char* resourcePath, int64_t offset, int64_t end, uint64_t* out) {
  BFile file(resourcePath, B_READ_ONLY);
  if (file.Seek(offset, SEEK_SET) != offset) return false;
  std::vector<uint8_t> block(1 << 20);
  uint64_t hash = FNV_OFFSET;
  for (int64_t left = end - offset; left > 0;) {
    ssize_t got = file.Read(block.data(), (size_t)std::min<int64_t>(left, (int64_t)block.size()));
    if (got <= 0) return false;
    // The hash so far is passed back in as the start value, so the block size does not affect the
    // result.
    hash = fnv1a64(block.data(), (size_t)got, hash);
    left -= got;
  }
  *out = hash;
  return true;
}

bool hashTracks(const char* resourcePath, std::vector<uint64_t>* hashes, std::string* error) {
  hashes->clear();
  ResourceLayout layout;
  if (!walkResourceFile(resourcePath, &layout, error)) return false;
  // The hash goes byte by byte, so the tracks are hashed side by side: this
  // runs before the window opens. A track whose thread cannot start is
  // hashed here.
  const size_t n = layout.tracks.size();
  // Each thread writes its own entries, read after the joins.
  std::vector<uint64_t> found(n, 0);
  // Bytes rather than vector<bool>, which packs its flags into shared words that threads could not
  // write independently.
  std::vector<char> ok(n, 0);
  std::vector<std::thread> workers;
  auto hashOne = [&](size_t i) {
    ok[i] = hashTrack(resourcePath, layout.tracks[i].offset, layout.tracks[i].end, &found[i]);
  };
  for (size_t i = 0; i < n; i++) {
    bool started = false;
    // The last track is left to the calling thread, which would otherwise only wait; with a single
    // track no thread is started.
    if (i + 1 < n) try {
        workers.emplace_back(hashOne, i);
        started = true;
      } catch (const std::system_error&) {
      }
    if (!started) hashOne(i);
  }
  // hashOne refers to locals of this function, so each thread must have ended before the results
  // are read or the function returns.
  for (std::thread& t : workers) t.join();
  for (size_t i = 0; i < n; i++)
    if (!ok[i]) {
      if (error) *error = std::string(resourcePath) + ": cannot read";
      return false;
    }
  *hashes = std::move(found);
  return true;
}

// A field as a message quotes it: short, and only printable characters, so
// that a damaged file cannot fill or garble the terminal.
static std::string shown(const std::string& field) { return printable(field, 32); }

// Stops at the first bad line, leaving the lines read before it in *lines; a caller that wants all
// or nothing clears them, as readRecords does.
bool parseRecords(const std::string& text, std::vector<TrackRecord>* lines, std::string* error) {
  lines->clear();
  size_t at = 0;
  // number counts blank and comment lines too, so the error names the line an editor shows.
  for (int number = 1; at < text.size(); number++) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::vector<std::string> f;
    for (size_t p = 0; p < line.size();) {
      // The carriage return counts as a separator, so a file with CRLF line ends reads the same;
      // runs of separators give no empty fields.
      size_t q = line.find_first_of(" \t\r", p);
      if (q == std::string::npos) q = line.size();
      if (q > p) f.push_back(line.substr(p, q - p));
      p = q + 1;
    }
    if (f.empty()) continue;
    auto fail = [&](const std::string& what) {
      if (error) *error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    if (f.size() != 6 && f.size() != 7)
      return fail("expected TRACK HASH BEST-LAP BEST-RUN QUALIFIED DATE [GATE-TIMES], found " +
                  std::to_string(f.size()) + " fields");
    TrackRecord r;
    int32 track;
    // parseTenths turns "-" into -1, which the lower bound refuses: a track needs a number.
    if (!parseTenths(f[0], &track) || track < 1 || track > 100000) return fail("track '" + shown(f[0]) + "'");
    r.track = track;
    if (f[1].size() != 16 || f[1].find_first_not_of("0123456789abcdef") != std::string::npos)
      return fail("hash '" + shown(f[1]) + "', expected 16 hex digits");
    r.hash = strtoull(f[1].c_str(), nullptr, 16);
    if (!parseTenths(f[2], &r.bestLap) || r.bestLap == 0) return fail("best lap '" + shown(f[2]) + "'");
    if (!parseTenths(f[3], &r.bestRun) || r.bestRun == 0) return fail("best run '" + shown(f[3]) + "'");
    if (f[4] != "yes" && f[4] != "no") return fail("qualified '" + shown(f[4]) + "', expected yes or no");
    r.qualified = f[4] == "yes";
    if (!validDate(f[5])) return fail("date '" + shown(f[5]) + "', expected YYYY-MM-DD or -");
    memcpy(r.date, f[5].c_str(), f[5].size() + 1);
    if (f.size() == 7 && !parseGateTimes(f[6], &r))
      return fail("gate times '" + shown(f[6]) + "', expected up to 32 rising tenths joined by commas, within the best lap");
    // The same number with another hash is no duplicate: it is the record of a different version
    // of that track.
    for (const TrackRecord& other : *lines)
      if (other.track == r.track && other.hash == r.hash) return fail("track " + shown(f[0]) + " given twice");
    lines->push_back(r);
  }
  return true;
}

std::string formatRecords(const std::vector<TrackRecord>& lines) {
  std::string out =
      "# ravolt records: TRACK HASH BEST-LAP BEST-RUN QUALIFIED DATE [GATE-TIMES]\n"
      "# (track from 1, hash of its bytes in game2.dat, times in tenths of a second, - for none)\n";
  for (const TrackRecord& r : lines) {
    char line[128];
    char lap[16] = "-", run[16] = "-";
    if (r.bestLap >= 0) snprintf(lap, sizeof lap, "%d", (int)r.bestLap);
    if (r.bestRun >= 0) snprintf(run, sizeof run, "%d", (int)r.bestRun);
    snprintf(line, sizeof line, "%d %016llx %s %s %s %s\n", (int)r.track, (unsigned long long)r.hash, lap, run,
             r.qualified ? "yes" : "no", r.date);
    out += line;
    if (r.gateCount > 0) {
      // Turns the newline just written into a space, so the gate times join the same line as its
      // seventh field.
      out.back() = ' ';
      for (int32 g = 0; g < r.gateCount; g++) {
        snprintf(line, sizeof line, g ? ",%d" : "%d", (int)r.gateTimes[g]);
        out += line;
      }
      out += '\n';
    }
  }
  return out;
}

void readRecords() {
  records.lines.clear();
  records.keepFile = false;
  std::vector<uint8_t> bytes;
  std::string error;
  struct stat info;
  // lstat looks at the name itself, so a link that leads nowhere is not taken for a first run and
  // goes on to the read below.
  if (lstat(records.path.c_str(), &info) != 0 && errno == ENOENT) return;  // a first run
  bool ok = readRegularFile(records.path, MAX_RECORDS_BYTES, &bytes, &error);
  if (ok) {
    std::string why;
    ok = parseRecords(std::string(bytes.begin(), bytes.end()), &records.lines, &why);
    if (!ok) error = records.path + ": " + why;
  }
  if (ok) return;
  records.lines.clear();
  std::string bad = setAside(records.path);
  // With keepFile set, noteRun still updates the book in memory but posts no write.
  records.keepFile = bad.empty();
  fprintf(stderr, "ravolt: %s; %s\n", error.c_str(),
          bad.empty() ? "it could not be moved aside, so it is left as it is and this session's records are not saved"
                      : ("moved aside as " + bad + ", records start afresh").c_str());
}

static void recordsNotSaved(const std::string& error) {
  fprintf(stderr, "ravolt: records not saved: %s\n", error.c_str());
}

// The lap, its date and its gate times are taken together from one side; the best run and the
// qualified flag are then merged separately. A lap of 523 with no run and a lap of 530 with run
// 5419 give lap 523, run 5419.
TrackRecord mergeRecord(const TrackRecord& a, const TrackRecord& b) {
  // The date is the best lap's day: it goes with the lap it belongs to, the
  // newer one when both laps are the same.
  bool aLap = a.bestLap >= 0 && (b.bestLap < 0 || a.bestLap < b.bestLap ||
                                 (a.bestLap == b.bestLap && strcmp(a.date, b.date) >= 0));
  // strcmp puts YYYY-MM-DD dates in day order, and "-" sorts before any digit, so a real date wins
  // over none. The second test covers two records without a lap.
  TrackRecord out = aLap || (a.bestLap < 0 && b.bestLap < 0 && strcmp(a.date, b.date) >= 0) ? a : b;
  out.bestRun = a.bestRun < 0 ? b.bestRun : b.bestRun < 0 ? a.bestRun : std::min(a.bestRun, b.bestRun);
  out.qualified = a.qualified || b.qualified;
  return out;
}

// The file's lines keep their order, and lines only this game has follow them.
std::vector<TrackRecord> mergeRecords(const std::vector<TrackRecord>& onDisk, const std::vector<TrackRecord>& ours) {
  std::vector<TrackRecord> out = onDisk;
  for (const TrackRecord& r : ours) {
    bool found = false;
    for (TrackRecord& d : out)
      if (d.track == r.track && d.hash == r.hash) {
        d = mergeRecord(d, r);
        found = true;
        break;
      }
    if (!found) out.push_back(r);
  }
  return out;
}

// Returning early leaves *bytes as it came, so this game's text is what gets written.
void mergeRecordsFile(const std::string& path, const std::vector<uint8_t>* onDisk, std::vector<uint8_t>* bytes) {
  std::vector<TrackRecord> ours, theirs;
  std::string why;
  if (!parseRecords(std::string(bytes->begin(), bytes->end()), &ours, &why)) return;  // not ours to judge
  if (!onDisk) return;
  if (!parseRecords(std::string(onDisk->begin(), onDisk->end()), &theirs, &why)) {
    // Damaged since the game started: kept aside, never merged or lost.
    std::string bad = setAside(path);
    fprintf(stderr, "ravolt: %s: %s; %s\n", path.c_str(), why.c_str(),
            bad.empty() ? "it is replaced by this game's records" : ("moved aside as " + bad).c_str());
    return;
  }
  std::string text = formatRecords(mergeRecords(theirs, ours));
  bytes->assign(text.begin(), text.end());
}

bool writeRecords(std::string* error) {
  if (!makeFoldersAboveThenWrite(records.path, error)) return false;
  std::string text = formatRecords(records.lines);
  return writeMerged(records.path, std::vector<uint8_t>(text.begin(), text.end()), mergeRecordsFile,
                     MAX_RECORDS_BYTES, error);
}

int32 trackTotal() { return (int32)records.trackHashes.size(); }

const TrackRecord* trackRecord(int32 index) {
  if (!records.enabled || index < 0 || index >= trackTotal()) return nullptr;
  return findLine(index + 1, records.trackHashes[index]);
}

// Until add-ons are appended campaignTracks is -1 and each track counts as the campaign's.
int32 campaignTotal() {
  int32 all = trackTotal();
  return records.campaignTracks >= 0 && records.campaignTracks < all ? records.campaignTracks : all;
}

bool isAddOnTrack(int32 index) { return records.campaignTracks >= 0 && index >= records.campaignTracks; }

void addAddOnTracks(const std::vector<uint64_t>& hashes) {
  // Must come before the insert, while the total still counts the campaign alone: 10 tracks plus 2
  // add-ons give 10 here and a total of 12. A later call keeps the 10.
  if (records.campaignTracks < 0) records.campaignTracks = trackTotal();
  records.trackHashes.insert(records.trackHashes.end(), hashes.begin(), hashes.end());
}

int32 furthestOpenTrack() {
  int32 furthest = records.sessionFurthest;
  // The campaign's tracks open one by one; the add-ons after them are always open.
  const int32 total = campaignTotal();
  // Gaps do not matter: a qualified index 4 opens index 5 even if index 2 was not qualified.
  for (int32 i = 0; i < total; i++) {
    const TrackRecord* r = trackRecord(i);
    // Qualifying on a track is what the report card rewards with the next
    // one, so that one stays open across launches too.
    if (r && r->qualified && i + 1 > furthest) furthest = i + 1;
  }
  // Qualifying on the last track would point past the end; with no tracks at all this gives -1,
  // which the return raises to 0.
  if (furthest >= total) furthest = total - 1;
  return furthest < 0 ? 0 : furthest;
}

bool trackOpen(int32 index) {
  if (index >= campaignTotal() && index < trackTotal()) return true;
  return index == 0 || (index > 0 && index <= furthestOpenTrack());
}

void todayText(char out[11]) {
  time_t now = time(nullptr);
  struct tm local;
  // strftime gives 0 when the text does not fit in 11 bytes, so the result is a full date or "-",
  // both of which validDate accepts.
  if (!localtime_r(&now, &local) || strftime(out, 11, "%Y-%m-%d", &local) != 10) strcpy(out, "-");
}

void noteRun(int32 index, const uint32* laps, int32 lapCount, bool qualified, const char* today,
             const int32* gateTimes, int32 gateCount) {
  // Cleared before the early returns, so that a run that records nothing does not keep the
  // previous run's flag.
  newBestLap = false;
  if (!records.enabled || index < 0 || index >= trackTotal()) return;
  if (lapCount > 10) lapCount = 10;
  // A qualified run is noted even without a timed lap.
  if (lapCount < 1 && !qualified) return;
  TrackRecord* r = findLine(index + 1, records.trackHashes[index]);
  bool added = false;
  if (!r) {
    TrackRecord fresh;
    fresh.track = index + 1;
    fresh.hash = records.trackHashes[index];
    records.lines.push_back(fresh);
    // Taken after push_back, which may move the lines.
    r = &records.lines.back();
    added = true;
  }
  bool changed = added;
  int64_t total = 0;
  uint32 best = UINT32_MAX;
  for (int32 i = 0; i < lapCount; i++) {
    total += laps[i];
    if (laps[i] < best) best = laps[i];
  }
  // Zero is kept out because parseRecords refuses a best lap of 0 and would reject the whole file
  // at the next start.
  if (lapCount > 0 && best > 0 && best <= (uint32)INT32_MAX && (r->bestLap < 0 || (int32)best < r->bestLap)) {
    // Set only when an earlier time is beaten; a track's first lap leaves it false.
    newBestLap = r->bestLap >= 0;
    r->bestLap = (int32)best;
    memcpy(r->date, today, strnlen(today, 10));
    r->date[strnlen(today, 10)] = 0;
    // Kept only when they belong to this lap: rising and within it.
    r->gateCount = 0;
    // The count is checked before any time is read. The rules match parseGateTimes, so what is
    // saved can be read back: for a lap of 523, 118,240,371 is kept, while 118,118 drops the whole
    // list.
    bool sound = gateTimes && gateCount > 0 && gateCount <= (int32)(sizeof r->gateTimes / sizeof r->gateTimes[0]);
    for (int32 g = 0; sound && g < gateCount; g++)
      sound = gateTimes[g] > (g ? gateTimes[g - 1] : 0) && gateTimes[g] < (int32)best;
    if (sound) {
      memcpy(r->gateTimes, gateTimes, gateCount * sizeof *gateTimes);
      r->gateCount = gateCount;
    }
    changed = true;
  }
  // Only ten laps make a full run. The sum is 64-bit, so ten 32-bit laps cannot wrap before the
  // range check.
  if (lapCount == 10 && total > 0 && total <= INT32_MAX && (r->bestRun < 0 || total < r->bestRun)) {
    r->bestRun = (int32)total;
    changed = true;
  }
  if (qualified && !r->qualified) {
    r->qualified = true;
    changed = true;
  }
  // A damaged file that could not be moved aside is the player's: never replaced.
  if (!changed || records.keepFile) return;
  // Formatted now, written by the file writer (its thread once the game runs).
  std::string text = formatRecords(records.lines);
  auto content = std::make_shared<FileContent>();
  content->bytes.assign(text.begin(), text.end());
  // Merged on the writer with what the file holds then: another game on the
  // same profile may have written it since.
  FileJob job{records.path, std::move(content), makeFoldersAboveThenWrite, recordsNotSaved};
  job.merge = mergeRecordsFile;
  postFile(std::move(job));
}

void openRecords(const char* resourcePath, const std::string& path, int32 wanted) {
  records = RecordBook();
  records.path = path;
  std::string error;
  if (!hashTracks(resourcePath, &records.trackHashes, &error)) {
    fprintf(stderr, "ravolt: %s; records are off\n", error.c_str());
    return;
  }
  // Needed before furthestOpenTrack, since trackRecord gives null while the book is off and
  // qualified tracks would not count.
  records.enabled = true;
  readRecords();
  int32 furthest = furthestOpenTrack();
  int32 first = furthest;
  if (wanted > 0) {
    // trackOpen says yes to index 0 even with no tracks, so the total is checked too.
    if (trackOpen(wanted - 1) && wanted <= trackTotal()) {
      first = wanted - 1;
    } else {
      fprintf(stderr, "ravolt: track %d is not open; open tracks: %s; starting on track %d\n", (int)wanted,
              furthest == 0 ? "1" : ("1 to " + std::to_string(furthest + 1)).c_str(), (int)(furthest + 1));
    }
  }
  firstTrackIndex = first;
}
