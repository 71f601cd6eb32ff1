// The background file writer: what is posted is on disk once it is stopped,
// a newer post for a waiting path replaces it, paths keep their posting
// order, a failure is reported on its thread, and with no worker the post
// writes on the caller; a drain with a time limit gives up on a write that
// hangs. The worker is a thread: these run under TSan.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/file_writer.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::shared_ptr<FileContent> text(const std::string& t) {
  auto c = std::make_shared<FileContent>();
  c->bytes.assign(t.begin(), t.end());
  return c;
}

// The writing thread's record of what it did; read once the worker has ended.
std::vector<std::string> prepared, failures;

bool note(const std::string& path, std::string*) {
  prepared.push_back(std::filesystem::path(path).filename());
  return true;
}
void noteFailure(const std::string& error) { failures.push_back(error); }

// Holds the worker inside its first job until the test lets it go.
std::mutex gateLock;
std::condition_variable gateOpened;
bool gateOpen = false, gateReached = false;
bool gate(const std::string& path, std::string* error) {
  std::unique_lock<std::mutex> held(gateLock);
  gateReached = true;
  gateOpened.notify_all();
  gateOpened.wait(held, [] { return gateOpen; });
  return note(path, error);
}

class ThreadsFileWriter : public ::testing::Test {
protected:
  std::string folder;
  void SetUp() override {
    folder = std::string(RAVOLT_TEST_TMP) + "/file_writer/" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    prepared.clear();
    failures.clear();
    gateOpen = gateReached = false;
  }
  void TearDown() override { stopFileWriter(); }
  std::string at(const std::string& name) { return folder + "/" + name; }
};

TEST_F(ThreadsFileWriter, WaitingPostsOfAPathCoalesceAndPathsKeepTheirOrder) {
  ASSERT_TRUE(startFileWriter());
  ASSERT_TRUE(fileWriterRunning());
  ASSERT_TRUE(postFile({at("gate"), text("g"), gate, noteFailure}));
  {
    std::unique_lock<std::mutex> held(gateLock);
    gateOpened.wait(held, [] { return gateReached; });
  }
  // The worker is held in a write: every post below only waits its turn.
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"a", "first a"}, {"b", "b"}, {"a", "second a"}, {"c", "c"}, {"b", "last b"}})
    EXPECT_TRUE(postFile({at(name), text(bytes), note, noteFailure}));
  EXPECT_FALSE(std::filesystem::exists(at("a")));
  {
    std::lock_guard<std::mutex> held(gateLock);
    gateOpen = true;
  }
  gateOpened.notify_all();
  stopFileWriter();
  EXPECT_FALSE(fileWriterRunning());
  EXPECT_EQ(prepared, (std::vector<std::string>{"gate", "a", "b", "c"}));
  EXPECT_EQ(slurp(at("a")), "second a");
  EXPECT_EQ(slurp(at("b")), "last b");
  EXPECT_EQ(slurp(at("c")), "c");
  EXPECT_TRUE(failures.empty());
}

TEST_F(ThreadsFileWriter, SharedContentIsMadeOnceOnTheWorkerAndFailuresAreReportedThere) {
  ASSERT_TRUE(startFileWriter());
  static std::atomic<int> made{0};
  made = 0;
  auto content = std::make_shared<FileContent>();
  content->make = [](std::vector<uint8_t>* bytes) {
    made++;
    *bytes = {'r', 'u', 'n'};
  };
  std::filesystem::create_directories(at("folder-in-the-way"));
  EXPECT_TRUE(postFile({at("last"), content, nullptr, noteFailure}));
  EXPECT_TRUE(postFile({at("folder-in-the-way"), content, nullptr, noteFailure}));
  EXPECT_TRUE(postFile({at("best"), std::move(content), nullptr, noteFailure}));
  drainFileWriter();
  EXPECT_EQ(made.load(), 1);
  EXPECT_EQ(slurp(at("last")), "run");
  EXPECT_EQ(slurp(at("best")), "run");
  stopFileWriter();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], at("folder-in-the-way") + ": is a directory");
  EXPECT_TRUE(std::filesystem::is_directory(at("folder-in-the-way")));
}

TEST_F(ThreadsFileWriter, WithoutTheWorkerAPostIsWrittenOnTheCaller) {
  // Before it starts and after it stops: at once, and a failure is the result.
  for (bool afterStop : {false, true}) {
    if (afterStop) {
      ASSERT_TRUE(startFileWriter());
      stopFileWriter();
    }
    failures.clear();
    EXPECT_TRUE(postFile({at("deep/er/file"), text("now"), makeFoldersAbove, noteFailure}));
    EXPECT_EQ(slurp(at("deep/er/file")), "now");
    std::filesystem::create_directories(at("in-the-way"));
    EXPECT_FALSE(postFile({at("in-the-way"), text("x"), nullptr, noteFailure}));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("is a directory"), std::string::npos);
    std::filesystem::remove_all(at("deep"));
  }
  // A folder that cannot be made is said by the preparation, and nothing is written.
  std::ofstream(at("plain")) << "a file";
  std::string error;
  EXPECT_FALSE(makeFoldersAbove(at("plain/sub/file"), &error));
  EXPECT_EQ(error.rfind(at("plain/sub/file") + ": cannot create its folder: ", 0), 0u) << error;
}

}  // namespace

// The end of a game that cannot wait for ever (its display is gone): the
// drain gives up at its time limit while a write hangs, and reports when all
// is written.
TEST_F(ThreadsFileWriter, ATimedDrainGivesUpOnAHeldWriteAndSaysWhenAllIsWritten) {
  ASSERT_TRUE(startFileWriter());
  ASSERT_TRUE(postFile({at("gate"), text("g"), gate, noteFailure}));
  ASSERT_TRUE(postFile({at("after"), text("after"), note, noteFailure}));
  {
    std::unique_lock<std::mutex> held(gateLock);
    gateOpened.wait(held, [] { return gateReached; });
  }
  EXPECT_FALSE(drainFileWriterFor(50));
  EXPECT_FALSE(std::filesystem::exists(at("after")));
  {
    std::lock_guard<std::mutex> held(gateLock);
    gateOpen = true;
  }
  gateOpened.notify_all();
  EXPECT_TRUE(drainFileWriterFor(10000));
  EXPECT_EQ(slurp(at("after")), "after");
  EXPECT_TRUE(fileWriterRunning());  // a drain does not stop the worker
}
