// The keyboard set-up screen: capture by rising byte, the line areas, the
// two buttons and the save on leaving.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/screens_fixture.h"

using namespace screens_test;

namespace {

class KeyboardSetup : public ScreenTest {
protected:
  void SetUp() override {
    ScreenTest::SetUp();
    keyScreen = true;
    remove(settingsPath().c_str());
  }
  // The keyboard as the game step reads it at the start of a step.
  void press(int code, bool down) {
    uint8 byte = (uint8)(0x80 >> (code % 8));
    if (down)
      keyInfo.key_states[code / 8] |= byte;
    else
      keyInfo.key_states[code / 8] &= (uint8)~byte;
  }
  void clickLine(int32 y) {
    mouse(B_PRIMARY_MOUSE_BUTTON, 50, (float)y);
    step();
    mouse(0, 50, (float)y);
  }
};

TEST_F(KeyboardSetup, NothingArmedKeysChangeNothing) {
  press(76, true);
  press(18, true);
  step();
  step();
  EXPECT_EQ(0, memcmp(keys, defaultKeys, sizeof keys));
  EXPECT_EQ(0, memcmp(oldkeys.key_states, keyInfo.key_states, 16)) << "the screen takes the snapshot";
}

TEST_F(KeyboardSetup, ArmLeftAndPressZ) {
  clickLine(80 + 18 * 13);
  EXPECT_EQ(keyedit, 13);
  press(76, true);  // z
  EXPECT_EQ(step(), 0);
  EXPECT_EQ(keyedit, -1);
  EXPECT_EQ(keys[26], 9);
  EXPECT_EQ(keys[27], 0x08);
  EXPECT_STREQ(keystate2char(keys[26], keys[27]), "z");
}

TEST_F(KeyboardSetup, ReleaseDoesNotBindButAnotherKeyOfTheHeldByteDoes) {
  press(76, true);  // z held before arming
  step();
  clickLine(80 + 18 * 13);
  press(76, false);
  step();
  EXPECT_EQ(keyedit, 13) << "a falling byte binds nothing";
  press(76, true);
  step();
  press(77, true);  // x: same byte as z, which stays held
  step();
  EXPECT_EQ(keyedit, -1);
  EXPECT_EQ(keys[26], 9);
  EXPECT_EQ(keys[27], 0x08) << "z was pressed again first";
  clickLine(80 + 18 * 15);
  press(78, true);  // c, with z and x held
  step();
  EXPECT_EQ(keys[30], 9);
  EXPECT_EQ(keys[31], 0x02);
}

TEST_F(KeyboardSetup, TwoKeysOfOneByteInOneFrame) {
  clickLine(80 + 18 * 14);
  press(76, true);
  press(78, true);
  step();
  EXPECT_EQ(keys[28], 9);
  EXPECT_EQ(keys[29], 0x08 | 0x02);
  EXPECT_STREQ(keystate2char(keys[28], keys[29]), "c") << "named after the lower bit";
}

TEST_F(KeyboardSetup, ClickingAnotherLineMovesTheCapture) {
  clickLine(80 + 18 * 3);
  clickLine(80 + 18 * 5);
  EXPECT_EQ(keyedit, 5);
  press(39, true);  // q
  step();
  EXPECT_EQ(keys[6], defaultKeys[6]);
  EXPECT_EQ(keys[7], defaultKeys[7]);
  EXPECT_STREQ(keystate2char(keys[10], keys[11]), "q");
}

TEST_F(KeyboardSetup, LineAreas) {
  struct {
    int32 x, y, line;
  } cases[] = {{10, 78, 0},   {200, 79, 0},  {50, 97, 0},  {50, 98, 1},   {50, 456, 20},
               {50, 440, 20}, {9, 200, -1},  {201, 200, -1}, {400, 200, -1}, {583, 200, -1},
               {50, 457, -1}, {50, 77, -1},  {50, 470, -1}};
  for (auto& c : cases) {
    keyedit = -1;
    mouse(B_PRIMARY_MOUSE_BUTTON, (float)c.x, (float)c.y);
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(keyedit, c.line) << "x " << c.x << " y " << c.y;
    EXPECT_TRUE(keyScreen);
  }
}

TEST_F(KeyboardSetup, LeavingSavesTheBindingsAndPauses) {
  struct {
    int32 x, y;
    bool leaves, toSetup;
  } cases[] = {{584, 125, true, true},  {624, 155, true, true},  {600, 70, true, false},
               {600, 100, true, false}, {600, 110, false, false}, {600, 156, false, false},
               {583, 140, false, false}, {625, 80, false, false}};
  for (auto& c : cases) {
    remove(settingsPath().c_str());
    keyScreen = true;
    setupScreen = false;
    keys[0] = 7;  // a change the file must hold
    mouse(B_PRIMARY_MOUSE_BUTTON, (float)c.x, (float)c.y);
    bigtime_t slept = step();
    EXPECT_EQ(keyScreen, !c.leaves) << c.x << "," << c.y;
    EXPECT_EQ(setupScreen, c.toSetup) << c.x << "," << c.y;
    EXPECT_EQ(slept, c.leaves ? 250000 : 0) << c.x << "," << c.y;
    std::ifstream file(settingsPath(), std::ios::binary);
    EXPECT_EQ(file.good(), c.leaves) << c.x << "," << c.y;
    if (c.leaves) {
      std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      ASSERT_EQ(bytes.size(), 42u);
      EXPECT_EQ(0, memcmp(bytes.data(), keys, 42));
    }
  }
}

TEST_F(KeyboardSetup, PendingCaptureSurvivesLeaving) {
  clickLine(80 + 18 * 2);
  mouse(B_PRIMARY_MOUSE_BUTTON, 600, 80);
  step();
  EXPECT_FALSE(keyScreen);
  EXPECT_EQ(keyedit, 2);
}

TEST_F(KeyboardSetup, PanelLinesAndCapturedLine) {
  keyedit = 4;
  // The screen draws over whatever is there (the set-up picture, copied by
  // the button that leads here): start from a blank layer.
  fill(window->overlay, 0);
  step();
  expectText("Keyboard Setup", 10, 440, 0x0000FF, 0xFFFFFFFF, 1);
  expectText("                      ", 10, 398, 0xFFFFFF, 0x80, 2);
  for (int32 r = 0; r < 21; r++) {
    expectText(keydefs[r], 10, 380 - 18 * r, r == 4 ? 0x00FFFF : 0xFFFFFF, 0x80, 2);
    if (r != 4) expectText(keystate2char(keys[2 * r], keys[2 * r + 1]), 160, 380 - 18 * r, 0xFFFFFF, 0x80, 2);
  }
  expectText("                      ", 10, 2, 0xFFFFFF, 0x80, 2);
  EXPECT_TRUE(overlayIsExpected());
  // The panel is dark blue from row 2 to 415, columns 10 to 262 (where no ink is).
  EXPECT_EQ(window->overlay[0], 0u);
  EXPECT_EQ(at(9, 200), 0u);
  EXPECT_EQ(at(263, 200), 0u);
}

}  // namespace
