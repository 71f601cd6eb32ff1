// The SDL platform layer, driven headless: SDL's dummy video and audio
// drivers with events pushed into SDL's queue as a desktop would send them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/platform/be_interface.h"
#include "shell/platform/headless.h"
#include "shell/platform/platform_sdl.h"
#include "shell/startup.h"

namespace {

const uint32 kTestMessage = 0x74657374;  // a message of the application's own
const uint32 kDoneMessage = 0x646f6e65;  // the drawing thread has finished

// What the test windows and applications saw, readable after they are gone.
struct Log {
  // Guards both lists. `add` and `all` take it themselves, and `TestWindow::MessageReceived` takes
  // it directly to append to `mouse`. It is not recursive, so neither method may be called while
  // holding it.
  std::mutex m;
  std::vector<std::string> events;
  struct Mouse { uint32 what; int32 buttons; BPoint where; };
  std::vector<Mouse> mouse;
  void add(const std::string& e) {
    std::lock_guard<std::mutex> lock(m);
    events.push_back(e);
  }
  // Returns a copy made under the lock, so a caller can examine it while another thread goes on
  // logging.
  std::vector<std::string> all() {
    std::lock_guard<std::mutex> lock(m);
    return events;
  }
};

// Records what the platform layer calls on a window. Most tests create one with `new` and never
// delete it: the application destroys it when it ends or when the window is closed. After `Run`
// the pointer must not be used, only the log.
class TestWindow : public BDirectWindow {
public:
  Log* log;
  bool postQuitOnClose = false;  // as the game window does
  BLocker lock;                  // guards the description, as the game's drawLock
  direct_buffer_info info{};
  bool connected = false;

  explicit TestWindow(Log* l)
      : BDirectWindow(BRect(120, 150, 759, 629), "test", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
                      B_NOT_RESIZABLE | B_NOT_ZOOMABLE),
        log(l) {}
  // Hide and Sync have to run here, while the object is still a `TestWindow`. Once this body ends,
  // virtual calls no longer reach the `DirectConnected` override, and the "stop" expected before
  // "destroyed" would be missing from the log.
  ~TestWindow() override {
    Hide();
    Sync();
    log->add("destroyed");
  }
  void DirectConnected(direct_buffer_info* i) override {
    // Held over the whole change, so a thread that draws under the same lock finishes its frame
    // before the buffer description changes or is withdrawn.
    lock.Lock();
    uint32 mode = i->buffer_state & B_DIRECT_MODE_MASK;
    log->add(mode == B_DIRECT_START ? "start" : mode == B_DIRECT_STOP ? "stop" : "modify");
    if (mode == B_DIRECT_STOP) {
      // `info` keeps its old contents after a stop, including the `bits` pointer, so a reader must
      // check `connected` under the lock before using it.
      connected = false;
    } else {
      info = *i;
      connected = true;
    }
    lock.Unlock();
  }
  void MessageReceived(BMessage* message) override {
    // A field absent from the message shows up as -1 in the log, which can't be mistaken for the
    // valid button mask 0 or a position inside the window.
    int32 buttons = -1;
    BPoint where(-1, -1);
    message->FindInt32("buttons", &buttons);
    message->FindPoint("where", &where);
    std::lock_guard<std::mutex> g(log->m);
    log->mouse.push_back({message->what, buttons, where});
  }
  bool QuitRequested() override {
    log->add("window quit requested");
    // The request is only queued here, so the window is closed and destroyed before the
    // application handles it.
    if (postQuitOnClose) be_app_messenger.SendMessage(B_QUIT_REQUESTED);
    return true;
  }
};

class TestApp : public BApplication {
public:
  Log* log;
  explicit TestApp(Log* l) : BApplication("application/x-vnd.test"), log(l) {}
  bool QuitRequested() override {
    log->add("app quit requested");
    return true;
  }
  void MessageReceived(BMessage* message) override { log->add("message " + std::to_string(message->what)); }
};

// Lets the loop handle everything queued so far, then ends it.
void drain(BApplication& app) {
  // Posted before `Run`, as otherwise the loop would have nothing to end it. The request goes to
  // the application, so open windows close without their own `QuitRequested` being called.
  app.PostMessage(B_QUIT_REQUESTED);
  app.Run();
}

void pushKey(SDL_Scancode scancode, bool down, bool repeat = false) {
  SDL_Event e;
  // Clears the whole event, so `keysym.sym` stays 0 and only the scancode tells which key is
  // meant.
  SDL_zero(e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  e.key.keysym.scancode = scancode;
  SDL_PushEvent(&e);
}

// Codes count from the top bit of each byte: 87 is byte 10, mask 0x80 >> 7 = 0x01. Each call is a
// fresh `get_key_info` read, and a read uses up a short tap, so the order of calls matters to a
// test.
bool keyDown(int code) {
  key_info info;
  get_key_info(&info);
  return info.key_states[code / 8] & (0x80 >> (code % 8));
}

// Counts the set bits of the whole table. Together with `keyDown`, a result of 1 proves that no
// other key is reported down.
int keysDown() {
  key_info info;
  get_key_info(&info);
  int n = 0;
  for (uint8 b : info.key_states) n += __builtin_popcount(b);
  return n;
}

}  // namespace

TEST(PlatformKeys, EveryNamedKeyHasAPhysicalKey) {
  std::set<int> codes;
  for (int s = 0; s < SDL_NUM_SCANCODES; s++) {
    int c = platform::keyCodeFor((SDL_Scancode)s);
    // Code 0 means the scancode has no key code. Scancodes that share a code collapse into one
    // entry of the set.
    if (c) codes.insert(c);
  }
  for (int c = 1; c <= 106; c++) EXPECT_TRUE(codes.count(c)) << "no key gives code " << c;
  // The set is sorted, so its last element is the largest code. With the loop above, this shows
  // the codes are exactly 1 to 106, given that none is negative.
  EXPECT_EQ(*codes.rbegin(), 106);
}

TEST(PlatformKeys, ScancodesLandOnTheirKeyStateBits) {
  struct Case { SDL_Scancode scancode; int code; };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, 1},  {SDL_SCANCODE_F1, 2},        {SDL_SCANCODE_F12, 13},
      {SDL_SCANCODE_GRAVE, 17},  {SDL_SCANCODE_1, 18},        {SDL_SCANCODE_0, 27},
      {SDL_SCANCODE_TAB, 38},    {SDL_SCANCODE_Q, 39},        {SDL_SCANCODE_E, 41},
      {SDL_SCANCODE_R, 42},      {SDL_SCANCODE_I, 46},        {SDL_SCANCODE_BACKSLASH, 51},
      {SDL_SCANCODE_KP_PLUS, 58}, {SDL_SCANCODE_A, 60},       {SDL_SCANCODE_S, 61},
      {SDL_SCANCODE_F, 63},      {SDL_SCANCODE_L, 68},        {SDL_SCANCODE_RETURN, 71},
      {SDL_SCANCODE_LSHIFT, 75}, {SDL_SCANCODE_Z, 76},        {SDL_SCANCODE_B, 80},
      {SDL_SCANCODE_M, 82},      {SDL_SCANCODE_RSHIFT, 86},   {SDL_SCANCODE_UP, 87},
      {SDL_SCANCODE_KP_ENTER, 91}, {SDL_SCANCODE_LCTRL, 92},  {SDL_SCANCODE_SPACE, 94},
      {SDL_SCANCODE_LEFT, 97},   {SDL_SCANCODE_DOWN, 98},     {SDL_SCANCODE_RIGHT, 99},
      {SDL_SCANCODE_KP_PERIOD, 101}, {SDL_SCANCODE_RALT, 103}, {SDL_SCANCODE_POWER, 106},
  };
  // No round releases its key, yet each expects a count of 1. Held keys must therefore not carry
  // over from one application to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    Log log;
    TestApp app(&log);
    pushKey(c.scancode, true);
    drain(app);
    EXPECT_TRUE(keyDown(c.code));
    EXPECT_EQ(keysDown(), 1);
  }
}

// Up is pressed and held with a repeat, while Left is pressed and released before anyone reads the
// keys. Such a tap must still be seen once, or a quick key press would be lost between two reads.
TEST(PlatformKeys, ReleaseAndRepeats) {
  Log log;
  TestApp app(&log);
  pushKey(SDL_SCANCODE_UP, true);
  pushKey(SDL_SCANCODE_UP, true, true);  // auto-repeat
  pushKey(SDL_SCANCODE_LEFT, true);
  pushKey(SDL_SCANCODE_LEFT, false);
  pushKey(SDL_SCANCODE_LEFT, true, true);  // a stray repeat, then its release
  pushKey(SDL_SCANCODE_LEFT, false);
  pushKey(SDL_SCANCODE_F13, true);  // no code of ours
  drain(app);
  // These two reads must come before `keyDown` and `keysDown`, which read the state too and would
  // use up the tap.
  key_info first, second;
  get_key_info(&first);
  get_key_info(&second);
  // The tap of L Arrow shows in the first read only; U Arrow stays down.
  EXPECT_EQ(first.key_states[87 / 8], 0x80 >> (87 % 8));
  // Code 97 is byte 12, mask 0x80 >> 1 = 0x40. Comparing the whole byte also shows that codes 96
  // and 98 to 103 are up.
  EXPECT_EQ(first.key_states[97 / 8], 0x80 >> (97 % 8));
  EXPECT_EQ(second.key_states[97 / 8], 0);
  EXPECT_TRUE(keyDown(87));
  // Only Up remains: the stray repeat of Left left nothing held, and F13 set no bit.
  EXPECT_EQ(keysDown(), 1);
}

TEST(PlatformKeys, FocusLossReleasesEveryKey) {
  Log log;
  TestApp app(&log);
  TestWindow* window = new TestWindow(&log);
  window->Show();
  uint32 id = platform::windowId(window);
  ASSERT_NE(id, 0u);
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id;
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  // SDL copies the event into its queue, so `e` can be changed and pushed again below.
  SDL_PushEvent(&e);
  pushKey(SDL_SCANCODE_UP, true);
  pushKey(SDL_SCANCODE_A, true);
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
  drain(app);
  // No key-up was ever pushed, so the loss of focus alone must have cleared both keys. Otherwise a
  // key released in another window would stay down.
  EXPECT_EQ(keysDown(), 0);
}

TEST(PlatformKeys, HeadlessKeysAndFocus) {
  // The key state belongs to no application or window object, so it is cleared first and again
  // after the counts, to keep this test and others apart.
  headless::clearKeys();
  headless::setKey(87, true);
  headless::setKey(75, true);
  EXPECT_TRUE(keyDown(87));
  EXPECT_TRUE(keyDown(75));
  headless::setKey(75, false);
  EXPECT_FALSE(keyDown(75));
  // Code 200 would be byte 25, while the table has sixteen bytes for codes 0 to 127. The count
  // below stays at 1, for code 87.
  headless::setKey(200, true);  // out of range: ignored
  EXPECT_EQ(keysDown(), 1);
  headless::clearKeys();

  Log log;
  // Declared after `log`, so it is destroyed first: its destructor still writes to the log. That
  // destructor also calls Hide and Sync on a window that was never shown.
  TestWindow window(&log);  // never shown: needs no display
  EXPECT_FALSE(window.IsActive());
  headless::forceFocus(1);
  EXPECT_TRUE(window.IsActive());
  headless::forceFocus(0);
  EXPECT_FALSE(window.IsActive());
  headless::forceFocus(-1);
}

namespace {

// Motion and button events use different members of the SDL union. `state` is the mask of held
// buttons and counts for motion only, `button` names the one that changed and counts for presses
// and releases only. Coordinates are window pixels, so callers multiply by the scale.
void pushMouse(uint32 windowId, Uint32 type, Uint8 button, Uint32 state, int x, int y) {
  SDL_Event e;
  SDL_zero(e);
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.windowID = windowId;
    e.motion.state = state;
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.windowID = windowId;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
  }
  SDL_PushEvent(&e);
}

void pushWindowEvent(uint32 windowId, Uint8 what) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = windowId;
  e.window.event = what;
  SDL_PushEvent(&e);
}

}  // namespace

TEST(PlatformWindow, ShowAndHideConnectAndDisconnect) {
  Log log;
  TestApp app(&log);
  TestWindow* window = new TestWindow(&log);
  EXPECT_EQ(log.all().size(), 0u);  // nothing before the first Show
  window->Show();
  // Holds before `Run` has started: `Show` makes the connection itself and does not leave it to
  // the message loop.
  ASSERT_TRUE(window->connected);
  EXPECT_EQ(window->info.pixel_format, B_RGB32);
  // 640 pixels of 4 bytes each. The bounds below are inclusive, so 0 to 639 is 640 pixels wide and
  // 0 to 479 is 480 high.
  EXPECT_EQ(window->info.bytes_per_row, 2560);
  EXPECT_EQ(window->info.bits_per_pixel, 32u);
  EXPECT_EQ(window->info.window_bounds.left, 0);
  EXPECT_EQ(window->info.window_bounds.top, 0);
  EXPECT_EQ(window->info.window_bounds.right, 639);
  EXPECT_EQ(window->info.window_bounds.bottom, 479);
  ASSERT_EQ(window->info.clip_list_count, 1u);
  EXPECT_EQ(window->info.clip_list[0].right, 639);
  ASSERT_NE(window->info.bits, nullptr);
  // The whole buffer is ours to draw into.
  memset(window->info.bits, 0x5a, 640 * 480 * 4);
  window->Flush();
  window->Show();  // a second show changes nothing
  SDL_Window* sdl = SDL_GetWindowFromID(platform::windowId(window));
  ASSERT_NE(sdl, nullptr);
  window->SetFullScreen(true);
  EXPECT_TRUE(window->IsFullScreen());
  // SDL's desktop full screen flag is made of two bits, one being the plain full screen flag, so
  // the masked value is compared with the whole flag. After leaving, testing the shared bit is
  // enough.
  EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP, (Uint32)SDL_WINDOW_FULLSCREEN_DESKTOP);
  window->SetFullScreen(false);
  EXPECT_FALSE(window->IsFullScreen());
  EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN, 0u);
  window->Hide();
  EXPECT_FALSE(window->connected);
  window->Show();
  // The frame is still the constructor's rectangle after full screen, hiding and showing again.
  EXPECT_EQ(window->Frame().left, 120);
  EXPECT_EQ(window->Frame().bottom, 629);
  drain(app);  // the open window closes with the application
  // The first "start" is from both Show calls together, the two "modify" from entering and leaving
  // full screen, then "stop" and "start" from Hide and Show. A quit posted to the application
  // closes the window without asking it, so "window quit requested" is absent.
  std::vector<std::string> expected = {"start", "modify", "modify", "stop", "start",
                                       "app quit requested", "stop", "destroyed"};
  EXPECT_EQ(log.all(), expected);
}

TEST(PlatformWindow, MouseMessagesCarryButtonsAndWhere) {
  for (int scale : {1, 2}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    set_window_scale(scale);
    Log log;
    TestApp app(&log);
    TestWindow* window = new TestWindow(&log);
    window->Show();
    set_window_scale(1);
    uint32 id = platform::windowId(window);
    ASSERT_NE(id, 0u);
    int s = scale;
    pushMouse(id, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 0, 100 * s, 200 * s);
    pushMouse(id, SDL_MOUSEMOTION, 0, SDL_BUTTON_LMASK | SDL_BUTTON_RMASK, 300 * s, 400 * s);
    pushMouse(id, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 0, 300 * s, 400 * s);
    pushMouse(id, SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 0, 301 * s, 401 * s);
    pushMouse(id, SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 0, 639 * s, 479 * s);
    pushMouse(id, SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 0, 639 * s, 479 * s);
    drain(app);
    struct Want { uint32 what; int32 buttons; float x, y; };
    const Want want[] = {
        {B_MOUSE_DOWN, 1, 100, 200}, {B_MOUSE_MOVED, 3, 300, 400}, {B_MOUSE_DOWN, 7, 300, 400},
        {B_MOUSE_UP, 3, 301, 401},   {B_MOUSE_UP, 2, 639, 479},    {B_MOUSE_UP, 0, 639, 479},
    };
    ASSERT_EQ(log.mouse.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); i++) {
      SCOPED_TRACE("message " + std::to_string(i));
      EXPECT_EQ(log.mouse[i].what, want[i].what);
      EXPECT_EQ(log.mouse[i].buttons, want[i].buttons);
      EXPECT_EQ(log.mouse[i].where.x, want[i].x);
      EXPECT_EQ(log.mouse[i].where.y, want[i].y);
    }
  }
}

// Drawn at the window's pixels, a window twice 640 x 480 gets a frame
// buffer of its own size; the mouse still speaks the game's 640 x 480, and
// a frame Flush is told was drawn at another size is not shown.
TEST(PlatformWindow, FramesAtTheWindowsPixels) {
  set_window_scale(2);
  Log log;
  TestApp app(&log);
  TestWindow* window = new TestWindow(&log);
  window->SetWindowPixels(true, true);
  window->Show();
  set_window_scale(1);
  ASSERT_TRUE(window->connected);
  EXPECT_EQ(window->info.window_bounds.right, 1279);
  EXPECT_EQ(window->info.window_bounds.bottom, 959);
  EXPECT_EQ(window->info.bytes_per_row, 1280 * 4);
  EXPECT_EQ(window->info.clip_list[0].right, 1279);
  uint32* bits = static_cast<uint32*>(window->info.bits);
  for (int i = 0; i < 1280 * 960; i++) bits[i] = 0x00123456u;
  window->Flush(false, 1280, 960);
  platform::presentWindow(window, false);
  int w = 0, h = 0;
  const uint32* shown = platform::shownFrame(window, &w, &h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 960);
  EXPECT_EQ(shown[1280 * 960 - 1] & 0x00FFFFFFu, 0x123456u);
  for (int i = 0; i < 1280 * 960; i++) bits[i] = 0x00654321u;
  window->Flush(false, 640, 480);  // drawn before a change of size
  platform::presentWindow(window, false);
  shown = platform::shownFrame(window, &w, &h);
  EXPECT_EQ(shown[0] & 0x00FFFFFFu, 0x123456u);
  pushMouse(platform::windowId(window), SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 0, 1279, 959);
  drain(app);  // the window closes with the application
  ASSERT_EQ(log.mouse.size(), 1u);
  EXPECT_EQ(log.mouse[0].where.x, 639);
  EXPECT_EQ(log.mouse[0].where.y, 479);
}

TEST(PlatformWindow, ClosingAsksTheWindowThenTheApplicationQuits) {
  Log log;
  TestApp app(&log);
  TestWindow* window = new TestWindow(&log);
  window->postQuitOnClose = true;
  window->Show();
  pushWindowEvent(platform::windowId(window), SDL_WINDOWEVENT_CLOSE);
  app.Run();  // ends through the window's quit request alone
  // The window agrees to close and is destroyed first; the quit it posted to the application is
  // handled afterwards.
  std::vector<std::string> expected = {"start", "window quit requested", "stop", "destroyed",
                                       "app quit requested"};
  EXPECT_EQ(log.all(), expected);
}

TEST(PlatformWindow, DesktopQuitClosesWindowsThenTheApplication) {
  Log log;
  TestApp app(&log);
  TestWindow* window = new TestWindow(&log);
  window->Show();  // its quit hook posts nothing
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  app.Run();
  // The window is asked first, unlike with a quit message posted to the application, and the
  // application then quits although the window's hook sent it nothing.
  std::vector<std::string> expected = {"start", "window quit requested", "stop", "destroyed",
                                       "app quit requested"};
  EXPECT_EQ(log.all(), expected);
}

// SIGTERM, SIGINT and SIGHUP are the desktop's quit: every window asked,
// then the application, and the loop ends; the signal is the game's to name.
TEST(ThreadsPlatform, QuitSignalsCloseTheWindowsThenTheApplication) {
  catch_quit_signals();
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    headless::forgetQuitSignal();
    Log log;
    TestApp app(&log);
    TestWindow* window = new TestWindow(&log);
    window->Show();
    std::thread sender([number] {
      snooze(20000);
      kill(getpid(), number);  // to the process, as a terminal or the desktop sends it
    });
    app.Run();
    sender.join();
    std::vector<std::string> expected = {"start", "window quit requested", "stop", "destroyed",
                                         "app quit requested"};
    EXPECT_EQ(log.all(), expected);
    EXPECT_EQ(quit_signal(), number);
  }
  headless::forgetQuitSignal();
  // One that came before the loop ran is answered at its first turn.
  raise(SIGTERM);
  {
    Log log;
    TestApp app(&log);
    app.Run();
    EXPECT_EQ(log.all(), std::vector<std::string>{"app quit requested"});
  }
  headless::forgetQuitSignal();
}

TEST(PlatformWindow, ScreenModeAlertAndCursor) {
  Log log;
  TestApp app(&log);
  BScreen screen(B_MAIN_SCREEN_ID);
  display_mode mode;
  ASSERT_EQ(screen.GetMode(&mode), B_OK);
  EXPECT_EQ(mode.space, (uint32)B_RGB32);  // the dummy desktop is 24-bit
  EXPECT_GT(mode.virtual_width, 0);
  EXPECT_EQ(screen.SetMode(&mode, true), B_OK);
  EXPECT_EQ(set_screen_space(0, B_32_BIT_640x480, false), B_OK);
  EXPECT_EQ(set_screen_space(0, B_8_BIT_640x480, false), B_ERROR);
  BAlert alert("Problem", "Ravolt requires a 32bit desktop", "Fullscreen", "Quit");
  // Button indices start at 0, so -1 cannot be taken for a choice, and callers have to handle it
  // separately.
  EXPECT_EQ(alert.Go(), -1);  // no box on the headless driver
  app.HideCursor();
  EXPECT_TRUE(app.IsCursorHidden());
  // Joined at once, so the check below sees the finished call. The cursor state changes although
  // `Run` is not yet active.
  std::thread([&app] { app.ShowCursor(); }).join();
  EXPECT_FALSE(app.IsCursorHidden());
  app.PostMessage(kTestMessage);
  drain(app);
  std::vector<std::string> expected = {"message " + std::to_string(kTestMessage), "app quit requested"};
  EXPECT_EQ(log.all(), expected);
}

TEST(ThreadsPlatform, QuitPostedFromAnotherThreadEndsRun) {
  Log log;
  TestApp app(&log);
  std::thread other([] {
    // Waits 20 ms so that `Run` will normally be idle already, and the message has to wake it. If
    // it did not, the test would hang here.
    snooze(20000);
    be_app_messenger.SendMessage(B_QUIT_REQUESTED);
  });
  app.Run();
  other.join();
  EXPECT_EQ(log.all(), std::vector<std::string>{"app quit requested"});
}

TEST(ThreadsPlatform, HideAndSyncFromAnotherThreadStopDirectAccess) {
  Log log;
  TestApp app(&log);
  TestWindow* window = new TestWindow(&log);
  window->Show();
  std::thread other([window, &log] {
    window->SetFullScreen(true);
    window->Hide();
    window->Sync();
    // Direct access has stopped by the time Sync returns.
    std::vector<std::string> seen = log.all();
    // Three entries are due by now: start, modify and stop. The verdict goes into the log itself,
    // which fixes its place among the other events.
    log.add(seen.size() >= 3 && seen.back() == "stop" ? "synced after stop" : "synced early");
    // Sent last, because the application destroys the window once it quits and this thread uses it
    // until here.
    be_app_messenger.SendMessage(B_QUIT_REQUESTED);
  });
  app.Run();
  other.join();
  // There is only one "stop": the Hide in the destructor finds the window already hidden and adds
  // none.
  std::vector<std::string> expected = {"start", "modify", "stop", "synced after stop",
                                       "app quit requested", "destroyed"};
  std::vector<std::string> seen = log.all();
  EXPECT_EQ(seen, expected);
}

namespace {

// Draws whole frames of one value each on its own thread, as the frame loop
// does, and checks on the application thread, while the frames keep coming,
// that what is shown is always one whole frame and never an older one.
const uint32 kFrameMessage = 0x66726d65;  // the drawing thread has flushed a frame

// Counts faults instead of raising an expectation for each of 307200 pixels. The counters belong
// to the application thread during `Run`, and the test reads them afterwards. `window` must be set
// before `Run`.
class FlushApp : public TestApp {
public:
  TestWindow* window = nullptr;
  int checks = 0;
  int torn = 0;
  int backwards = 0;
  uint32 lastShown = 0;
  uint32 surfaceFirst = 0, surfaceTorn = 0;  // the window surface after the last frame
  using TestApp::TestApp;
  void look() {
    platform::presentWindow(window, false);
    const uint32* shown = platform::shownFrame(window);
    // Frames are numbered from 1 and each fills the picture with its number, so any pixel tells
    // its frame. Seeing the same frame twice or skipping some is allowed; only a smaller number is
    // a fault.
    if (shown[0] < lastShown) backwards++;
    lastShown = shown[0];
    for (int i = 0; i < 640 * 480; i++)
      if (shown[i] != lastShown) torn++;
    checks++;
  }
  void MessageReceived(BMessage* message) override {
    if (message->what == kFrameMessage) look();
    // A frame message ends here after its look. Only the final message goes on to examine the
    // window surface and end the loop.
    if (message->what != kDoneMessage) return;
    look();
    // Every frame is in by now: what the display was given is the last one.
    SDL_Surface* surface = SDL_GetWindowSurface(SDL_GetWindowFromID(platform::windowId(window)));
    // Walks the surface by its own size, so the check fits either scale. `pitch` is in bytes and
    // may exceed the visible width, hence the division by 4 to step in pixels.
    const uint32* pixels = static_cast<const uint32*>(surface->pixels);
    surfaceFirst = pixels[0];
    for (int y = 0; y < surface->h; y++)
      for (int x = 0; x < surface->w; x++)
        if (pixels[y * surface->pitch / 4 + x] != surfaceFirst) surfaceTorn++;
    Quit();
  }
};

}  // namespace

TEST(ThreadsPlatform, FlushFromTheDrawingThreadWhileTheAppPresents) {
  // At scale 1 the frames can go straight into the window surface, or be
  // drawn there; at scale 2 they always go through the slots.
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    set_window_scale(scale);
    Log log;
    FlushApp app(&log);
    TestWindow* window = new TestWindow(&log);
    app.window = window;
    window->Show();
    const int frames = 200;
    int taken = 0;
    std::thread drawing([window, &taken] {
      for (int f = 1; f <= frames; f++) {
        window->lock.Lock();
        // As the race does: frames drawn into the window's own picture as
        // well (f % 3 == 1), or taken and left to Flush (f % 3 == 2).
        int32 words = 0;
        uint32* screen = f % 3 != 0 ? window->TakeScreen(&words) : nullptr;
        bool filled = false;
        if (screen) taken++;
        if (window->connected) {
          uint32* bits = (uint32*)window->info.bits;
          for (int i = 0; i < 640 * 480; i++) bits[i] = (uint32)f;
          if (screen && f % 3 == 1) {
            for (int y = 0; y < 480; y++)
              for (int x = 0; x < 640; x++) screen[y * words + x] = (uint32)f;
            filled = true;
          }
        }
        window->lock.Unlock();
        window->Flush(filled);
        if (f % 3 == 0) be_app_messenger.SendMessage(kFrameMessage);
        if (f % 4 == 0) snooze(500);
      }
      be_app_messenger.SendMessage(kDoneMessage);
    });
    app.Run();
    drawing.join();
    set_window_scale(1);
    EXPECT_GT(app.checks, 1);
    EXPECT_EQ(app.torn, 0);
    EXPECT_EQ(app.backwards, 0);
    EXPECT_EQ(app.lastShown, (uint32)frames);
    EXPECT_EQ(app.surfaceFirst, (uint32)frames);
    EXPECT_EQ(app.surfaceTorn, 0u);
    if (scale == 1) EXPECT_GT(taken, 0);
    else EXPECT_EQ(taken, 0);  // the picture is scaled: only the frame buffer is drawn into
  }
}
