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

TEST(Startup, ProcessorFigureFromTheClockSpeed) {
  EXPECT_EQ(processorFromClock(1000000000), 2147);
  EXPECT_EQ(processorFromClock(0), 2147);
  EXPECT_EQ(processorFromClock(-1294967296LL), 3000);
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
  // Beside the program, then ../share/games/ravolt and ../share/ravolt from
  // it, then the compiled-in folder (once).
  struct Case {
    const char* exe;
    const char* installed;
    std::vector<std::string> folders;
  } cases[] = {
      {"/opt/ravolt/bin", "/usr/share/ravolt",
       {".", "/opt/ravolt/bin", "/opt/ravolt/share/games/ravolt", "/opt/ravolt/share/ravolt", "/usr/share/ravolt"}},
      {"/usr/bin", "/usr/share/ravolt", {".", "/usr/bin", "/usr/share/games/ravolt", "/usr/share/ravolt"}},
      {"/usr/games", "/usr/share/games/ravolt", {".", "/usr/games", "/usr/share/games/ravolt", "/usr/share/ravolt"}},
      {"/usr/games", "/usr/local/share/games/ravolt",
       {".", "/usr/games", "/usr/share/games/ravolt", "/usr/share/ravolt", "/usr/local/share/games/ravolt"}},
      {"/exe", "/usr/share/ravolt", {".", "/exe", "/share/games/ravolt", "/share/ravolt", "/usr/share/ravolt"}},
      {"/", "/usr/share/ravolt", {".", "/", "/usr/share/ravolt"}},
      {"", "/usr/share/ravolt", {".", "/usr/share/ravolt"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dataFolderCandidates("", c.exe, c.installed), c.folders) << c.exe << " " << c.installed;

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

TEST(Startup, TheWindowIconIsFoundInTheBuildOrTheInstalledTree) {
  std::string root = tempFolder("icons");
  auto iconIn = [](const std::string& theme) {
    std::string folder = theme + "/hicolor/128x128/apps";
    EXPECT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    std::ofstream(folder + "/game.png") << "png";
    return folder + "/game.png";
  };
  std::string installed = iconIn(root + "/usr/share/icons");
  EXPECT_EQ(windowIconFile(root + "/opt/games", root + "/usr/share/icons", "128x128", "game"), installed);
  std::string prefixed = iconIn(root + "/opt/share/icons");  // ../share/icons from games/
  EXPECT_EQ(windowIconFile(root + "/opt/games", root + "/usr/share/icons", "128x128", "game"), prefixed);
  std::string built = iconIn(root + "/opt/games/icons");  // the build folder's own
  EXPECT_EQ(windowIconFile(root + "/opt/games", root + "/usr/share/icons", "128x128", "game"), built);
  EXPECT_EQ(windowIconFile(root + "/opt/games", "", "64x64", "game"), "");
  EXPECT_EQ(windowIconFile("", "", "128x128", "game"), "");
  // The build itself has the icon beside the game (when it made the icons).
  struct stat info;
  if (stat((std::string(RAVOLT_BINARY_DIR) + "/icons").c_str(), &info) == 0)
    EXPECT_EQ(windowIconFile(RAVOLT_BINARY_DIR, "", "128x128", "io.github.ravolt.Ravolt"),
              std::string(RAVOLT_BINARY_DIR) + "/icons/hicolor/128x128/apps/io.github.ravolt.Ravolt.png");
}
