// Key bindings, key names and the 42-byte settings file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "screens/keys.h"

namespace {

std::string tempFolder(const char* name) {
  std::string folder = std::string(RAVOLT_TEST_TMP) + "/keys/" + name;
  std::string command = "rm -rf '" + folder + "' && mkdir -p '" + folder + "'";
  EXPECT_EQ(system(command.c_str()), 0);
  return folder;
}

std::vector<uint8> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::vector<uint8>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write((const char*)bytes.data(), bytes.size());
}

class Keys : public ::testing::Test {
protected:
  void SetUp() override { memcpy(keys, defaultKeys, sizeof keys); }
  void TearDown() override { memcpy(keys, defaultKeys, sizeof keys); }
};

}  // namespace

TEST_F(Keys, DefaultBindingsNameTheirKeys) {
  const char* names[21] = {"1", "2", "3", "4", "5", "6", "7", "8", "r", "s", "f",
                           "l", "b", "L Arrow", "U Arrow", "R Arrow", "D Arrow", "i", "a", "e", "m"};
  for (int32 a = 0; a < ACTION_COUNT; a++)
    EXPECT_STREQ(keystate2char(keys[2 * a], keys[2 * a + 1]), names[a]) << actionNames[a];
  EXPECT_STREQ(actionNames[Q0], "Q0");
  EXPECT_STREQ(actionNames[MUSIC], "MUSIC");
}

// The keyboard set-up screen draws each label at x 10 and the key's name
// over it at x 160, both at half size: the label's name ends before 160,
// and its trailing spaces blank every column a key name can reach, so a
// shorter new name never shows remains of a longer one.
TEST_F(Keys, EveryKeyNameFitsTheBlankItsLabelLaysDown) {
  auto lastColumn = [](int32 x, size_t glyphs) { return x + (23 * ((int32)glyphs - 1) + 22) / 2; };
  size_t longestName = 0;
  for (int32 c = 0; c < 128; c++) longestName = std::max(longestName, strlen(keyNames[c]));
  for (int32 a = 0; a < ACTION_COUNT; a++) {
    const std::string label = keydefs[a];
    const size_t named = label.find_last_not_of(' ') + 1;  // "Accelerate  :"
    EXPECT_EQ(label[named - 1], ':') << a;
    EXPECT_LT(lastColumn(10, named), 160) << label;
    // At half size a cell's last source column lands where the next cell's
    // first would: the one column past the blank is the name's cell edge.
    EXPECT_GE(lastColumn(10, label.size()), lastColumn(160, longestName) - 1) << label;
    EXPECT_LE(10 + (23 * (int32)named) / 2, 160) << label;  // the blank starts before the name
  }
}

TEST_F(Keys, KeyNamesFromIndexAndMask) {
  struct Case { int32 index, mask; const char* name; };
  const Case cases[] = {
      {13, 0x01, "Unknown"}, {13, 0x10, ""},       {0, 0x40, "Escape"}, {9, 0x08, "z"},
      {9, 0x00, "KP 4"},     {2, 0x21, "6"},       {12, 0x40, "L Arrow"}, {2, 0x40, "`"},
      {6, 0x10, "\\"},       {8, 0x02, "'"},       {13, 0x20, "Power"},  {-1, 0x01, "Unknown"},
      {15, 0x80, "Unknown"},
  };
  for (const Case& c : cases) EXPECT_STREQ(keystate2char(c.index, c.mask), c.name) << c.index << "/" << c.mask;
}

TEST_F(Keys, ActionDownTestsTheBoundBits) {
  uint8 states[16] = {};
  EXPECT_FALSE(actionDown(states, ACCEL));
  states[10] = 0x01;
  EXPECT_TRUE(actionDown(states, ACCEL));
  keys[2 * ACCEL + 1] = 0x03;  // two bits: either key
  states[10] = 0x02;
  EXPECT_TRUE(actionDown(states, ACCEL));
  keys[2 * ACCEL + 1] = 0;  // mask 0: never down
  states[10] = 0xFF;
  EXPECT_FALSE(actionDown(states, ACCEL));
  keys[2 * ACCEL] = 200;  // beyond the key state: never down, never read
  keys[2 * ACCEL + 1] = 0xFF;
  EXPECT_FALSE(actionDown(states, ACCEL));
}

TEST_F(Keys, SettingsRoundTrip) {
  std::string path = tempFolder("roundtrip") + "/new/ravolt/ravolt.conf";
  keys[2 * LEFT] = 9;
  keys[2 * LEFT + 1] = 0x08;
  ASSERT_TRUE(writeSettings(path));
  std::vector<uint8> bytes = fileBytes(path);
  ASSERT_EQ(bytes.size(), 42u);
  EXPECT_EQ(memcmp(bytes.data(), keys, 42), 0);
  // Nothing is left beside the file.
  std::string listing = "ls -A '" + path.substr(0, path.rfind('/')) + "' | wc -l";
  FILE* ls = popen(listing.c_str(), "r");
  int entries = -1;
  ASSERT_EQ(fscanf(ls, "%d", &entries), 1);
  pclose(ls);
  EXPECT_EQ(entries, 1);
  memcpy(keys, defaultKeys, sizeof keys);
  ASSERT_TRUE(readSettings(path));
  EXPECT_STREQ(keystate2char(keys[2 * LEFT], keys[2 * LEFT + 1]), "z");
}

TEST_F(Keys, DamagedSettingsFilesAreNamedSetAsideAndTheDefaultsUsed) {
  std::string folder = tempFolder("corrupt");
  std::string path = folder + "/ravolt.conf";
  EXPECT_FALSE(readSettings(folder + "/missing.conf"));
  EXPECT_EQ(memcmp(keys, defaultKeys, 42), 0);

  auto with = [](int32 action, uint8 index, uint8 mask) {
    std::vector<uint8> b(defaultKeys, defaultKeys + 42);
    b[2 * action] = index;
    b[2 * action + 1] = mask;
    return b;
  };
  std::vector<uint8> longer(defaultKeys, defaultKeys + 42);
  longer.resize(60, 0xEE);
  struct Case {
    const char* what;
    std::vector<uint8> bytes;
    const char* said;
  } cases[] = {
      {"empty", {}, "0 bytes"},
      {"two bytes", {0x09, 0x08}, "2 bytes"},
      {"one byte short", std::vector<uint8>(defaultKeys, defaultKeys + 41), "41 bytes"},
      {"longer", longer, "60 bytes"},
      {"42 zero bytes", std::vector<uint8>(42, 0), "Quality 1 is bound to no key"},
      {"accelerate unbound", with(ACCEL, 10, 0), "Accelerate is bound to no key, and the car needs it"},
      {"a byte index of 16", with(ACCEL, 16, 0x04), "Accelerate has byte index 16"},
      {"a byte index of 255", with(BRAKE, 0xFF, 0x20), "Brake has byte index 255"},
      {"key code 111", with(MUSIC, 13, 0x01), "Music is bound to key code 111"},
      {"key code 0", with(SKY, 0, 0x80), "View Sky is bound to key code 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string command = "rm -f '" + path + "'*";
    ASSERT_EQ(system(command.c_str()), 0);
    writeBytes(path, c.bytes);
    keys[0] = 9;  // whatever was in effect goes: the defaults are used
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readSettings(path));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(memcmp(keys, defaultKeys, 42), 0);
    EXPECT_EQ(said.rfind("ravolt: " + path + ": ", 0), 0u) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_NE(said.find("set aside as " + path + ".bad,"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(access(path.c_str(), F_OK), -1) << "moved away";
    EXPECT_EQ(fileBytes(path + ".bad"), c.bytes) << "kept as it was";
  }
  // An earlier .bad is never replaced.
  writeBytes(path, {1, 2, 3});
  testing::internal::CaptureStderr();
  EXPECT_FALSE(readSettings(path));
  EXPECT_NE(testing::internal::GetCapturedStderr().find(path + ".bad.2"), std::string::npos);
  EXPECT_EQ(fileBytes(path + ".bad.2"), std::vector<uint8>({1, 2, 3}));

  // A huge file is judged by its size, not read.
  ASSERT_EQ(system(("truncate -s 100M '" + path + "'").c_str()), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(readSettings(path));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("104857600 bytes"), std::string::npos);

  // What the keyboard set-up screen can write is used as it is: a mask of
  // two keys, Escape, the last named key.
  std::vector<uint8> good = with(LEFT, 9, 0x0C);
  good[2 * Q0] = 0, good[2 * Q0 + 1] = 0x40;     // Escape
  good[2 * Q1] = 13, good[2 * Q1 + 1] = 0x20;    // Power, code 106
  writeBytes(path, good);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(readSettings(path));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(memcmp(keys, good.data(), 42), 0);
}

TEST_F(Keys, AFailedWriteKeepsTheBindingsAndTheOldFile) {
  std::string folder = tempFolder("unwritable");
  // A folder that cannot be made: its parent is a file.
  writeBytes(folder + "/plain", {1});
  keys[0] = 5;
  EXPECT_FALSE(writeSettings(folder + "/plain/ravolt/ravolt.conf"));
  EXPECT_EQ(keys[0], 5);

  // A folder or a FIFO at the settings path is neither replaced nor waited on.
  std::string path = folder + "/ravolt.conf";
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  EXPECT_FALSE(writeSettings(path));
  EXPECT_FALSE(readSettings(path));
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  std::string fifo = folder + "/fifo.conf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(readSettings(fifo));
  EXPECT_FALSE(writeSettings(fifo));
  ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(memcmp(keys + 2, defaultKeys + 2, 40), 0);
}

TEST_F(Keys, SettingsThroughLinks) {
  std::string folder = tempFolder("links");
  // A player's symlinked file is written through, and stays a link.
  std::string real = folder + "/dotfiles.conf", path = folder + "/ravolt.conf";
  writeBytes(real, {1, 2});
  ASSERT_EQ(symlink("dotfiles.conf", path.c_str()), 0);
  keys[2 * LEFT] = 9;
  ASSERT_TRUE(writeSettings(path));
  struct stat info;
  ASSERT_EQ(lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  std::vector<uint8> bytes = fileBytes(real);
  ASSERT_EQ(bytes.size(), 42u);
  EXPECT_EQ(bytes[2 * LEFT], 9);
  // Links planted at the names the old writer used lead nowhere now.
  std::string victim = folder + "/victim";
  writeBytes(victim, {7});
  ASSERT_EQ(symlink(victim.c_str(), (path + ".tmp." + std::to_string(getpid())).c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), (folder + "/.dotfiles.conf.tmp").c_str()), 0);
  ASSERT_TRUE(writeSettings(path));
  EXPECT_EQ(fileBytes(victim), std::vector<uint8>{7});
  // A loop of links is refused, not followed for ever.
  std::string loop = folder + "/loop.conf";
  ASSERT_EQ(symlink("loop.conf", loop.c_str()), 0);
  EXPECT_FALSE(writeSettings(loop));
  EXPECT_FALSE(readSettings(loop));
}

TEST_F(Keys, PinnedSettingsPathIgnoresLaterFolderChanges) {
  const char* savedXdg = getenv("XDG_CONFIG_HOME");
  std::string xdg = savedXdg ? savedXdg : "";
  const char* savedHome = getenv("HOME");
  std::string home = savedHome ? savedHome : "";
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  std::string folder = tempFolder("relative-home");
  ASSERT_EQ(chdir(folder.c_str()), 0);
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "player", 1);
  std::string pinned = pinSettingsPath();
  EXPECT_EQ(pinned, folder + "/player/.config/ravolt/ravolt.conf");
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(settingsPath(), pinned);  // reading and writing agree
  unpinSettingsPath();
  EXPECT_EQ(settingsPath(), "/player/.config/ravolt/ravolt.conf");
  ASSERT_EQ(chdir(cwd), 0);
  if (savedXdg) setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  if (savedHome) setenv("HOME", home.c_str(), 1); else unsetenv("HOME");
}

TEST_F(Keys, SettingsPathFollowsXdgConfigHome) {
  const char* savedXdg = getenv("XDG_CONFIG_HOME");
  std::string xdg = savedXdg ? savedXdg : "";
  const char* savedHome = getenv("HOME");
  std::string home = savedHome ? savedHome : "";
  setenv("XDG_CONFIG_HOME", "/some/config", 1);
  EXPECT_EQ(settingsPath(), "/some/config/ravolt/ravolt.conf");
  setenv("XDG_CONFIG_HOME", "relative/config", 1);  // ignored, as relative values must be
  setenv("HOME", "/home/player", 1);
  EXPECT_EQ(settingsPath(), "/home/player/.config/ravolt/ravolt.conf");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(settingsPath(), "/home/player/.config/ravolt/ravolt.conf");
  if (savedXdg) setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  if (savedHome) setenv("HOME", home.c_str(), 1); else unsetenv("HOME");
}
