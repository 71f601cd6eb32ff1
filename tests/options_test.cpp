// The options file: its round trip, the player's comments kept, and the bad
// forms reported and ignored.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/options.h"

namespace {

// Empties and recreates one folder per name under the test temp root, so files left by an earlier
// run cannot sway a result. Each test that touches the disk passes its own name, because a second
// call with the same name wipes what the first one holds. The path goes into a shell command
// inside single quotes, so a name must not contain one. A failure is an EXPECT because gtest's
// ASSERT macros need a function returning void.
std::string folderFor(const char* name) {
  std::string folder = std::string(RAVOLT_TEST_TMP) + "/options/" + name;
  std::string command = "rm -rf '" + folder + "' && mkdir -p '" + folder + "'";
  EXPECT_EQ(system(command.c_str()), 0);
  return folder;
}

// Reads in binary so the comparison is byte for byte. A file that cannot be opened gives an empty
// string, not an error.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Parsing starts from default Options, so a key the text leaves out keeps its default. Without a
// problems vector the reports are dropped, so a test that cares about them must pass one.
Options parsed(const std::string& text, std::vector<std::string>* problems = nullptr) {
  Options o;
  std::vector<std::string> ignored;
  parseOptions(text, &o, problems ? problems : &ignored);
  return o;
}

}  // namespace

TEST(Options, TheDefaultFileIsCommentedAndReadsBackAsTheDefaults) {
  std::string text = formatOptions("", Options());
  // Searching backwards from position 0 can match only at the very start, so this is a starts-with
  // check.
  EXPECT_EQ(text.rfind("# ", 0), 0u) << text;
  std::vector<std::string> problems;
  EXPECT_EQ(parsed(text, &problems), Options());
  EXPECT_TRUE(problems.empty());
  for (const char* key : {"music_volume = 100", "effects_volume = 100", "engine_volume = 100",
                          "window_scale = auto", "full_screen = no", "pause_on_focus_loss = yes",
                          "wide = yes"})
    EXPECT_NE(text.find(key), std::string::npos) << key;
}

TEST(Options, EveryValueSurvivesARoundTrip) {
  Options o;
  o.musicVolume = 0;
  o.effectsVolume = 37;
  o.engineVolume = 100;
  o.windowScale = 8;
  o.fullScreen = true;
  o.pauseOnFocusLoss = false;
  o.hudFull = false;
  // Gear takes the lowest value allowed and wing, next, the highest, so the range checks must
  // accept their own ends after the trip through text.
  o.gear = 0.5f;
  o.wing = 0.78f;
  o.quality = 4;
  o.distance = 3;
  o.sky = o.filtering = o.carView = o.effects = o.music = o.wide = false;
  std::string text = formatOptions("", o);
  EXPECT_NE(text.find("hud = classic\n"), std::string::npos) << text;
  EXPECT_NE(text.find("wing = 0.78\n"), std::string::npos) << text;
  EXPECT_EQ(parsed(text), o);
  // A set-up stepped up many times in float comes back to the bit.
  for (int i = 0; i < 23; i++) o.gear = (float)((double)o.gear + 0.05);
  // Gear has by now gone from 0.5 to about 1.65 in 23 steps, rounded to float at each one, and
  // wing is about 0.15. Such a sum need not be the float nearest the short decimal, so the written
  // text has to carry enough digits to give back exactly the same float.
  o.wing = (float)((double)0.0f + 0.05 + 0.05 + 0.05);
  text = formatOptions("", o);
  EXPECT_EQ(parsed(text), o);
  // Writing the same values over the written text changes nothing.
  EXPECT_EQ(formatOptions(text, o), text);
}

TEST(Options, ARewriteKeepsCommentsUnknownLinesAndOrder) {
  const std::string mine =
      "# my settings\n"
      "engine_volume=40   # louder later\n"
      "\n"
      "colour = blue\n"
      "  music_volume = 20\n"
      "music_volume = 30\n";
  Options o = parsed(mine);
  EXPECT_EQ(o.engineVolume, 40);
  EXPECT_EQ(o.musicVolume, 30);  // the last line of a key wins
  o.musicVolume = 55;
  std::string text = formatOptions(mine, o);
  // A line whose key is known is written anew as "key = value", so the remark after engine_volume
  // goes, while lines that are wholly comment, blank or unknown stay. Of the two music_volume
  // lines only the last, the one that counts, takes the 55; the first keeps its 20 and its indent.
  // Keys the text lacked follow at the end in a fixed order.
  EXPECT_EQ(text,
            "# my settings\n"
            "engine_volume = 40\n"
            "\n"
            "colour = blue\n"
            "  music_volume = 20\n"
            "music_volume = 55\n"
            "effects_volume = 100\n"
            "window_scale = auto\n"
            "full_screen = no\n"
            "pause_on_focus_loss = yes\n"
            "hud = full\n"
            "gear = 1.00\n"
            "wing = 0.00\n"
            "quality = 1\n"
            "view_distance = 1\n"
            "sky = yes\n"
            "filtering = yes\n"
            "car_view = yes\n"
            "sound_effects = yes\n"
            "music = yes\n"
            "wide = yes\n");
  EXPECT_EQ(parsed(text), o);
}

TEST(Options, BadFormsAreReportedOnceEachAndIgnored) {
  struct Case {
    const char* line;
    // A part of the message that must appear, not the whole of it.
    const char* says;
  };
  // Several cases sit just past a limit: 101, 0 and 9, 2.01, 0.79. Others look like numbers but
  // are refused for their form: 5O ends in a letter, and 1e0 would be 1, within gear's range, yet
  // exponents are not taken. Unlike the yes and no words, hud's words must match in case.
  const Case cases[] = {
      {"music_volume = 101", "music_volume = '101' is not a whole number from 0 to 100"},
      {"music_volume = -1", "'-1' is not a whole number"},
      {"music_volume = 5O", "'5O'"},
      {"music_volume =", "'' is not"},
      {"music_volume = 99999999999999", "is not a whole number"},
      {"window_scale = 0", "window_scale = '0' is not a whole number from 1 to 8"},
      {"window_scale = 9", "from 1 to 8"},
      {"full_screen = maybe", "full_screen = 'maybe' is not yes or no"},
      {"hud = Full", "hud = 'Full' is not full or classic"},
      {"hud = none", "is not full or classic"},
      {"gear = 0.45", "gear = '0.45' is not a number from 0.5 to 2.0"},
      {"gear = 2.01", "from 0.5 to 2.0"},
      {"gear = 1e0", "'1e0'"},
      {"gear = nan", "'nan'"},
      {"gear = 1.0.0", "'1.0.0'"},
      {"gear = .", "'.'"},
      {"wing = 0.79", "wing = '0.79' is not a number from 0 to 0.78"},
      {"wing = -0.1", "from 0 to 0.78"},
      {"quality = 0", "quality = '0' is not a whole number from 1 to 4"},
      {"view_distance = 5", "from 1 to 4"},
      {"car_view = sometimes", "car_view = 'sometimes' is not yes or no"},
      {"wide = 16:9", "wide = '16:9' is not yes or no"},
      {"volume = 10", "unknown key 'volume'"},
      {"= 10", "unknown key ''"},
      {"just words", "'just words' is not \"key = value\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> problems;
    Options o = parsed(std::string("effects_volume = 12\n") + c.line + "\n", &problems);
    // This must stop the test on failure, since problems[0] is read next.
    ASSERT_EQ(problems.size(), 1u) << c.line;
    EXPECT_EQ(problems[0].rfind("line 2: ", 0), 0u) << problems[0];
    EXPECT_NE(problems[0].find(c.says), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("ignored"), std::string::npos) << problems[0];
    // The bad line changes nothing; the good one still counts.
    Options expected;
    expected.effectsVolume = 12;
    EXPECT_EQ(o, expected) << c.line;
  }
}

TEST(Options, TheWindowScaleIsAutoUnlessTheFileNamesOne) {
  EXPECT_EQ(Options().windowScale, kAutoWindowScale);
  struct Case { const char* text; int32 scale; };
  // Auto is read in any case, and the last line wins both ways: a number gives way to a later
  // auto, and auto to a later number.
  const Case cases[] = {{"", kAutoWindowScale},
                        {"window_scale = 1\n", 1},  // a file from before auto keeps its 1
                        {"window_scale = 3\n", 3},
                        {"window_scale = auto\n", kAutoWindowScale},
                        {"window_scale = 2\nwindow_scale = Auto\n", kAutoWindowScale},
                        {"window_scale = auto\nwindow_scale = 8\n", 8}};
  for (const Case& c : cases) {
    std::vector<std::string> problems;
    Options o = parsed(c.text, &problems);
    EXPECT_EQ(o.windowScale, c.scale) << c.text;
    EXPECT_TRUE(problems.empty()) << c.text;
    // Rewritten, the file says the same.
    EXPECT_EQ(parsed(formatOptions(c.text, o)).windowScale, c.scale) << c.text;
  }
}

TEST(Options, FlagsTakeTheUsualWordsAndCarriageReturns) {
  // Each line sets one value away from its default; nothing else changes.
  struct Case {
    const char* line;
    // Applies the one expected change to a default Options. Comparing whole objects then also
    // catches a line that disturbs some other value.
    void (*expect)(Options&);
  };
  // Most of these lines have no newline, so the last line of a text must count without one. The
  // final case ends at the default again, which holds only if the second wide line beats the
  // first.
  const Case cases[] = {
      {"full_screen = Yes\r\n", [](Options& o) { o.fullScreen = true; }},
      {"full_screen=on", [](Options& o) { o.fullScreen = true; }},
      {"full_screen = 1", [](Options& o) { o.fullScreen = true; }},
      {"full_screen = TRUE", [](Options& o) { o.fullScreen = true; }},
      {"pause_on_focus_loss = OFF\r\n", [](Options& o) { o.pauseOnFocusLoss = false; }},
      {"pause_on_focus_loss = false", [](Options& o) { o.pauseOnFocusLoss = false; }},
      {"pause_on_focus_loss = no", [](Options& o) { o.pauseOnFocusLoss = false; }},
      {"pause_on_focus_loss = 0", [](Options& o) { o.pauseOnFocusLoss = false; }},
      {"music_volume = 7\r\n", [](Options& o) { o.musicVolume = 7; }},
      {"wide = no", [](Options& o) { o.wide = false; }},
      {"wide = no\nwide = YES", [](Options&) {}},
  };
  for (const Case& c : cases) {
    Options expected;
    c.expect(expected);
    EXPECT_EQ(parsed(c.line), expected) << c.line;
  }
}

TEST(Options, ProblemsShowNoControlBytesAndStayShort) {
  std::vector<std::string> problems;
  // The value is over 200 bytes long, so a message under 120 shows that it is cut as well as
  // escaped.
  parsed("music_volume = \x1b[31m" + std::string(200, 'x') + "\n", &problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].find('\x1b'), std::string::npos);
  EXPECT_LT(problems[0].size(), 120u);
  // A binary file's bytes are shown escaped, the key's and the value's alike.
  problems.clear();
  parsed("\xff\xfe\x01key = 1\nfull_screen = \xc3\xa9\\\n", &problems);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find("'\\xff\\xfe\\x01key'"), std::string::npos) << problems[0];
  // In the message itself the lone backslash appears doubled, so it cannot be mistaken for the
  // start of an escape.
  EXPECT_NE(problems[1].find("'\\xc3\\xa9\\\\'"), std::string::npos) << problems[1];
  // Bytes from 128 up fail here whether char is signed, where they are negative, or unsigned,
  // where they are above 126.
  for (const std::string& p : problems)
    for (char c : p) EXPECT_TRUE(c >= 32 && c < 127) << p;
}

TEST(Options, TheFileIsWrittenWholeAndReadBack) {
  std::string folder = folderFor("file");
  // Neither deeper nor ravolt exists yet, so the write has to make both folders.
  std::string path = folder + "/deeper/ravolt/options.conf";
  Options o;
  o.engineVolume = 64;
  ASSERT_TRUE(writeOptions(path, o));
  Options back;
  std::string text = readOptions(path, &back);
  EXPECT_EQ(back, o);
  EXPECT_EQ(text, slurp(path));
  // A person's comment survives the next save.
  {
    // The inner block closes the stream, so the added line is on disk before the next writeOptions
    // has to preserve it.
    std::ofstream add(path, std::ios::app);
    add << "# keep me\n";
  }
  o.fullScreen = true;
  ASSERT_TRUE(writeOptions(path, o));
  EXPECT_NE(slurp(path).find("# keep me\n"), std::string::npos);
  EXPECT_NE(slurp(path).find("full_screen = yes\n"), std::string::npos);
  // No temporary is left beside it (the lock two games share stays).
  EXPECT_EQ(system(("test $(ls -A '" + folder + "/deeper/ravolt' | grep -v -x -F .options.conf.lock | wc -l) -eq 1").c_str()), 0);
}

TEST(Options, AMissingFileIsSilentAndAFolderInItsPlaceIsRefused) {
  std::string folder = folderFor("odd");
  Options o;
  // Differs from the default of 100, so a read that reset the options on failure would show.
  o.musicVolume = 3;
  testing::internal::CaptureStderr();
  EXPECT_EQ(readOptions(folder + "/none.conf", &o), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(o.musicVolume, 3);

  std::string dir = folder + "/options.conf";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  testing::internal::CaptureStderr();
  readOptions(dir, &o);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(dir), std::string::npos) << said;
  EXPECT_EQ(o.musicVolume, 3);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(writeOptions(dir, o));
  // Called only to end the capture and keep the expected complaint out of the test output.
  testing::internal::GetCapturedStderr();
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  // The refused write must also leave the folder standing, not replace it with a file.
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(Options, EachBadLineIsNamedWithTheFileOnStderr) {
  std::string path = folderFor("said") + "/options.conf";
  // The stream is a temporary, closed at the end of this statement, so the text is complete before
  // it is read.
  std::ofstream(path) << "music_volume = loud\nspeed = 3\nengine_volume = 50\n";
  Options o;
  testing::internal::CaptureStderr();
  readOptions(path, &o);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(o.engineVolume, 50);
  EXPECT_EQ(o.musicVolume, 100);
  EXPECT_NE(said.find(path + " line 1: music_volume = 'loud'"), std::string::npos) << said;
  EXPECT_NE(said.find(path + " line 2: unknown key 'speed'"), std::string::npos) << said;
  // Two bad lines give exactly two lines of output, so the good third line adds nothing and no
  // summary follows.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2);
}

TEST(Options, TheFileLivesBesideTheKeyBindings) {
  std::string path = optionsPath();
  // "/ravolt/options.conf" is 20 characters long. A shorter path would make the subtraction below
  // wrap around and substr throw, so the test stops here first.
  ASSERT_GT(path.size(), 20u);
  EXPECT_EQ(path.substr(path.size() - 20), "/ravolt/options.conf");
  EXPECT_EQ(path[0], '/');
}
