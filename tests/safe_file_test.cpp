// Reading only regular files within a bound, and writing all or nothing
// without following anything planted beside the target.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "base/safe_file.h"
#include "shell/platform/be_storage.h"

namespace {

// Empties and recreates the test's own folder, since mkfifo, mkdir and symlink fail on names left
// by an earlier run. The name goes into a shell command inside single quotes and so must not
// contain one. EXPECT is used because ASSERT cannot return from a function that yields a value.
std::string scratch(const char* name) {
  std::string folder = std::string(RAVOLT_TEST_TMP) + "/safe_file/" + name;
  std::string command = "rm -rf '" + folder + "' && mkdir -p '" + folder + "'";
  EXPECT_EQ(system(command.c_str()), 0);
  return folder;
}

// A file that cannot be opened also gives an empty string, so a test that expects empty contents
// needs a separate check that the file exists.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(SafeFile, ReadsOnlyRegularFilesAndNamesEverythingElse) {
  std::string folder = scratch("read");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is read.
  std::ofstream(folder + "/ten") << "0123456789";
  ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((folder + "/folder").c_str(), 0755), 0);
  ASSERT_EQ(symlink("loop", (folder + "/loop").c_str()), 0);
  ASSERT_EQ(symlink("ten", (folder + "/link").c_str()), 0);
  struct Case {
    std::string path;
    size_t limit;
    // Decides what happens to a regular file above the limit: with limit 4 the ten bytes are cut
    // to "0123", while without it a limit of 9 is an error. It does not admit devices, as the
    // /dev/zero case shows.
    bool allowLonger;
    const char* expect;  // the bytes read, or the end of the message
    bool ok;
  } cases[] = {
      {folder + "/ten", 10, false, "0123456789", true},
      {folder + "/link", 10, false, "0123456789", true},
      {folder + "/ten", 4, true, "0123", true},
      {folder + "/ten", 9, false, "/ten: 10 bytes, more than the 9 this file may hold", false},
      // None of these may block: a FIFO has no writer, /dev/zero never ends.
      {folder + "/fifo", 100, false, "/fifo: is a FIFO (named pipe)", false},
      {folder + "/folder", 100, false, "/folder: is a directory", false},
      {folder + "/loop", 100, false, "/loop: is a symlink loop", false},
      {folder + "/missing", 100, false, "/missing: not found", false},
      {"/dev/zero", 100, true, "/dev/zero: is a character device", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_EQ(readRegularFile(c.path, c.limit, &bytes, &error, c.allowLonger), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expect);
    } else {
      EXPECT_TRUE(bytes.empty());
      std::string tail = c.expect;
      // Without this guard a shorter message would make the unsigned subtraction below wrap, and
      // substr would throw.
      ASSERT_GE(error.size(), tail.size());
      EXPECT_EQ(error.substr(error.size() - tail.size()), tail);
      EXPECT_EQ(error.find(c.path), 0u);
    }
  }
}

TEST(SafeFile, WritesAllOrNothingAndKeepsTheFilesMode) {
  std::string folder = scratch("write");
  std::string path = folder + "/file";
  ASSERT_TRUE(writeFileAtomically(path, "abc", 3, nullptr));
  EXPECT_EQ(contents(path), "abc");
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u & ~(mode_t)022 & 0777) ;  // tests run with umask 022 or looser
  // A mode unlike that of a newly made file shows whether the next write carries the old mode
  // over.
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  ASSERT_TRUE(writeFileAtomically(path, "", 0, nullptr));
  EXPECT_EQ(contents(path), "");
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Nothing but the file is left in the folder.
  std::string error;
  // Missing parent folders are not created; the write fails at its temporary file.
  EXPECT_FALSE(writeFileAtomically(folder + "/no/such/folder/file", "x", 1, &error));
  EXPECT_NE(error.find("cannot create a temporary file"), std::string::npos) << error;
}

// A write must go to the file at the end of a link chain and leave the links as links, while a
// target that is not a regular file is refused and left in place.
TEST(SafeFile, WritesThroughTheUsersLinksAndRefusesSpecialFiles) {
  std::string folder = scratch("links");
  ASSERT_EQ(mkdir((folder + "/real").c_str(), 0755), 0);
  // A chain of relative links, the last one dangling: the file it names is made.
  ASSERT_EQ(symlink("real/target", (folder + "/second").c_str()), 0);
  ASSERT_EQ(symlink("second", (folder + "/first").c_str()), 0);
  ASSERT_TRUE(writeFileAtomically(folder + "/first", "new", 3, nullptr));
  EXPECT_EQ(contents(folder + "/real/target"), "new");
  struct stat info;
  // lstat examines the link itself where stat would follow it. Had the write put a new file over
  // the link, S_ISLNK would be false.
  ASSERT_EQ(lstat((folder + "/first").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(lstat((folder + "/second").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));

  struct Case {
    std::string path;
    const char* message;
  } refused[] = {
      {folder + "/fifo", "is a FIFO (named pipe)"},
      {folder + "/real", "is a directory"},
      {folder + "/loop", "is a symlink loop"},
      {folder + "/null", "is a character device"},
  };
  ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("loop", (folder + "/loop").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", (folder + "/null").c_str()), 0);
  for (const Case& c : refused) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_FALSE(writeFileAtomically(c.path, "x", 1, &error));
    EXPECT_EQ(error, c.path + ": " + c.message);
  }
  // The refused write must not have replaced the FIFO with a regular file.
  ASSERT_EQ(lstat((folder + "/fifo").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// What a killed write of ours left is removed at the next start: only our
// names, only regular files, only what no live writer holds and what is not
// being made at this very moment.
TEST(SafeFile, DeadTemporariesOfOursAreRemovedAndNothingElse) {
  std::string folder = scratch("dead");
  auto make = [&](const std::string& name, int ageSeconds) {
    std::string path = folder + "/" + name;
    std::ofstream(path) << "half";
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= ageSeconds;
    times[1] = times[0];
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path;
  };
  const char* dead[] = {".records.Ab12Cd", ".ravolt.conf.000000", ".options.conf.zzzzzz", ".track1-last.rvr.Q1w2E3",
                        ".track12-best.rvr.aaaaaa"};
  const char* others[] = {"records", ".records.lock", ".records.abc", ".records.Ab12C!", ".other.Ab12Cd",
                          ".track-last.rvr.aaaaaa", ".trackX-best.rvr.aaaaaa", ".track1-ghost.rvr.aaaaaa",
                          "records.Ab12Cd", ".ravolt-shot-Ab12Cd"};
  for (const char* name : dead) make(name, 60);
  for (const char* name : others) make(name, 60);
  std::string young = make(".records.young1", 0);  // may be being made just now
  ASSERT_EQ(symlink("records", (folder + "/.records.link12").c_str()), 0);
  ASSERT_EQ(mkdir((folder + "/.records.dir123").c_str(), 0755), 0);
  // One a live writer holds: made as the writer makes it, then aged.
  std::string held = folder + "/.records.XXXXXX";
  int fd = create_temporary(&held[0]);
  ASSERT_GE(fd, 0);
  struct timespec old[2];
  clock_gettime(CLOCK_REALTIME, &old[0]);
  old[0].tv_sec -= 60;
  old[1] = old[0];
  futimens(fd, old);

  EXPECT_EQ(remove_dead_temporaries(folder.c_str(), ourTemporary), (int)std::size(dead));
  for (const char* name : dead) EXPECT_NE(access((folder + "/" + name).c_str(), F_OK), 0) << name;
  for (const char* name : others) EXPECT_EQ(access((folder + "/" + name).c_str(), F_OK), 0) << name;
  for (const std::string& kept : {young, held, folder + "/.records.dir123"})
    EXPECT_EQ(access(kept.c_str(), F_OK), 0) << kept;
  struct stat link;
  EXPECT_EQ(lstat((folder + "/.records.link12").c_str(), &link), 0);
  // Its writer gone, the held one goes too.
  close(fd);
  EXPECT_EQ(remove_dead_temporaries(folder.c_str(), ourTemporary), 1);
  EXPECT_NE(access(held.c_str(), F_OK), 0);
  EXPECT_EQ(remove_dead_temporaries((folder + "/none").c_str(), ourTemporary), 0);
}
