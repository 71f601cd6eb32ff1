// The records on the screens: "Your best" on the front page and "New best
// lap!" on the report card, only when there is something to show.
#include "tests/screens_fixture.h"

#include "race/records.h"

namespace screens_test {
namespace {

class ScreensRecords : public ScreenTest {
protected:
  void SetUp() override {
    ScreenTest::SetUp();
    records = RecordBook();
    records.enabled = true;
    records.trackHashes = {0xabc};
    sharedWorld()->trackIndex = 0;
    newBestLap = false;
  }
  void TearDown() override {
    sharedWorld()->trackIndex = -1;
    records = RecordBook();
    newBestLap = false;
    ScreenTest::TearDown();
  }
  void frontPage() {
    expectPicture(FRONT);
    expectText("83.4s", 465, 365, 0x000000, 0xFFFFFFFF, 2);
    // Three texts of 80 columns and two gaps of 8, centred in 284..554.
    expectText("G 76.7s", 291, MEDAL_TIMES_Y, 0xE0A800, 0xFFFFFFFF, 2);
    expectText("S 80.0s", 379, MEDAL_TIMES_Y, 0x8C8C96, 0xFFFFFFFF, 2);
    expectText("B 83.4s", 467, MEDAL_TIMES_Y, 0xB06A30, 0xFFFFFFFF, 2);
  }
};

TEST_F(ScreensRecords, TheFrontPageShowsTheBestLapOnlyWhenThereIsOne) {
  step();
  frontPage();
  EXPECT_TRUE(overlayIsExpected()) << "no record: the page as it always was";

  TrackRecord r;
  r.track = 1;
  r.hash = 0xabc;
  records.lines.push_back(r);  // qualified or run only, no lap
  step();
  EXPECT_TRUE(overlayIsExpected());

  records.lines[0].bestLap = 95;
  step();
  expectText("Your best: 9.5s", PERSONAL_BEST_X, PERSONAL_BEST_Y, 0xFFFFFF, 0xFFFFFFFF, 2);
  expectText("Gold medal held", PERSONAL_BEST_X, MEDAL_HELD_Y, 0xE0A800, 0xFFFFFFFF, 2);
  EXPECT_TRUE(overlayIsExpected());

  records.lines[0].bestLap = 834;  // at the qualifying time: bronze
  step();
  frontPage();
  expectText("Your best: 83.4s", PERSONAL_BEST_X, PERSONAL_BEST_Y, 0xFFFFFF, 0xFFFFFFFF, 2);
  expectText("Bronze medal held", PERSONAL_BEST_X, MEDAL_HELD_Y, 0xB06A30, 0xFFFFFFFF, 2);
  EXPECT_TRUE(overlayIsExpected());

  records.lines[0].bestLap = 835;  // a tenth over: no medal
  step();
  frontPage();
  expectText("Your best: 83.5s", PERSONAL_BEST_X, PERSONAL_BEST_Y, 0xFFFFFF, 0xFFFFFFFF, 2);
  EXPECT_TRUE(overlayIsExpected());

  records.trackHashes[0] = 0xdef;  // the track changed: its old record is not its own
  step();
  frontPage();
  EXPECT_TRUE(overlayIsExpected());
}

TEST_F(ScreensRecords, TheReportCardSaysWhenALapBeatTheBest) {
  reportScreen = true;
  lapNo = 0;
  step();
  std::vector<uint32> plain(window->overlay, window->overlay + SCREEN_WORDS);
  newBestLap = true;
  step();
  std::vector<uint32> best(window->overlay, window->overlay + SCREEN_WORDS);
  drawString(sharedWorld(), "New best lap!", plain.data(), 23, 170, 0x00C000, 0xFFFFFFFF, 2);
  EXPECT_EQ(plain, best);
  mouse(B_PRIMARY_MOUSE_BUTTON, 300, 300);
  step();
  EXPECT_FALSE(newBestLap) << "the click leaves it behind with the card";
}

}  // namespace
}  // namespace screens_test
