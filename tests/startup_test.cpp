// The command line, the program's folder, the processor figure and the data-folder search.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "shell/startup.h"

namespace {

CommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "ravolt");
  CommandLine line;
  bool ok = parseCommandLine((int)args.size(), const_cast<char**>(args.data()), &line);
  EXPECT_EQ(ok, line.error.empty());
  return line;
}

std::string tempFolder(const char* name) {
  std::string folder = std::string(RAVOLT_TEST_TMP) + "/startup/" + name;
  std::string command = "rm -rf '" + folder + "' && mkdir -p '" + folder + "'";
  EXPECT_EQ(system(command.c_str()), 0);
  return folder;
}

std::string currentFolder() {
  char path[PATH_MAX];
  return getcwd(path, sizeof path) ? path : "";
}

}  // namespace

TEST(Startup, ThePowerArgument) {
  struct Case { const char* text; bool read; double power; };
  const Case cases[] = {{"25", true, 25.0}, {"2.5e1", true, 25.0}, {"fast", false, 10.0},
                        {"12abc", true, 12.0}, {"-3", true, -3.0}};
  for (const Case& c : cases) {
    double power = 10.0;
    EXPECT_EQ(readPower(c.text, &power), c.read) << c.text;
    EXPECT_EQ(power, c.power) << c.text;
    CommandLine line = parse({c.text});
    EXPECT_TRUE(line.hasPower);
    EXPECT_EQ(line.power, c.power) << c.text;
  }
  EXPECT_FALSE(parse({}).hasPower);
  EXPECT_FALSE(parse({"inf"}).error.empty());
}

TEST(Startup, OptionsComeBeforeThePower) {
  CommandLine line = parse({"--data", "/opt/tracks", "--scale", "3", "25", "--help", "junk"});
  EXPECT_EQ(line.dataDir, "/opt/tracks");
  EXPECT_EQ(line.scale, 3);
  EXPECT_EQ(line.power, 25.0);
  EXPECT_FALSE(line.help);  // after the power: ignored
  EXPECT_TRUE(parse({"--help"}).help);
  EXPECT_TRUE(parse({"--version"}).version);
  for (std::vector<const char*> bad : std::vector<std::vector<const char*>>{
           {"--scale", "0"}, {"--scale", "9"}, {"--scale", "2x"}, {"--scale"}, {"--data"},
           {"--data", ""}, {"--fast"}}) {
    CommandLine wrong = parse(bad);
    EXPECT_FALSE(wrong.error.empty()) << bad[0];
  }
}

// The platform reports the clock in Hz through a signed 32-bit field: a
// clock above 2.147 GHz arrives wrapped (negative) and gives its MHz; any
// clock that fits (or none) gives the unscaled figure 2147.
TEST(Startup, ProcessorFigureFromTheClockSpeed) {
  for (int64 mhz = 2148; mhz <= 4294; mhz += 73) {
    const int64 reported = (int32)(uint32)(mhz * 1000000);
    ASSERT_LT(reported, 0) << mhz;
    EXPECT_EQ(processorFromClock(reported), mhz) << mhz;
  }
  for (int64 hz : {0LL, 1LL, 800000000LL, 2147000000LL, 2147483647LL}) EXPECT_EQ(processorFromClock(hz), 2147) << hz;
}

TEST(Startup, TheProgramFolderBecomesTheWorkingFolder) {
  std::string saved = currentFolder();
  std::string folder = tempFolder("apps/game");
  EXPECT_TRUE(enterProgramFolder((folder + "/run").c_str()));
  EXPECT_EQ(currentFolder(), folder);
  EXPECT_FALSE(enterProgramFolder("build/ravolt"));  // relative: unchanged
  EXPECT_EQ(currentFolder(), folder);
  EXPECT_FALSE(enterProgramFolder("/ravolt"));  // only the first '/'
  EXPECT_EQ(currentFolder(), folder);
  EXPECT_FALSE(enterProgramFolder("/no/such/folder/run"));
  EXPECT_EQ(currentFolder(), folder);
  ASSERT_EQ(chdir(saved.c_str()), 0);
}

TEST(Startup, DataFolderSearch) {
  EXPECT_EQ(dataFolderCandidates("/given", "/exe", "/usr/share/ravolt"),
            std::vector<std::string>{"/given"});
  // Beside the program, then ../share/ravolt from it, then the compiled-in folder.
  struct Case {
    const char* exe;
    std::vector<std::string> folders;
  } cases[] = {
      {"/opt/ravolt/bin", {".", "/opt/ravolt/bin", "/opt/ravolt/share/ravolt", "/usr/share/ravolt"}},
      {"/usr/bin", {".", "/usr/bin", "/usr/share/ravolt"}},  // the same folder once
      {"/exe", {".", "/exe", "/share/ravolt", "/usr/share/ravolt"}},
      {"/", {".", "/", "/usr/share/ravolt"}},
      {"", {".", "/usr/share/ravolt"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dataFolderCandidates("", c.exe, "/usr/share/ravolt"), c.folders) << c.exe;

  std::string root = tempFolder("data");
  std::string a = root + "/a", b = root + "/b", c = root + "/c";
  mkdir(a.c_str(), 0755);
  mkdir(b.c_str(), 0755);
  mkdir(c.c_str(), 0755);
  mkdir((a + "/game2.dat").c_str(), 0755);  // a folder of that name is no data file
  std::ofstream(c + "/game2.dat") << "x";
  EXPECT_EQ(findDataFolder({a, b, c}), c);
  std::ofstream(b + "/game2.dat") << "x";
  EXPECT_EQ(findDataFolder({a, b, c}), b);
  EXPECT_EQ(findDataFolder({a}), "");

  std::string exe = executableFolder();
  EXPECT_FALSE(exe.empty());
  EXPECT_EQ(exe, RAVOLT_BINARY_DIR);
}
