// The records file: its round trip, its damaged forms, a failed write that
// leaves the old file whole, the run folded into a record, and progress.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/safe_file.h"
#include "race/records.h"
#include "shell/platform/headless.h"
#include "terrain/voxel.h"
#include "tests/fixture_file.h"

namespace {

// Gives an empty string when the file cannot be opened, so a missing file shows up as a failed
// comparison and not as an exception.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A book of three tracks with made-up hashes, its file in a fresh folder.
class Records : public ::testing::Test {
protected:
  std::string folder;
  void SetUp() override {
    // Each test has a folder of its own name, emptied first so that files from an earlier run
    // cannot count. The ravolt folder inside it is not made here, so a test that begins with
    // noteRun also needs the writer to create it.
    folder = std::string(RAVOLT_TEST_TMP) + "/records_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The book and newBestLap are shared by the whole program, so both are reset before each test
    // and again in TearDown. Otherwise a later test would start with these records and this path.
    records = RecordBook();
    records.enabled = true;
    records.path = folder + "/ravolt/records";
    records.trackHashes = {0x1111, 0x2222, 0x3333};
    newBestLap = false;
  }
  void TearDown() override {
    records = RecordBook();
    newBestLap = false;
  }
  void write(const std::string& text) {
    std::filesystem::create_directories(folder + "/ravolt");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before a test reads it.
    std::ofstream(records.path, std::ios::binary) << text;
  }
  // What readRecords said on standard error.
  std::string readCapturingErrors() {
    testing::internal::CaptureStderr();
    readRecords();
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(Records, WhatIsWrittenIsReadBack) {
  // The smallest lap is 577 and the ten add up to 5943, the two times expected in the file. Track
  // index 1 is written as number 2.
  const uint32 run[10] = {612, 598, 601, 577, 590, 599, 603, 580, 588, 595};
  noteRun(1, run, 10, true, "2025-03-14");
  // Three laps are not a full run, so the total is written as "-" while the best lap, 650, still
  // counts.
  const uint32 lost[3] = {700, 650, 690};
  noteRun(0, lost, 3, false, "2025-03-15");
  std::string text = slurp(records.path);
  // The leading newline ties the match to the start of a line. As both records are looked for this
  // way, some other line has to open the file.
  EXPECT_NE(text.find("\n2 0000000000002222 577 5943 yes 2025-03-14\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n1 0000000000001111 650 - no 2025-03-15\n"), std::string::npos) << text;

  std::vector<TrackRecord> written = records.lines;
  // Emptied so that what is compared below can only have come from the file.
  records.lines.clear();
  EXPECT_EQ(readCapturingErrors(), "");
  ASSERT_EQ(records.lines.size(), written.size());
  EXPECT_EQ(formatRecords(records.lines), formatRecords(written));
  const TrackRecord* r = trackRecord(1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->bestLap, 577);
  EXPECT_EQ(r->bestRun, 5943);
  EXPECT_TRUE(r->qualified);
  EXPECT_STREQ(r->date, "2025-03-14");
  EXPECT_EQ(trackRecord(2), nullptr);
}

TEST_F(Records, ARunImprovesOnlyWhatItBeat) {
  const uint32 first[2] = {600, 590};
  noteRun(0, first, 2, false, "2025-01-01");
  EXPECT_FALSE(newBestLap) << "a first record beats nothing";
  // Ten laps of 620 make a first total of 6200 but do not beat the lap of 590. The date stays at
  // the first day because it belongs to the best lap, not to the best run.
  const uint32 slower[10] = {620, 620, 620, 620, 620, 620, 620, 620, 620, 620};
  noteRun(0, slower, 10, false, "2025-01-02");
  EXPECT_FALSE(newBestLap);
  EXPECT_EQ(trackRecord(0)->bestLap, 590);
  EXPECT_EQ(trackRecord(0)->bestRun, 6200) << "the first full run is the best run";
  EXPECT_STREQ(trackRecord(0)->date, "2025-01-01");
  const uint32 faster[1] = {589};
  // A single lap can improve the best lap but never the total, which keeps its 6200.
  noteRun(0, faster, 1, true, "2025-01-03");
  EXPECT_TRUE(newBestLap);
  EXPECT_EQ(trackRecord(0)->bestLap, 589);
  EXPECT_EQ(trackRecord(0)->bestRun, 6200);
  EXPECT_TRUE(trackRecord(0)->qualified);
  EXPECT_STREQ(trackRecord(0)->date, "2025-01-03");
  // A run without laps leaves no record; a changed track (new hash) starts afresh.
  noteRun(2, faster, 0, false, "2025-01-04");
  EXPECT_EQ(trackRecord(2), nullptr);
  // A record is found through the hash of the track's present data, so the old times no longer
  // answer for track 0.
  records.trackHashes[0] = 0x9999;
  EXPECT_EQ(trackRecord(0), nullptr);
}

TEST_F(Records, TheBestLapKeepsItsGateTimesAndAnEarlierLineStillReads) {
  const uint32 run[3] = {600, 590, 610};
  const int32 gates[3] = {150, 300, 450};
  noteRun(0, run, 3, false, "2025-01-01", gates, 3);
  std::string text = slurp(records.path);
  EXPECT_NE(text.find("\n1 0000000000001111 590 - no 2025-01-01 150,300,450\n"), std::string::npos) << text;
  records.lines.clear();
  EXPECT_EQ(readCapturingErrors(), "");
  ASSERT_NE(trackRecord(0), nullptr);
  EXPECT_EQ(trackRecord(0)->gateCount, 3);
  EXPECT_EQ(trackRecord(0)->gateTimes[2], 450);

  // A slower run keeps them; a faster one without sound gate times drops them.
  const int32 other[3] = {100, 200, 300};
  noteRun(0, run, 1, false, "2025-01-02", other, 3);
  EXPECT_EQ(trackRecord(0)->gateTimes[0], 150);
  const uint32 faster[1] = {500};
  const int32 past[2] = {200, 500};  // the last is not within the lap
  noteRun(0, faster, 1, false, "2025-01-03", past, 2);
  EXPECT_EQ(trackRecord(0)->bestLap, 500);
  EXPECT_EQ(trackRecord(0)->gateCount, 0);
  EXPECT_NE(slurp(records.path).find("\n1 0000000000001111 500 - no 2025-01-03\n"), std::string::npos);

  // A line as the earlier game wrote it reads, with no gate times.
  write("1 0000000000001111 523 5419 yes 2025-03-14\n");
  EXPECT_EQ(readCapturingErrors(), "");
  ASSERT_EQ(records.lines.size(), 1u);
  EXPECT_EQ(records.lines[0].bestLap, 523);
  EXPECT_EQ(records.lines[0].gateCount, 0);
}

TEST(RecordsGateTimes, OnlyRisingTimesWithinTheBestLapRead) {
  struct Case {
    const char* field;
    bool good;
  } cases[] = {
      {"1", true},          {"10,20,30", true},   {"589", true},        {"590", false},  {"30,20", false},
      {"10,10", false},     {"0", false},         {"10,,20", false},    {",10", false},  {"10,", false},
      {"-", false},         {"1.5", false},       {"-3", false},        {"99999999999", false},
  };
  for (const Case& c : cases) {
    std::vector<TrackRecord> lines;
    std::string error;
    bool ok = parseRecords(std::string("1 0000000000001111 590 - no - ") + c.field + "\n", &lines, &error);
    EXPECT_EQ(ok, c.good) << c.field << ": " << error;
    if (!ok) {
      EXPECT_NE(error.find("gate times"), std::string::npos) << error;
    }
  }
  std::string many;
  for (int i = 1; i <= 33; i++) {
    if (i > 1) many += ',';
    many += std::to_string(i);
  }
  std::vector<TrackRecord> lines;
  std::string error;
  EXPECT_FALSE(parseRecords("1 0000000000001111 590 - no - " + many + "\n", &lines, &error)) << "33 gates";
  EXPECT_FALSE(parseRecords("1 0000000000001111 - - no - 10\n", &lines, &error)) << "no best lap";
  EXPECT_FALSE(parseRecords("1 0000000000001111 590 - no - 10 20\n", &lines, &error)) << "eight fields";
}

TEST_F(Records, LinesOfOtherTracksAndCommentsAreKept) {
  // Track 7 has a hash that none of the three tracks has. Its line must survive the rewrite that
  // noteRun causes, while the comment, the blank line and the trailing "# old" are neither errors
  // nor records.
  write("# mine\n7 00000000000000ab 100 - no -\n\n1 0000000000001111 700 - no 2024-12-31  # old\n");
  EXPECT_EQ(readCapturingErrors(), "");
  ASSERT_EQ(records.lines.size(), 2u);
  const uint32 lap[1] = {650};
  noteRun(0, lap, 1, false, "2025-01-01");
  EXPECT_TRUE(newBestLap);
  std::string text = slurp(records.path);
  EXPECT_NE(text.find("\n7 00000000000000ab 100 - no -\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n1 0000000000001111 650 - no 2025-01-01\n"), std::string::npos) << text;
}

TEST_F(Records, ADamagedFileIsReportedOnceAndMovedAside) {
  const std::string garbled = "1 0000000000001111 650 - no \x1b[2J" + std::string(5000, 'x') + "\n";
  const char* damaged[] = {
      "1 0000000000001111 650 - no\n",                       // a field short
      "1 000000000000111 650 - no -\n",                      // hash of 15 digits
      "1 0000000000001111 6x0 - no -\n",                     // not a time
      "1 0000000000001111 0 - no -\n",                       // a lap of no time
      "1 0000000000001111 650 - maybe -\n",                  // qualified neither yes nor no
      "1 0000000000001111 650 - no 2025-13-01\n",            // no such month
      "0 0000000000001111 650 - no -\n",                     // no track 0
      "1 0000000000001111 650 - no -\n1 0000000000001111 600 - no -\n",  // twice
      "1 0000000000001111 99999999999 - no -\n",             // beyond 32 bits
      garbled.c_str(),                                       // a long field of terminal codes
  };
  int n = 0;
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    // Clears the copy the previous case moved aside, so that the name ending in .bad is free
    // again.
    std::filesystem::remove_all(folder + "/ravolt");
    write(text);
    // Only the second case finds .bad already taken. n is 2 from here on in that case, which is
    // what the check further down tests.
    if (n++ == 1) write(text), std::ofstream(records.path + ".bad") << "an earlier one";
    std::string said = readCapturingErrors();
    EXPECT_TRUE(records.lines.empty());
    // A search from the end that may start only at position 0 succeeds just when the message
    // begins with this text.
    EXPECT_EQ(said.rfind("ravolt: " + records.path + ": line ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // The allowance fits the path twice and a short text, far less than the 5000 letters of the
    // garbled field.
    EXPECT_LT(said.size(), 2 * records.path.size() + 200) << "the message quotes a field only in part";
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << "and never a control character";
    EXPECT_FALSE(std::filesystem::exists(records.path));
    if (n == 2) {
      EXPECT_EQ(slurp(records.path + ".bad"), "an earlier one") << "an earlier copy is never replaced";
      EXPECT_EQ(slurp(records.path + ".bad.2"), text);
    } else {
      EXPECT_EQ(slurp(records.path + ".bad"), text);
    }
    // The game goes on: the next run writes a fresh file.
    const uint32 lap[1] = {650};
    noteRun(0, lap, 1, false, "2025-01-01");
    EXPECT_NE(slurp(records.path).find("\n1 0000000000001111 650 - no 2025-01-01\n"), std::string::npos);
  }
}

TEST_F(Records, ADamagedFileThatCannotBeMovedAsideIsNeverWrittenOver) {
  write("1 0000000000001111 6x0 - no -\n");
  // Takes .bad and then .bad.2 to .bad.99, the same naming as in the test above, where the second
  // copy became .bad.2.
  for (int n = 1; n < 100; n++)  // every name it could move to is taken
    std::ofstream(records.path + (n == 1 ? std::string(".bad") : ".bad." + std::to_string(n))) << "earlier";
  std::string said = readCapturingErrors();
  EXPECT_NE(said.find("not saved"), std::string::npos) << said;
  // The run qualifies track 0, so track 1 opens for this session even though nothing may be
  // written to disk.
  const uint32 lap[1] = {650};
  noteRun(0, lap, 1, true, "2025-01-01");
  EXPECT_EQ(slurp(records.path), "1 0000000000001111 6x0 - no -\n") << "the player's file stays as it was";
  EXPECT_TRUE(trackOpen(1)) << "the session still counts the run";
}

TEST_F(Records, AnUnreadableFileIsMovedAsideAndAMissingOneIsNoRecord) {
  EXPECT_EQ(readCapturingErrors(), "") << "a first run says nothing";
  EXPECT_TRUE(records.lines.empty());
  std::filesystem::create_directories(records.path);  // a folder where the file should be
  std::string said = readCapturingErrors();
  EXPECT_NE(said.find("is a directory"), std::string::npos) << said;
  EXPECT_TRUE(std::filesystem::is_directory(records.path + ".bad"));
  // The folder just moved aside holds the name .bad, so it is removed to let the next case use it.
  std::filesystem::remove_all(folder + "/ravolt");
  // Two MiB of "#" form one valid comment line, so only the file's length can be the reason to
  // refuse it.
  write(std::string(2 << 20, '#'));  // longer than any records file
  said = readCapturingErrors();
  EXPECT_NE(said.find(records.path), std::string::npos) << said;
  EXPECT_TRUE(std::filesystem::exists(records.path + ".bad"));
}

TEST_F(Records, AFailedWriteLeavesTheOldFileWhole) {
  const uint32 lap[1] = {650};
  noteRun(0, lap, 1, false, "2025-01-01");
  std::string before = slurp(records.path);
  ASSERT_FALSE(before.empty());
  // Enough lines that the file cannot be written under a small file-size limit.
  for (int t = 10; t < 400; t++) {
    TrackRecord r;
    r.track = t;
    r.hash = (uint64_t)t;
    records.lines.push_back(r);
  }
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  small.rlim_cur = before.size() + 100;
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  bool written = writeRecords(&error);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  EXPECT_NE(error.find(records.path), std::string::npos) << error;
  EXPECT_EQ(slurp(records.path), before);
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/ravolt"))
    if (entry.path().filename() != ".records.lock") {  // the lock beside it stays
      EXPECT_EQ(entry.path().filename(), "records") << "no temporary is left behind";
    }
}

TEST_F(Records, MergingKeepsTheBetterOfEachSide) {
  struct Case {
    const char* disk;
    const char* ours;
    const char* merged;
  } cases[] = {
      // the better lap with its own date, the better run from either side, qualified from either
      {"1 0000000000001111 500 6000 no 2025-01-01", "1 0000000000001111 520 5900 yes 2025-03-01",
       "1 0000000000001111 500 5900 yes 2025-01-01"},
      {"1 0000000000001111 520 - yes 2025-03-01", "1 0000000000001111 500 6000 no 2025-01-01",
       "1 0000000000001111 500 6000 yes 2025-01-01"},
      // the same lap: the newer date
      {"1 0000000000001111 500 - no 2025-01-01", "1 0000000000001111 500 - no 2025-02-01",
       "1 0000000000001111 500 - no 2025-02-01"},
      // a side without a lap or a run takes the other's
      {"1 0000000000001111 - - yes -", "1 0000000000001111 500 6000 no 2025-01-01",
       "1 0000000000001111 500 6000 yes 2025-01-01"},
      // another hash is another track: both kept
      {"1 0000000000009999 400 - no 2024-01-01", "1 0000000000001111 500 - no 2025-01-01",
       "1 0000000000009999 400 - no 2024-01-01\n1 0000000000001111 500 - no 2025-01-01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.disk) + " + " + c.ours);
    std::vector<TrackRecord> disk, ours, want;
    std::string error;
    ASSERT_TRUE(parseRecords(c.disk, &disk, &error)) << error;
    ASSERT_TRUE(parseRecords(c.ours, &ours, &error)) << error;
    ASSERT_TRUE(parseRecords(c.merged, &want, &error)) << error;
    EXPECT_EQ(formatRecords(mergeRecords(disk, ours)), formatRecords(want));
    // Either game may write last: the file ends the same but for the order of lines.
    std::vector<TrackRecord> other = mergeRecords(ours, disk);
    ASSERT_EQ(other.size(), want.size());
    for (const TrackRecord& r : want) {
      auto same = std::find_if(other.begin(), other.end(),
                               [&](const TrackRecord& o) { return formatRecords({o}) == formatRecords({r}); });
      EXPECT_NE(same, other.end()) << formatRecords({r});
    }
  }
}

// Two games on one profile, each in its own process, each having read the
// file once at its start as the game does, then finishing runs on its own
// track while the other does: neither loses a best lap.
TEST_F(Records, TwoGamesWritingAtOnceLoseNothing) {
  std::filesystem::create_directories(folder + "/ravolt");
  const int runs = 40;
  pid_t games[2];
  for (int g = 0; g < 2; g++) {
    games[g] = fork();
    ASSERT_GE(games[g], 0);
    if (games[g] == 0) {
      readRecords();
      for (int i = 0; i < runs; i++) {
        const uint32 lap[1] = {(uint32)(900 - i - g * 100)};  // each run a new best
        noteRun(g == 0 ? 0 : 2, lap, 1, g == 1 && i == runs - 1, "2025-05-05");
      }
      _exit(0);
    }
  }
  for (pid_t game : games) {
    int status = 0;
    ASSERT_EQ(waitpid(game, &status, 0), game);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  readRecords();
  ASSERT_NE(trackRecord(0), nullptr) << slurp(records.path);
  ASSERT_NE(trackRecord(2), nullptr) << slurp(records.path);
  EXPECT_EQ(trackRecord(0)->bestLap, 900 - (runs - 1));
  EXPECT_EQ(trackRecord(2)->bestLap, 800 - (runs - 1));
  EXPECT_TRUE(trackRecord(2)->qualified);
  EXPECT_FALSE(std::filesystem::exists(records.path + ".bad"));
}

// A write that fails part way, at each step, as a full disk, a read-only
// folder or a failing disk does: the old file stays whole, no temporary is
// left, and the error names the file and the system's reason.
TEST_F(Records, EveryFailedStepLeavesTheOldFileAndSaysWhy) {
  const uint32 lap[1] = {650};
  noteRun(0, lap, 1, false, "2025-01-01");
  const std::string before = slurp(records.path);
  struct Case {
    headless::WriteStep step;
    int error;
    int64 after;
  } cases[] = {
      {headless::WRITE_CREATE, EROFS, 0}, {headless::WRITE_CREATE, EACCES, 0}, {headless::WRITE_DATA, ENOSPC, 0},
      {headless::WRITE_DATA, ENOSPC, 40},  {headless::WRITE_DATA, EIO, 10},     {headless::WRITE_SYNC, EIO, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(strerror(c.error));
    records.lines[0].bestLap = 600;
    headless::failWrites(c.step, c.error, c.after);
    std::string error;
    bool written = writeRecords(&error);
    headless::failWrites(c.step, 0);
    EXPECT_FALSE(written);
    EXPECT_EQ(error.rfind(records.path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(strerror(c.error)), std::string::npos) << error;
    EXPECT_EQ(slurp(records.path), before);
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/ravolt")) {
      std::string name = entry.path().filename();
      EXPECT_TRUE(name == "records" || name == ".records.lock") << name;
    }
  }
  // The game goes on: the next write that can be made is.
  std::string error;
  EXPECT_TRUE(writeRecords(&error)) << error;
  EXPECT_NE(slurp(records.path).find(" 600 "), std::string::npos);
}

TEST_F(Records, OpenTracksRunUpToTheFurthestQualified) {
  EXPECT_TRUE(trackOpen(0));
  EXPECT_FALSE(trackOpen(1));
  EXPECT_EQ(furthestOpenTrack(), 0);
  const uint32 lap[1] = {650};
  noteRun(0, lap, 1, true, "2025-01-01");  // qualifying opens the next track, for later launches too
  EXPECT_TRUE(trackOpen(1));
  EXPECT_FALSE(trackOpen(2));
  EXPECT_EQ(furthestOpenTrack(), 1);
  noteRun(1, lap, 1, false, "2025-01-01");  // a run that does not qualify opens nothing
  EXPECT_FALSE(trackOpen(2));
  // Tracks count from 0 here, so qualifying the last one, index 2, has no next track to open and
  // the furthest stays at 2.
  noteRun(2, lap, 1, true, "2025-01-01");  // a later track qualified opens those before it
  EXPECT_TRUE(trackOpen(1));
  EXPECT_TRUE(trackOpen(2));
  EXPECT_FALSE(trackOpen(3)) << "the file has three tracks";
  EXPECT_EQ(furthestOpenTrack(), 2);
  records.lines.clear();
  // With no lines left, the session's own progress is enough to keep track 1 open.
  records.sessionFurthest = 1;  // reached by qualifying track 1 in this run of the game
  EXPECT_TRUE(trackOpen(1));
  EXPECT_FALSE(trackOpen(2));
  records.enabled = false;  // the tools: no record counts
  records.sessionFurthest = 0;
  noteRun(2, lap, 1, true, "2025-01-01");
  EXPECT_EQ(furthestOpenTrack(), 0);
}

// An absolute XDG_DATA_HOME is used as it is, while a relative one is ignored in favour of
// .local/share under HOME.
TEST_F(Records, ThePathFollowsXdgDataHome) {
  const char* saved = getenv("XDG_DATA_HOME");
  // The values are copied because the setenv calls below may invalidate what getenv returned. The
  // old pointers are later only tested for null, to tell a variable that was unset from one that
  // was empty.
  std::string keep = saved ? saved : "";
  const char* savedHome = getenv("HOME");
  std::string home = savedHome ? savedHome : "";
  setenv("XDG_DATA_HOME", "/somewhere/data", 1);
  EXPECT_EQ(recordsPath(), "/somewhere/data/ravolt/records");
  setenv("XDG_DATA_HOME", "relative/data", 1);
  setenv("HOME", "/home/player", 1);
  EXPECT_EQ(recordsPath(), "/home/player/.local/share/ravolt/records");
  if (saved) setenv("XDG_DATA_HOME", keep.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  if (savedHome) setenv("HOME", home.c_str(), 1); else unsetenv("HOME");
}

TEST(RecordsHash, EachTrackHasTheHashOfItsOwnBytes) {
  // With no bytes the result is the hash's starting value, and the null pointer is never read.
  EXPECT_EQ(fnv1a64(nullptr, 0), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a64((const uint8_t*)"a", 1), 0xaf63dc4c8601ec8cull);
  FixtureLayout lay;
  FixtureRecipe recipe = validFixture(3);
  std::vector<uint8_t> bytes = makeResourceFile(recipe, &lay);
  std::string path = writeFixture("records_hash.dat", bytes);
  std::vector<uint64_t> hashes;
  std::string error;
  ASSERT_TRUE(hashTracks(path.c_str(), &hashes, &error)) << error;
  ASSERT_EQ(hashes.size(), 3u);
  for (int t = 0; t < 3; t++)
    EXPECT_EQ(hashes[t], fnv1a64(bytes.data() + lay.tracks[t].record, lay.tracks[t].end - lay.tracks[t].record));
  // A change in track 2 changes its hash only.
  recipe.tracks[1].info[10] += 1;
  std::string changed = writeFixture("records_hash2.dat", makeResourceFile(recipe));
  std::vector<uint64_t> after;
  ASSERT_TRUE(hashTracks(changed.c_str(), &after, &error)) << error;
  // Tracks 1 and 3 keep their hashes although a neighbour changed, so a change to one track leaves
  // the players' records on the others valid.
  EXPECT_EQ(after[0], hashes[0]);
  EXPECT_NE(after[1], hashes[1]);
  EXPECT_EQ(after[2], hashes[2]);
}

}  // namespace
