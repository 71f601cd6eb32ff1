// The game window: tables, settings, the frame-buffer hand-over, mouse messages.
#include <gtest/gtest.h>

#include <cmath>

#include "shell/platform/headless.h"
#include "screens/screens.h"
#include "window/game_window.h"

namespace {

// Owns a window with neither a store nor a step function; the destructor frees it even when an
// ASSERT leaves the test early.
struct DetachedWindow {
  GameWindow* w = new GameWindow(nullptr, nullptr);
  ~DetachedWindow() { delete w; }
};

// The row stride is 5120 bytes, twice the 2560 that 640 pixels of 32 bits need, so stride and
// window width cannot be confused. Bounds are inclusive: 120 to 759 is 640 columns and 150 to 629
// is 480 rows.
direct_buffer_info describe(uint32 state, void* bits, clipping_rect* clips, uint32 clipCount) {
  direct_buffer_info info{};
  info.buffer_state = state;
  info.bits = bits;
  info.bytes_per_row = 2560 * 2;
  info.bits_per_pixel = 32;
  info.pixel_format = B_RGB32;
  info.window_bounds = {120, 150, 759, 629};
  info.clip_list_count = clipCount;
  info.clip_list = clips;
  return info;
}

}  // namespace

// Each table entry is its function of the angle in 16.16, truncated: within
// one unit of the exact value everywhere (the tangent away from its poles),
// the sine odd and periodic as the angles' 2880 steps are.
TEST(GameWindow, TablesFollowTheirFunctions) {
  DetachedWindow d;
  GameWindow* w = d.w;
  for (int32 i = 0; i < ANGLE_STEPS; i++) {
    const double a = i * ANGLE_STEP;
    ASSERT_NEAR(w->sinTable[i], std::sin(a) * 65536.0, 1.0) << i;
    ASSERT_NEAR(w->cornerTable[i], std::sin(a) * 1.4142135 * 65536.0, 1.0) << i;
    const double t = std::tan((i - 1440) * ANGLE_STEP) * 65536.0;
    if (std::fabs(t) < 1e9) {
      ASSERT_NEAR(w->tanTable[i], t, 1.0) << i;
    }
    if (i > 0 && i < 1440) {
      ASSERT_NEAR(w->sinTable[ANGLE_STEPS - i], -w->sinTable[i], 1.0) << i;
    }
  }
  EXPECT_EQ(w->sinTable[720], 65535);  // a quarter turn: just under one
  EXPECT_EQ(w->tanTable[1440], 0);
  // At the tangent's two poles the value is past 32 bits: the lowest int32.
  int poles = 0;
  for (int32 i = 0; i < ANGLE_STEPS; i++) poles += w->tanTable[i] == INT32_MIN;
  EXPECT_EQ(poles, 2);
  EXPECT_EQ(w->tanTable[720], INT32_MIN);
}

TEST(GameWindow, ANewWindowDrawsNothingUntilAFrameBufferArrives) {
  DetachedWindow d;
  GameWindow* w = d.w;
  EXPECT_TRUE(w->menuMode);
  EXPECT_FALSE(w->connected);
  EXPECT_EQ(w->overlay, nullptr);
  EXPECT_NE(w->fbPixelFormat, (uint32)B_RGB32);
  // -1 stands for no loading thread, since constructing the window starts none.
  EXPECT_EQ(w->loadThread, -1);
  // Its own view settings are one of the hot-keys' presets (Distance 2).
  EXPECT_EQ(w->viewDistance, viewDistances[1][0]);
  EXPECT_EQ(w->fogStart, viewDistances[1][1]);
}

// The application's settings are what Quality 1 and Distance 1 give: a
// player who presses them at the start sees no change.
TEST(GameWindow, ApplicationSettingsAreTheFirstPresets) {
  DetachedWindow d;
  GameWindow* w = d.w;
  applyApplicationSettings(w, 2147, 100.0);
  // A second window takes the presets, so the two routes are compared without one overwriting the
  // other. Preset indexes count from 0, so Quality 1 is index 0.
  DetachedWindow pressed;
  applyQuality(pressed.w, 0);
  applyDistance(pressed.w, 0);
  for (int k = 0; k < 4; k++) EXPECT_EQ(w->lodBand[k], pressed.w->lodBand[k]) << k;
  EXPECT_EQ(w->viewDistance, pressed.w->viewDistance);
  EXPECT_EQ(w->fogStart, pressed.w->fogStart);
  EXPECT_GT(w->fogStart, w->viewDistance) << "no fog inside the view";
}

// The frame period is in platform microseconds, which run 2147 / MHz times
// as fast as real ones: a step of exactly one period measures the target
// rate again, whatever the clock figure.
TEST(GameWindow, AStepOfOnePeriodMeasuresTheTargetRate) {
  for (int32 mhz : {1073, 2147, 3000, 4294})
    for (double fps : {25.0, 50.0, 60.0, 100.0, 144.0}) {
      DetachedWindow d;
      applyApplicationSettings(d.w, mhz, fps);
      EXPECT_EQ(d.w->cpuMhz, mhz);
      const int32 period = d.w->framePeriod;
      EXPECT_NEAR(period, 1e6 / fps * mhz / 2147.0, 1.0) << mhz << " MHz, " << fps << " fps";
      EXPECT_NEAR(measuredFrameRate(period, mhz), fps, 1.0) << mhz << " MHz, " << fps << " fps";
    }
}

TEST(GameWindow, DirectConnectedInEachState) {
  DetachedWindow d;
  GameWindow* w = d.w;
  // Only addresses inside this array are compared, so it need not be as large as the described
  // frame buffer.
  static uint8 screen[16];
  clipping_rect clips[2] = {{120, 150, 400, 629}, {401, 150, 759, 629}};

  direct_buffer_info start = describe(B_DIRECT_START | B_BUFFER_RESET, screen, clips, 2);
  w->DirectConnected(&start);
  EXPECT_TRUE(w->connected);
  EXPECT_EQ(w->fbBits, screen);
  EXPECT_EQ(w->fbBytesPerRow, 5120);
  EXPECT_EQ(w->fbPixelFormat, (uint32)B_RGB32);
  EXPECT_EQ(w->fbLeft, 120);
  EXPECT_EQ(w->fbTop, 150);
  EXPECT_EQ(w->fbRight, 759);
  EXPECT_EQ(w->fbBottom, 629);
  ASSERT_EQ(w->clipCount, 2);
  EXPECT_EQ(w->clipList[1].left, 401);
  EXPECT_NE(w->clipList, clips);  // a copy

  // Buffer address, window position and clip count all change at once, so a field left over from
  // the start message would be noticed.
  direct_buffer_info modify = describe(B_DIRECT_MODIFY | B_BUFFER_MOVED, screen + 4, clips, 1);
  modify.window_bounds = {0, 0, 639, 479};
  w->DirectConnected(&modify);
  EXPECT_TRUE(w->connected);
  EXPECT_EQ(w->fbBits, screen + 4);
  EXPECT_EQ(w->fbLeft, 0);
  EXPECT_EQ(w->clipCount, 1);

  // An unknown mode changes nothing (and takes and releases the lock).
  direct_buffer_info odd = describe(7, screen + 8, clips, 2);
  w->DirectConnected(&odd);
  EXPECT_EQ(w->fbBits, screen + 4);
  EXPECT_EQ(w->clipCount, 1);
  EXPECT_TRUE(w->drawLock->Lock());
  w->drawLock->Unlock();

  direct_buffer_info stop = describe(B_DIRECT_STOP, nullptr, nullptr, 0);
  w->DirectConnected(&stop);
  EXPECT_FALSE(w->connected);
  // Stopping clears only the connected flag here and the old address stays, so a non-null fbBits
  // does not mean that drawing is allowed.
  EXPECT_EQ(w->fbBits, screen + 4);

  // Not connected and quitting: ignored without touching the lock (held here).
  w->quitting = true;
  w->drawLock->Lock();
  w->DirectConnected(&start);
  w->drawLock->Unlock();
  EXPECT_FALSE(w->connected);
  // Put back before the window is destroyed at the end of the test.
  w->quitting = false;
}

TEST(GameWindow, MouseMessagesReachTheMouseFields) {
  DetachedWindow d;
  GameWindow* w = d.w;
  headless::sendMouse(w, B_MOUSE_DOWN, B_PRIMARY_MOUSE_BUTTON, 100.5f, 200.0f);
  EXPECT_EQ(w->mouseButtons, 1);
  EXPECT_FLOAT_EQ(w->mouseWhere->x, 100.5f);
  EXPECT_FLOAT_EQ(w->mouseWhere->y, 200.0f);
  headless::sendMouse(w, B_MOUSE_MOVED, 1, 300.0f, 10.0f);
  EXPECT_FLOAT_EQ(w->mouseWhere->x, 300.0f);
  // The release message carries a position too, and it must replace the one from the move.
  headless::sendMouse(w, B_MOUSE_UP, 0, 301.0f, 11.0f);
  EXPECT_EQ(w->mouseButtons, 0);
  EXPECT_FLOAT_EQ(w->mouseWhere->y, 11.0f);

  // Other messages leave them alone.
  BMessage key(B_KEY_DOWN);
  // The message has the same field names as a mouse message but other values, so the handler must
  // go by the kind of message and not by the fields it finds.
  key.AddInt32("buttons", 5);
  key.AddPoint("where", BPoint(1, 1));
  w->MessageReceived(&key);
  EXPECT_EQ(w->mouseButtons, 0);
  EXPECT_FLOAT_EQ(w->mouseWhere->x, 301.0f);
}

// Counts the quit requests that reach the application; a message of its own
// ends the loop should none arrive.
class QuitCountingApp : public BApplication {
public:
  int quitRequests = 0;
  bool sawEnd = false;
  QuitCountingApp() : BApplication("application/x-vnd.window-test") {}
  bool QuitRequested() override {
    quitRequests++;
    // Agreeing to quit lets Run() return at the first request.
    return true;
  }
  void MessageReceived(BMessage* message) override {
    if (message->what == END) {
      sawEnd = true;
      Quit();
    }
  }
  static const uint32 END = 0x454e4421;
};

TEST(GameWindow, ClosingTheWindowAsksTheApplicationToQuit) {
  // Created before the window so that the window's quit request has an application to go to.
  QuitCountingApp app;
  {
    DetachedWindow d;
    // The window is destroyed right after this, before the application's loop starts, so the
    // request must already be waiting in the application's queue.
    EXPECT_TRUE(d.w->QuitRequested());
  }
  // Messages are handled in order: with the window's request ahead, the loop ends before END is
  // seen. Without it, END stops the loop and the checks below fail instead of the test hanging.
  app.PostMessage(QuitCountingApp::END);
  app.Run();
  EXPECT_EQ(app.quitRequests, 1);
  EXPECT_FALSE(app.sawEnd) << "the window's request comes before anything posted after it";
}
