// The player's records and progress, kept between runs of the game in a small
// text file, $XDG_DATA_HOME/ravolt/records (default ~/.local/share/ravolt/records):
//
//   # ravolt records: TRACK HASH BEST-LAP BEST-RUN QUALIFIED DATE [GATE-TIMES]
//   1 3f0c2a9d81e4b657 523 5419 yes 2025-03-14 118,240,371
//
// One line per track: its number in game2.dat (from 1) and the FNV-1a 64 hash
// of its entry's bytes there (16 hex digits), so a changed track starts
// afresh; the best lap and the best full ten-lap run in tenths of a second
// ("-" for none); whether the track has been qualified ("yes" or "no"); the
// local date of the best lap ("-" for none); optionally the best lap's
// times at its gates, tenths from the lap's start joined by commas (a line
// without them, as earlier games wrote, has none). '#' starts a comment. Lines of
// tracks the current game2.dat does not have are kept as they are.
//
// Only the game reads and writes it (start-up enables it); the tools and the
// tests, unless they ask, never touch it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/hash.h"

#include "shell/platform/be_types.h"

struct TrackRecord {
  int32 track = 0;        // from 1
  uint64_t hash = 0;      // of the track's bytes in the resource file
  int32 bestLap = -1;     // tenths; -1 none
  int32 bestRun = -1;     // tenths of a full ten-lap run; -1 none
  bool qualified = false;
  char date[11] = "-";    // YYYY-MM-DD of the best lap, or "-"
  int32 gateCount = 0;    // gate times kept with the best lap
  int32 gateTimes[32] = {};  // tenths from the best lap's start at each gate, rising
};

struct RecordBook {
  bool enabled = false;               // the game's own run: read, shown and written
  std::string path;                   // the records file
  std::vector<TrackRecord> lines;     // as read, then as this run changed them
  std::vector<uint64_t> trackHashes;  // one per track of the resource file, in file order, then the add-ons'
  int32 campaignTracks = -1;          // how many of them are game2.dat's; -1: all
  int32 sessionFurthest = 0;          // furthest track reached by qualifying since start (from 0)
  bool keepFile = false;              // a damaged file could not be moved aside: never write over it
};
extern RecordBook records;
// A lap of the run that just ended beat the track's best lap (report card).
extern bool newBestLap;

// $XDG_DATA_HOME/ravolt/records; a relative XDG_DATA_HOME is ignored and
// ~/.local/share is used, as for the settings file.
std::string recordsPath();

// The hash of every track entry of a resource file (its record, info array,
// size words and pictures), in file order; false with error when the file
// cannot be walked.
bool hashTracks(const char* resourcePath, std::vector<uint64_t>* hashes, std::string* error);

// The file's text and back. parseRecords is false, with error = "line 3:
// what is wrong", for any line it cannot read.
bool parseRecords(const std::string& text, std::vector<TrackRecord>* lines, std::string* error);
std::string formatRecords(const std::vector<TrackRecord>& lines);

// Two games on one profile: what the file holds when a game writes it is
// merged with what that game has. Per track (number and hash) the better
// lap with its date (the newer date for the same lap), the better run, and
// qualified if either says so; lines only one side has are kept.
TrackRecord mergeRecord(const TrackRecord& a, const TrackRecord& b);
std::vector<TrackRecord> mergeRecords(const std::vector<TrackRecord>& onDisk, const std::vector<TrackRecord>& ours);
// The file writer's merge for the records file (FileJob::merge): a file
// damaged since start-up is moved aside and this game's records written.
void mergeRecordsFile(const std::string& path, const std::vector<uint8_t>* onDisk, std::vector<uint8_t>* bytes);

// Reads records.path into records.lines. A missing file is no record; a
// damaged or unreadable one is reported once on standard error, moved aside
// as records.bad (never over an earlier one) and the game goes on without it.
void readRecords();
// Writes records.lines, merged with the file (see mergeRecordsFile), to
// records.path, all or nothing, on the caller; false with error.
bool writeRecords(std::string* error);

// The record of track index (from 0) of the current resource file; null
// when it has none or the book is not enabled.
const TrackRecord* trackRecord(int32 index);
// Open: track 1, any track up to the furthest qualified one, any reached
// by qualifying in this session, and every add-on track.
bool trackOpen(int32 index);
// Of the campaign's tracks (game2.dat's).
int32 furthestOpenTrack();
// Every track: game2.dat's, then the add-ons'.
int32 trackTotal();
// game2.dat's tracks: the indexes before the add-ons'.
int32 campaignTotal();
// Track index (from 0) is an add-on's, after the campaign's.
bool isAddOnTrack(int32 index);
// Appends the add-on tracks' hashes after the campaign's (index
// campaignTotal() on): their records are kept by number and hash as any.
void addAddOnTracks(const std::vector<uint64_t>& hashes);

// Folds a finished run into track index's record (best lap, full run,
// qualified, date = today) and writes the file when it changed. Sets
// newBestLap when a lap beat an earlier best lap. The run's fastest lap's
// gate times (gateCount of them), when given, go with a new best lap.
void noteRun(int32 index, const uint32* laps, int32 lapCount, bool qualified, const char* today,
             const int32* gateTimes = nullptr, int32 gateCount = 0);
// This session's best lap and medal on each track (index from 0), for the
// end page's totals; medal 3 gold .. 1 bronze, 0 none.
struct SessionBest {
  int32 lap = -1;  // tenths; -1 none
  int32 medal = 0;
};
const int32 SESSION_TRACKS = 64;
extern SessionBest sessionBests[SESSION_TRACKS];

// Today's local date, YYYY-MM-DD.
void todayText(char out[11]);

// Start-up: hashes the resource file's tracks, reads the records from path,
// enables the book and picks the first track (firstTrackIndex): `wanted`
// (from 1; 0 none) when it is open, else the furthest open one, saying so.
void openRecords(const char* resourcePath, const std::string& path, int32 wanted);
