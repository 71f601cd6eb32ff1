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

// Checks how the program reads its arguments and finds its folders, mostly by tables of input and
// expected result. Each command line goes through parse(), which puts a program name in front and
// also checks that the returned success agrees with an empty error text, so the tests need only
// look at the filled-in CommandLine. The folder and icon searches run on real trees made fresh by
// tempFolder(), where files are added step by step to show which place wins. The working folder
// belongs to the whole process, so the test that changes it has to put it back.
CommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "ravolt");
  CommandLine line;
  bool ok = parseCommandLine((int)args.size(), const_cast<char**>(args.data()), &line);
  EXPECT_EQ(ok, line.error.empty());
  return line;
}

// Deleted before it is made, so files from an earlier run can't satisfy a search. The path stands
// in single quotes for the shell and so must not contain one itself.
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
  // Read as the C library's "%lf" reads it ...
  struct Case { const char* text; bool read; double power; };
  const Case cases[] = {{"25", true, 25.0}, {"2.5e1", true, 25.0}, {"fast", false, 10.0},
                        {"12abc", true, 12.0}, {"-3", true, -3.0}};
  for (const Case& c : cases) {
    // Starts at a value of its own, so that the "fast" row shows a failed read leaves the caller's
    // number alone.
    double power = 10.0;
    EXPECT_EQ(readPower(c.text, &power), c.read) << c.text;
    EXPECT_EQ(power, c.power) << c.text;
  }
  // ... but the command line takes only a whole finite number.
  struct Given { std::vector<const char*> args; bool ok; double power; };
  // A minus sign followed by a number is a power, not an option, and "--" ends the options. What
  // follows the power is ignored, hence the accepted "x". 1e999 is too large for a double and is
  // refused like "inf".
  const Given given[] = {
      {{"25"}, true, 25.0},         {{"2.5e1"}, true, 25.0},      {{"-3"}, true, -3.0},
      {{"-2.5"}, true, -2.5},       {{"--", "-7"}, true, -7.0},   {{"--", "25", "x"}, true, 25.0},
      {{"12abc"}, false, 10.0},     {{"10abc"}, false, 10.0},     {{"fast"}, false, 10.0},
      {{"inf"}, false, 10.0},       {{"nan"}, false, 10.0},       {{"1e999"}, false, 10.0},
      {{""}, false, 10.0},          {{"-"}, false, 10.0},         {{"--", "x"}, false, 10.0},
  };
  for (const Given& g : given) {
    CommandLine line = parse(g.args);
    EXPECT_EQ(line.error.empty(), g.ok) << g.args.back() << ": " << line.error;
    // A refused power counts as not given, and the default of 10 stays in place.
    EXPECT_EQ(line.hasPower, g.ok) << g.args.back();
    EXPECT_EQ(line.power, g.power) << g.args.back();
  }
  // Leaving the power out is no error; hasPower is what tells this from a given 10.
  EXPECT_FALSE(parse({}).hasPower);
  EXPECT_FALSE(parse({"--"}).hasPower);
}

TEST(Startup, OptionsComeBeforeThePower) {
  CommandLine line = parse({"--data", "/opt/tracks", "--scale", "3", "25", "--help", "junk"});
  EXPECT_EQ(line.dataDir, "/opt/tracks");
  EXPECT_EQ(line.scale, 3);
  EXPECT_EQ(line.power, 25.0);
  EXPECT_FALSE(line.help);  // after the power: ignored
  EXPECT_TRUE(parse({"--help"}).help);
  EXPECT_TRUE(parse({"-h"}).help);
  EXPECT_TRUE(parse({"--version"}).version);
  // Accepted as a start of --version; the single-dash -v is refused as unknown.
  EXPECT_TRUE(parse({"--v"}).version);
  EXPECT_TRUE(parse({"--scale=1"}).hasScale);
  EXPECT_FALSE(parse({"--data=x"}).hasScale);
}

TEST(Startup, OptionsTakeTheirValueEitherWayAndAUniqueStartOfTheirName) {
  struct Case {
    std::vector<const char*> args;
    const char* data;
    int32 scale;
    int32 track;
    const char* replay;
    const char* ghost = "";
  };
  // An option that isn't given leaves its default: scale 1, track 0 and empty names. After
  // "--data=" even "--scale" is plain text, so that row keeps scale 1.
  const Case cases[] = {
      {{"--data=/opt/tracks", "--scale=2"}, "/opt/tracks", 2, 0, ""},
      {{"--data", "/a=b"}, "/a=b", 1, 0, ""},           // '=' inside a separate value is the value's
      {{"--data=/a=b"}, "/a=b", 1, 0, ""},              // only the first '=' splits
      {{"--data=--scale"}, "--scale", 1, 0, ""},
      {{"--sc", "4", "--tr=2"}, "", 4, 2, ""},
      {{"--rep=run.rvr", "--scale", "8"}, "", 8, 0, "run.rvr"},
      {{"--scale=1", "--scale=5"}, "", 5, 0, ""},       // the last one wins
      {{"--s=2", "--d", "x"}, "x", 2, 0, ""},
      {{"--ghost", "their.rvr", "--track=3"}, "", 1, 3, "", "their.rvr"},
      {{"--gh=a=b.rvr"}, "", 1, 0, "", "a=b.rvr"},
  };
  for (const Case& c : cases) {
    CommandLine line = parse(c.args);
    EXPECT_TRUE(line.error.empty()) << c.args[0] << ": " << line.error;
    EXPECT_EQ(line.dataDir, c.data) << c.args[0];
    EXPECT_EQ(line.scale, c.scale) << c.args[0];
    EXPECT_EQ(line.track, c.track) << c.args[0];
    EXPECT_EQ(line.replayFile, c.replay) << c.args[0];
    EXPECT_EQ(line.ghostFile, c.ghost) << c.args[0];
  }
}

TEST(Startup, BadArgumentsAreRefusedWithWhatIsWrong) {
  struct Case { std::vector<const char*> args; const char* says; };
  // A start of a name may be shorter but not longer, so "--scales" is unknown, and the empty name
  // in "--=2" matches nothing. The long track number doesn't fit an integer and must be refused,
  // not wrapped.
  const Case cases[] = {
      {{"-v"}, "unknown option '-v'"},
      {{"-x", "25"}, "unknown option '-x'"},
      {{"--fast"}, "unknown option '--fast'"},
      {{"--=2"}, "unknown option '--=2'"},
      {{"--scales=2"}, "unknown option '--scales=2'"},
      {{"--scale", "0"}, "--scale: '0' is not a whole number from 1 to 8"},
      {{"--scale=9"}, "'9'"},
      {{"--scale", "2x"}, "'2x'"},
      {{"--scale="}, "'' is not"},
      {{"--scale"}, "--scale needs a value"},
      {{"--data"}, "--data needs a value"},
      {{"--data", ""}, "--data needs a folder"},
      {{"--data="}, "--data needs a folder"},
      {{"--replay="}, "--replay needs a file"},
      {{"--ghost="}, "--ghost needs a file"},
      {{"--ghost"}, "--ghost needs a value"},
      {{"--track=0"}, "not a track number"},
      {{"--track", "99999999999999999999"}, "not a track number"},
      {{"--help=yes"}, "--help takes no value"},
      {{"--version=1"}, "--version takes no value"},
      {{"10abc"}, "power '10abc' is not a finite number"},
  };
  for (const Case& c : cases) {
    CommandLine line = parse(c.args);
    SCOPED_TRACE(c.args[0]);
    // The expected words may be just a part of the message, which is why some rows give only the
    // quoted value.
    EXPECT_NE(line.error.find(c.says), std::string::npos) << line.error;
  }
}

TEST(Startup, ATrackFileOfItsOwn) {
  CommandLine line = parse({"--track-file", "mine/oval.dat", "--data", "/opt/ravolt"});
  EXPECT_EQ(line.trackFile, "mine/oval.dat");
  EXPECT_EQ(line.dataDir, "/opt/ravolt");
  EXPECT_TRUE(parse({}).trackFile.empty());
  EXPECT_EQ(parse({"--track-file"}).error, "--track-file needs a value");
  EXPECT_EQ(parse({"--track-file", ""}).error, "--track-file needs a file");
  // Starts of the names: --tr is --track as before, --track-f the file.
  EXPECT_EQ(parse({"--tr", "3"}).track, 3);
  // The full name --track is also a start of --track-file, so an exact match has to win over that
  // ambiguity.
  EXPECT_EQ(parse({"--track=2"}).track, 2);
  EXPECT_EQ(parse({"--track-f=x.dat"}).trackFile, "x.dat");
  EXPECT_TRUE(parse({"--track-f=x.dat"}).error.empty());
}

// The platform reports the clock in Hz through a signed 32-bit field: a
// clock above 2.147 GHz arrives wrapped (negative) and gives its MHz; any
// clock that fits (or none) gives the unscaled figure 2147.
TEST(Startup, ProcessorFigureFromTheClockSpeed) {
  // Both ends matter: 2147 MHz still fits the signed field, and 4295 MHz would pass 2^32 and wrap
  // to a positive number. For 2148 the field holds 2148000000 - 4294967296 = -2146967296, and
  // adding 2^32 back gives 2148 MHz.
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
  // No file "run" is ever made: only the part before the last '/' has to exist.
  EXPECT_TRUE(enterProgramFolder((folder + "/run").c_str()));
  EXPECT_EQ(currentFolder(), folder);
  EXPECT_FALSE(enterProgramFolder("build/ravolt"));  // relative: unchanged
  EXPECT_EQ(currentFolder(), folder);
  EXPECT_FALSE(enterProgramFolder("/ravolt"));  // only the first '/'
  EXPECT_EQ(currentFolder(), folder);
  EXPECT_FALSE(enterProgramFolder("/no/such/folder/run"));
  EXPECT_EQ(currentFolder(), folder);
  // Later tests in this process would otherwise start in the scratch folder.
  ASSERT_EQ(chdir(saved.c_str()), 0);
}

TEST(Startup, DataFolderSearch) {
  // A folder named by the user is the sole candidate; there is no falling back to the others.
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
  // The order is compared too, since the first match wins. For /usr/bin the ../share/ravolt folder
  // is the compiled-in one and appears once; for "/" no share folders are added, and an unknown
  // program folder leaves only "." and the compiled-in one.
  for (const Case& c : cases)
    EXPECT_EQ(dataFolderCandidates("", c.exe, c.installed), c.folders) << c.exe << " " << c.installed;

  std::string root = tempFolder("data");
  std::string a = root + "/a", b = root + "/b", c = root + "/c";
  mkdir(a.c_str(), 0755);
  mkdir(b.c_str(), 0755);
  mkdir(c.c_str(), 0755);
  mkdir((a + "/game2.dat").c_str(), 0755);  // a folder of that name is no data file
  std::ofstream(c + "/game2.dat") << "x";
  // a holds only a folder of that name and b is still empty, so the search has to go on to the
  // third.
  EXPECT_EQ(findDataFolder({a, b, c}), c);
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // next search. b now comes before c.
  std::ofstream(b + "/game2.dat") << "x";
  EXPECT_EQ(findDataFolder({a, b, c}), b);
  EXPECT_EQ(findDataFolder({a}), "");

  std::string exe = executableFolder();
  EXPECT_FALSE(exe.empty());
  // Holds only while the test program itself is built into RAVOLT_BINARY_DIR.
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
  // The icons are made from the lowest rank to the highest and none is removed, so each later
  // result shows the new place winning over those already there.
  std::string installed = iconIn(root + "/usr/share/icons");
  EXPECT_EQ(windowIconFile(root + "/opt/games", root + "/usr/share/icons", "128x128", "game"), installed);
  std::string prefixed = iconIn(root + "/opt/share/icons");  // ../share/icons from games/
  EXPECT_EQ(windowIconFile(root + "/opt/games", root + "/usr/share/icons", "128x128", "game"), prefixed);
  std::string built = iconIn(root + "/opt/games/icons");  // the build folder's own
  EXPECT_EQ(windowIconFile(root + "/opt/games", root + "/usr/share/icons", "128x128", "game"), built);
  // The icons made above are all 128x128; another size must not be answered with one of them.
  EXPECT_EQ(windowIconFile(root + "/opt/games", "", "64x64", "game"), "");
  EXPECT_EQ(windowIconFile("", "", "128x128", "game"), "");
  // The build itself has the icon beside the game (when it made the icons).
  struct stat info;
  // A build without icons skips this check instead of failing it.
  if (stat((std::string(RAVOLT_BINARY_DIR) + "/icons").c_str(), &info) == 0) {
    EXPECT_EQ(windowIconFile(RAVOLT_BINARY_DIR, "", "128x128", "io.github.ravolt.Ravolt"),
              std::string(RAVOLT_BINARY_DIR) + "/icons/hicolor/128x128/apps/io.github.ravolt.Ravolt.png");
  }
}
