// The SDL platform layer, driven headless: SDL's dummy video and audio
// drivers with events pushed into SDL's queue as a desktop would send them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/be_interface.h"
#include "shell/headless.h"
#include "shell/platform_sdl.h"
#include "shell/startup.h"

namespace {

// What the test windows and applications saw, readable after they are gone.
struct Log {
  std::mutex m;
  std::vector<std::string> events;
  struct Mouse { uint32 what; int32 buttons; BPoint where; };
  std::vector<Mouse> mouse;
  void add(const std::string& e) {
    std::lock_guard<std::mutex> lock(m);
    events.push_back(e);
  }
  std::vector<std::string> all() {
    std::lock_guard<std::mutex> lock(m);
    return events;
  }
};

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
  ~TestWindow() override {
    Hide();
    Sync();
    log->add("destroyed");
  }
  void DirectConnected(direct_buffer_info* i) override {
    lock.Lock();
    uint32 mode = i->buffer_state & B_DIRECT_MODE_MASK;
    log->add(mode == B_DIRECT_START ? "start" : mode == B_DIRECT_STOP ? "stop" : "modify");
    if (mode == B_DIRECT_STOP) {
      connected = false;
    } else {
      info = *i;
      connected = true;
    }
    lock.Unlock();
  }
  void MessageReceived(BMessage* message) override {
    int32 buttons = -1;
    BPoint where(-1, -1);
    message->FindInt32("buttons", &buttons);
    message->FindPoint("where", &where);
    std::lock_guard<std::mutex> g(log->m);
    log->mouse.push_back({message->what, buttons, where});
  }
  bool QuitRequested() override {
    log->add("window quit requested");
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
  app.PostMessage(B_QUIT_REQUESTED);
  app.Run();
}

void pushKey(SDL_Scancode scancode, bool down, bool repeat = false) {
  SDL_Event e;
  SDL_zero(e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  e.key.keysym.scancode = scancode;
  SDL_PushEvent(&e);
}

bool keyDown(int code) {
  key_info info;
  get_key_info(&info);
  return info.key_states[code / 8] & (0x80 >> (code % 8));
}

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
    if (c) codes.insert(c);
  }
  for (int c = 1; c <= 106; c++) EXPECT_TRUE(codes.count(c)) << "no key gives code " << c;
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
  EXPECT_TRUE(keyDown(87));
  EXPECT_FALSE(keyDown(97));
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
  SDL_PushEvent(&e);
  pushKey(SDL_SCANCODE_UP, true);
  pushKey(SDL_SCANCODE_A, true);
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
  drain(app);
  EXPECT_EQ(keysDown(), 0);
}

TEST(PlatformKeys, HeadlessKeysAndFocus) {
  headless::clearKeys();
  headless::setKey(87, true);
  headless::setKey(75, true);
  EXPECT_TRUE(keyDown(87));
  EXPECT_TRUE(keyDown(75));
  headless::setKey(75, false);
  EXPECT_FALSE(keyDown(75));
  headless::setKey(200, true);  // out of range: ignored
  EXPECT_EQ(keysDown(), 1);
  headless::clearKeys();

  Log log;
  TestWindow window(&log);  // never shown: needs no display
  EXPECT_FALSE(window.IsActive());
  headless::forceFocus(1);
  EXPECT_TRUE(window.IsActive());
  headless::forceFocus(0);
  EXPECT_FALSE(window.IsActive());
  headless::forceFocus(-1);
}
