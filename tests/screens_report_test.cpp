// The report card (lines, colours, prompt, the click) and the end page.
#include <algorithm>
#include <cstdio>

#include "tests/screens_fixture.h"

#include "race/records.h"

using namespace screens_test;

namespace {

// Sets the game's globals by hand, runs one step and compares the whole overlay with a picture the
// test draws itself. The expected picture is built up in the order of the expect calls, beginning
// with a background, and overlayIsExpected() closes each comparison. Clicks are given as mouse
// state before a step and judged by the globals they leave behind. The end page is drawn by
// endPageStep() directly, and its totals come from sessionBests, which outlives a single test.
class ReportCard : public ScreenTest {
protected:
  void SetUp() override {
    ScreenTest::SetUp();
    window->menuMode = true;
    reportScreen = true;
    // Must stay equal to the 834 written out in expectCard(), which picks the colours and medals
    // from it.
    info[INFO_QUALIFYING] = 834;
  }
  void expectCard(const std::vector<uint32>& lapTimes, const char* speed, bool prompt) {
    expectPicture(SPLASH);
    expectText("Report Card", 23, 440, 0xFFFF00, 0xFFFFFFFF, 1);
    for (size_t i = 0; i < lapTimes.size(); i++) {
      char text[40];
      snprintf(text, sizeof text, "Lap %d: %u.%us", (int)i + 1, lapTimes[i] / 10, lapTimes[i] % 10);
      // The limit itself still counts as qualifying: 834 is green, 835 would be red.
      expectText(text, 23, 420 - 20 * (int32)i, lapTimes[i] > 834 ? 0xFF0000 : 0x008000,
                 0xFFFFFFFF, 2);
    }
    expectText(speed, 23, 210, 0xFFFF00, 0xFFFFFFFF, 2);
    // Without MEDL: gold 92 % (767) and silver 96 % (800) of 834, bronze 834.
    if (!lapTimes.empty()) {
      // The fastest lap alone decides the medal. For 900, 834 and 833 it is 833: over 800, so
      // bronze.
      uint32 fastest = *std::min_element(lapTimes.begin(), lapTimes.end());
      if (fastest <= 767)
        expectText("Gold medal won", 23, 140, 0xE0A800, 0xFFFFFFFF, 2);
      else if (fastest <= 800)
        expectText("Silver medal won", 23, 140, 0x8C8C96, 0xFFFFFFFF, 2);
      else if (fastest <= 834)
        expectText("Bronze medal won", 23, 140, 0xB06A30, 0xFFFFFFFF, 2);
    }
    if (prompt)
      expectText("Press the mouse button for the next level", 23, 100, 0x00C000, 0xFFFFFFFF, 2);
    else
      expectText("Press the mouse button to retry this level", 23, 100, 0xFF0000, 0xFFFFFFFF, 2);
  }
};

TEST_F(ReportCard, LinesColoursAndPrompt) {
  const std::vector<uint32> times = {900, 834, 833};
  for (size_t i = 0; i < times.size(); i++) laps[i] = times[i];
  lapNo = 3;
  // The expected texts fit 0.36 kph a unit with the tenths cut, not rounded: 553 gives 199.08,
  // shown as 199.0, and 1 gives 0.3.
  maxSpeed = 553;
  qualified = true;
  EXPECT_EQ(step(), 0);
  expectCard(times, "Maximum speed: 199.0 kph", true);
  EXPECT_TRUE(overlayIsExpected());
  EXPECT_TRUE(reportScreen) << "waits for a click";
}

TEST_F(ReportCard, EscapeBeforeTheLineShowsNoLaps) {
  // Were it counted, 700 would add a green line and a gold medal.
  laps[0] = 700;  // left over from an earlier run
  lapNo = -1;
  maxSpeed = 1;
  step();
  expectCard({}, "Maximum speed: 0.3 kph", false);
  EXPECT_TRUE(overlayIsExpected());
  // Zero finished laps must give the same card as -1, so the expected picture is kept.
  lapNo = 0;
  step();
  EXPECT_TRUE(overlayIsExpected());
}

TEST_F(ReportCard, TenLapsFromRow420To240) {
  std::vector<uint32> times;
  // 800 to 890: the first four laps are green, those from 840 on red, and the fastest sits exactly
  // on the silver limit.
  for (uint32 i = 0; i < 10; i++) times.push_back(800 + 10 * i);
  for (size_t i = 0; i < 10; i++) laps[i] = times[i];
  lapNo = 10;
  maxSpeed = 0;
  step();
  expectCard(times, "Maximum speed: 0.0 kph", false);
  EXPECT_TRUE(overlayIsExpected());
}

TEST_F(ReportCard, UnqualifiedClickRetriesTheTrack) {
  lapNo = 4;
  maxSpeed = 300;
  mouse(B_SECONDARY_MOUSE_BUTTON, 10, 10);  // any button, anywhere
  // Cleared first, so that finding it true afterwards shows the click set it.
  init = false;
  EXPECT_EQ(step(), 0);
  EXPECT_FALSE(reportScreen);
  EXPECT_EQ(lapNo, -1);
  EXPECT_EQ(maxSpeed, 0);
  EXPECT_TRUE(init);
  EXPECT_FALSE(endPage);
  EXPECT_EQ(window->trackInfo, info) << "the same track";
  EXPECT_TRUE(window->trackLoaded.load());
  mouse(0, 10, 10);
  step();
  EXPECT_EQ(at(5, 5), FRONT);
}

TEST_F(ReportCard, ButtonHeldWhenShownEndsItAtOnceEvenUnfocused) {
  headless::forceFocus(0);
  mouse(B_PRIMARY_MOUSE_BUTTON, 300, 300);
  step();
  EXPECT_FALSE(reportScreen);
}

TEST_F(ScreenTest, EndPageLayout) {
  for (SessionBest& b : sessionBests) b = SessionBest();  // what earlier runs of this process left
  window->menuMode = true;
  endPage = true;
  endPageStep(window);
  expected.assign(SCREEN_WORDS, 0x40404040);
  expectText("The End", 220, 300, 0x0000FF, 0xFFFFFFFF, 1);
  expectText("Special thanks to", 220, 200, 0x8080FF, 0xFFFFFFFF, 2);
  for (int32 i = 0; i < 4; i++) expectText(endPageThanks[i], 10, 180 - 20 * i, 0x80FF80, 0xFFFFFFFF, 2);
  expectText("Click to play again from track 1", 10, 30, 0xFFFF00, 0xFFFFFFFF, 2);
  EXPECT_TRUE(overlayIsExpected()) << "no run this session: no totals";

  // The session's best laps and medals, track by track, and their total.
  sessionBests[0] = {500, 3};
  // Track 2 has no entry and gets no row, so track 3 moves up to 420. A best lap without a medal
  // stays white and keeps the two spaces after its time.
  sessionBests[2] = {612, 0};
  sessionBests[3] = {700, 1};
  endPageStep(window);
  expectText("Track 1: best lap 50.0s  Gold", 60, 440, 0xE0A800, 0xFFFFFFFF, 2);
  expectText("Track 3: best lap 61.2s  ", 60, 420, 0xFFFFFF, 0xFFFFFFFF, 2);
  expectText("Track 4: best lap 70.0s  Bronze", 60, 400, 0xB06A30, 0xFFFFFFFF, 2);
  expectText("Total 181.2s   Gold 1   Silver 0   Bronze 1", 10, 70, 0xFFFFFF, 0xFFFFFFFF, 2);
  EXPECT_TRUE(overlayIsExpected());
  for (SessionBest& b : sessionBests) b = SessionBest();
}

TEST(ScreensEndPage, ThanksFitAndUseOnlyTheFont) {
  prepareCharTable();
  for (const char* line : endPageThanks) {
    size_t n = strlen(line);
    EXPECT_GT(n, 10u);
    // At scale 2 a glyph takes 11.5 columns: 54 characters from column 10 end at 630, 55 would end
    // at 642, past the edge.
    EXPECT_LE(10 + (23 * (int32)n - 1) / 2, 639) << line;
    for (const char* c = line; *c; c++) EXPECT_NE(strchr(chars, *c), nullptr) << "'" << *c << "' in " << line;
  }
}

}  // namespace
