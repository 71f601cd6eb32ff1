// The application on SDL2: its message loop, the ring through which other
// threads reach the application thread, the keyboard state, the screen and
// the alert. SDL wants every video call on one thread, so the loop owns them;
// the drawing and loading threads only post requests and wake the loop with
// a semaphore, which never blocks them.
#include <SDL.h>
#include <dlfcn.h>
#include <poll.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "shell/platform/be_interface.h"
#include "shell/platform/headless.h"
#include "shell/platform/platform_sdl.h"

#if defined(__SANITIZE_ADDRESS__)
#define RAVOLT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RAVOLT_ASAN 1
#endif
#endif
#ifdef RAVOLT_ASAN
// The sanitizer build's leak check: the system's D-Bus library keeps a block
// it allocates when SDL's video starts (about 1 kB, never freed, not ours),
// which would turn every clean exit into status 1. That library alone is let off.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

BApplication* be_app = nullptr;
const BMessenger be_app_messenger;

namespace platform {

std::atomic<int> forcedFocus{-1};  // -1 follows the real focus, else 0 or 1

namespace {

std::atomic<std::thread::id> appThread{};  // owner of every video call
std::atomic<bool> videoReady{false};       // SDL video and events initialised
std::mutex videoInitLock;                  // serialises the first initialisation
std::atomic<bool> quitFlag{false};         // Quit() was called
std::atomic<bool> loopLive{false};         // an application exists whose Run has not ended
std::atomic<bool> cursorHidden{false};     // what HideCursor/ShowCursor last asked
sem_t wakeSignal;                          // posted by wake(), waited for by the loop
std::once_flag wakeOnce;
// A quit signal: noted by the handler (all it may do), taken by the loop.
std::atomic<int> signalPending{0};
std::atomic<int> signalTaken{0};
static_assert(std::atomic<int>::is_always_lock_free, "set in a signal handler");

// The loop looks at SDL's events at least this often while nothing wakes it.
// Longer than a race frame (10 ms): each frame's Flush wakes the loop, and a
// shorter interval would only add a wake between two frames.
const long kEventPollNs = 12 * 1000 * 1000;

// Requests, oldest at head. Sync waits until `handled` reaches what was
// `posted` when it was called.
const int kRing = 64;
std::mutex ringLock;
std::condition_variable ringDone;
Request ring[kRing];
uint64_t posted = 0, handled = 0;  // counts; ring[handled % kRing] is the next (ringLock)

// A reader of the keys on another thread has the loop take in the desktop's
// events first and waits for that a little: the keys a step reads are then
// as fresh as the desktop's, not as old as the last present (up to 9 ms).
std::atomic<uint64_t> pumpAsked{0};  // requests so far
uint64_t pumpDone = 0;               // requests the loop has answered (pumpLock)
std::mutex pumpLock;
std::condition_variable pumpAnswered;
const auto kPumpWait = std::chrono::microseconds(2000);

// A key reader asks for the pump only when the desktop may have sent
// something the loop has not taken in: bytes waiting on the X connection, or
// a loop turn under way (it may hold events read but not yet handed out).
// Else the keys are as fresh as the desktop's already, and the wake and the
// wait are spared.
std::atomic<bool> loopTurn{false};

std::atomic<uint8> keyStates[16];  // bit 0x80 >> (code % 8) of byte code / 8
std::atomic<uint8> keyTapped[16];  // went down since the last get_key_info, same bits

void initWake() { std::call_once(wakeOnce, [] { sem_init(&wakeSignal, 0, 0); }); }

void onQuitSignal(int number) {
  int saved = errno;
  if (signalPending.load() || signalTaken.load()) {
    // Asked again while the first is answered: the system's way, at once.
    signal(number, SIG_DFL);
    raise(number);
  }
  signalPending.store(number);
  sem_post(&wakeSignal);  // async-signal-safe
  errno = saved;
}

// Takes the oldest request, or returns false.
bool takeRequest(Request* out) {
  std::lock_guard<std::mutex> lock(ringLock);
  if (handled == posted) return false;
  *out = ring[handled % kRing];
  return true;
}

void requestDone() {
  std::lock_guard<std::mutex> lock(ringLock);
  handled++;
  ringDone.notify_all();
}

void dropRequests() {
  std::lock_guard<std::mutex> lock(ringLock);
  handled = posted;
  ringDone.notify_all();
}

// Xlib's own handler for a lost display calls exit(), which runs the static
// destructors under the threads that still use them: a hang or a crash, and
// the files still to be written lost. Ours says so once and leaves by
// quick_exit, which runs the game's at_quick_exit hooks and no destructor.
int displayLost(void*) {
  static std::atomic<bool> leaving{false};
  if (leaving.exchange(true))
    for (;;) pause();  // the first caller is leaving
  const char* name = getenv("DISPLAY");
  fprintf(stderr, "ravolt: the connection to the display%s%s was lost; the game stops\n", name ? " " : "",
          name ? name : "");
  std::quick_exit(1);
}

// SDL opens Xlib itself; the handler is set in that copy, when it is loaded.
void catchLostDisplay() {
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!x11) return;
  typedef int (*Handler)(void*);
  if (auto set = reinterpret_cast<Handler (*)(Handler)>(dlsym(x11, "XSetIOErrorHandler"))) set(displayLost);
}

}  // namespace

bool onAppThread() { return appThread.load() == std::this_thread::get_id(); }

bool ensureVideo() {
  if (videoReady.load()) return true;
  std::lock_guard<std::mutex> lock(videoInitLock);
  if (videoReady.load()) return true;
  static bool failed = false;  // said once, not tried again
  if (failed) return false;
  if (appThread.load() == std::thread::id()) appThread.store(std::this_thread::get_id());
  // SDL names the windows' class (X11) and app id (Wayland) from these, else
  // after the program; the desktop entry is found by the desktop id. What
  // the player's environment says wins.
  setenv("SDL_VIDEO_X11_WMCLASS", RAVOLT_APP_ID, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", RAVOLT_APP_ID, 0);
  SDL_SetHint(SDL_HINT_APP_NAME, "Ravolt");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    fprintf(stderr, "ravolt: cannot open the display: %s\n", SDL_GetError());
    failed = true;
    return false;
  }
  // Without a desktop SDL falls back to drawing nowhere; that is only
  // wanted when asked for by name (as the tests do with "dummy").
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = getenv("SDL_VIDEODRIVER");
  if (driver && !strcmp(driver, "offscreen") && !(asked && !strcmp(asked, "offscreen"))) {
    fprintf(stderr, "ravolt: cannot open the display: no desktop found (is DISPLAY set?)\n");
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    failed = true;
    return false;
  }
  if (driver && !strcmp(driver, "x11")) catchLostDisplay();
  videoReady.store(true);
  openPads();
  return true;
}

void wake() {
  initWake();
  int value = 0;
  // One pending wake is enough however many things happened.
  if (sem_getvalue(&wakeSignal, &value) == 0 && value > 0) return;
  sem_post(&wakeSignal);
}

void post(const Request& request) {
  {
    std::unique_lock<std::mutex> lock(ringLock);
    // Full only if the loop has stopped reading; a live loop drains it. The
    // loop's own thread cannot wait for itself, and no thread waits long:
    // a request that finds no room then is dropped.
    if (posted - handled >= (uint64_t)kRing) {
      if (!loopLive.load() || onAppThread()) return;
      ringDone.wait_for(lock, std::chrono::milliseconds(500),
                        [] { return posted - handled < (uint64_t)kRing || !loopLive.load(); });
      if (posted - handled >= (uint64_t)kRing) return;
    }
    ring[posted % kRing] = request;
    posted++;
  }
  wake();
}

// ---- keyboard ------------------------------------------------------------------

namespace {

struct KeyTable {
  uint8 code[SDL_NUM_SCANCODES] = {};
  KeyTable() {
    auto set = [this](SDL_Scancode s, int c) { code[s] = (uint8)c; };
    set(SDL_SCANCODE_ESCAPE, 1);
    for (int i = 0; i < 12; i++) set((SDL_Scancode)(SDL_SCANCODE_F1 + i), 2 + i);
    set(SDL_SCANCODE_PRINTSCREEN, 14);
    // The name table calls 15 "SysRq"; it is the key beside PrtScr, which
    // PC keyboards label Scroll Lock.
    set(SDL_SCANCODE_SCROLLLOCK, 15);
    set(SDL_SCANCODE_SYSREQ, 15);
    set(SDL_SCANCODE_PAUSE, 16);
    set(SDL_SCANCODE_GRAVE, 17);
    for (int i = 0; i < 9; i++) set((SDL_Scancode)(SDL_SCANCODE_1 + i), 18 + i);
    set(SDL_SCANCODE_0, 27);
    set(SDL_SCANCODE_MINUS, 28);
    set(SDL_SCANCODE_EQUALS, 29);
    set(SDL_SCANCODE_BACKSPACE, 30);
    set(SDL_SCANCODE_INSERT, 31);
    set(SDL_SCANCODE_HOME, 32);
    set(SDL_SCANCODE_PAGEUP, 33);
    set(SDL_SCANCODE_NUMLOCKCLEAR, 34);
    set(SDL_SCANCODE_KP_DIVIDE, 35);
    set(SDL_SCANCODE_KP_MULTIPLY, 36);
    set(SDL_SCANCODE_KP_MINUS, 37);
    set(SDL_SCANCODE_TAB, 38);
    const SDL_Scancode top[] = {SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R,
                                SDL_SCANCODE_T, SDL_SCANCODE_Y, SDL_SCANCODE_U, SDL_SCANCODE_I,
                                SDL_SCANCODE_O, SDL_SCANCODE_P};
    for (int i = 0; i < 10; i++) set(top[i], 39 + i);
    set(SDL_SCANCODE_LEFTBRACKET, 49);
    set(SDL_SCANCODE_RIGHTBRACKET, 50);
    set(SDL_SCANCODE_BACKSLASH, 51);
    set(SDL_SCANCODE_NONUSHASH, 51);  // the same place on ISO keyboards
    set(SDL_SCANCODE_DELETE, 52);
    set(SDL_SCANCODE_END, 53);
    set(SDL_SCANCODE_PAGEDOWN, 54);
    set(SDL_SCANCODE_KP_7, 55);
    set(SDL_SCANCODE_KP_8, 56);
    set(SDL_SCANCODE_KP_9, 57);
    set(SDL_SCANCODE_KP_PLUS, 58);
    set(SDL_SCANCODE_CAPSLOCK, 59);
    const SDL_Scancode home[] = {SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D,
                                 SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_H,
                                 SDL_SCANCODE_J, SDL_SCANCODE_K, SDL_SCANCODE_L};
    for (int i = 0; i < 9; i++) set(home[i], 60 + i);
    set(SDL_SCANCODE_SEMICOLON, 69);
    set(SDL_SCANCODE_APOSTROPHE, 70);
    set(SDL_SCANCODE_RETURN, 71);
    set(SDL_SCANCODE_KP_4, 72);
    set(SDL_SCANCODE_KP_5, 73);
    set(SDL_SCANCODE_KP_6, 74);
    set(SDL_SCANCODE_LSHIFT, 75);
    const SDL_Scancode bottom[] = {SDL_SCANCODE_Z, SDL_SCANCODE_X, SDL_SCANCODE_C,
                                   SDL_SCANCODE_V, SDL_SCANCODE_B, SDL_SCANCODE_N,
                                   SDL_SCANCODE_M};
    for (int i = 0; i < 7; i++) set(bottom[i], 76 + i);
    set(SDL_SCANCODE_COMMA, 83);
    set(SDL_SCANCODE_PERIOD, 84);
    set(SDL_SCANCODE_SLASH, 85);
    set(SDL_SCANCODE_RSHIFT, 86);
    set(SDL_SCANCODE_UP, 87);
    set(SDL_SCANCODE_KP_1, 88);
    set(SDL_SCANCODE_KP_2, 89);
    set(SDL_SCANCODE_KP_3, 90);
    set(SDL_SCANCODE_KP_ENTER, 91);
    set(SDL_SCANCODE_LCTRL, 92);
    set(SDL_SCANCODE_LGUI, 93);
    set(SDL_SCANCODE_SPACE, 94);
    set(SDL_SCANCODE_RGUI, 95);
    set(SDL_SCANCODE_RCTRL, 96);
    set(SDL_SCANCODE_LEFT, 97);
    set(SDL_SCANCODE_DOWN, 98);
    set(SDL_SCANCODE_RIGHT, 99);
    set(SDL_SCANCODE_KP_0, 100);
    set(SDL_SCANCODE_KP_PERIOD, 101);
    set(SDL_SCANCODE_LALT, 102);
    set(SDL_SCANCODE_RALT, 103);
    set(SDL_SCANCODE_APPLICATION, 104);
    set(SDL_SCANCODE_MENU, 104);
    set(SDL_SCANCODE_KP_EQUALS, 105);
    set(SDL_SCANCODE_POWER, 106);
  }
};
const KeyTable keyTable;

}  // namespace

int keyCodeFor(SDL_Scancode scancode) {
  if ((int)scancode < 0 || (int)scancode >= SDL_NUM_SCANCODES) return 0;
  return keyTable.code[scancode];
}

void setKey(int code, bool down) {
  if (code < 0 || code > 127) return;
  uint8 bit = (uint8)(0x80 >> (code % 8));
  if (down)
    keyStates[code / 8].fetch_or(bit);
  else
    keyStates[code / 8].fetch_and((uint8)~bit);
}

void clearKeys() {
  for (auto& byte : keyStates) byte.store(0);
  for (auto& byte : keyTapped) byte.store(0);
}

void pressKey(int code, bool down) {
  if (code <= 0 || code > 127) return;
  setKey(code, down);
  if (down) keyTapped[code / 8].fetch_or((uint8)(0x80 >> (code % 8)));
}

// ---- the loop ------------------------------------------------------------------

namespace {

// Closing a window asks it first; a window that agrees is deleted here, as
// the platform owns open windows.
void closeWindow(BDirectWindow* window) {
  if (window->QuitRequested()) delete window;
}

int closeEveryWindow(bool ask) {
  BDirectWindow* list[kMaxWindows];
  int n = copyWindows(list, kMaxWindows);
  int open = 0;
  for (int i = 0; i < n; i++) {
    if (!windowShownOnce(list[i])) continue;
    if (ask) {
      if (list[i]->QuitRequested())
        delete list[i];
      else
        open++;
    } else {
      delete list[i];
    }
  }
  return open;
}

BDirectWindow* findWindow(uint32 sdlWindowId) {
  BDirectWindow* list[kMaxWindows];
  int n = copyWindows(list, kMaxWindows);
  BDirectWindow* onlyShown = nullptr;
  int shown = 0;
  for (int i = 0; i < n; i++) {
    uint32 id = windowId(list[i]);
    if (id != 0 && id == sdlWindowId) return list[i];
    if (id != 0) {
      onlyShown = list[i];
      shown++;
    }
  }
  // Events made up without a window id go to the one open window.
  return sdlWindowId == 0 && shown == 1 ? onlyShown : nullptr;
}

void dispatch(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // The desktop or a signal wants the program gone: ask every window as
      // if it had been closed, then the application when none is left.
      if (closeEveryWindow(true) == 0) post({RequestKind::Message, nullptr, B_QUIT_REQUESTED});
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // Ctrl+Q quits from anywhere, as closing the window does.
      if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_Q &&
          (event.key.keysym.mod & KMOD_CTRL)) {
        if (closeEveryWindow(true) == 0) post({RequestKind::Message, nullptr, B_QUIT_REQUESTED});
        break;
      }
      if (event.type == SDL_KEYDOWN && !event.key.repeat && event.key.keysym.scancode == SDL_SCANCODE_F12)
        if (BDirectWindow* window = findWindow(event.key.windowID)) screenshot(window);
      // Repeats only restate a key that is already down.
      if (!event.key.repeat) pressKey(keyCodeFor(event.key.keysym.scancode), event.type == SDL_KEYDOWN);
      break;
    case SDL_WINDOWEVENT: {
      BDirectWindow* window = findWindow(event.window.windowID);
      if (!window) break;
      if (event.window.event == SDL_WINDOWEVENT_CLOSE)
        closeWindow(window);
      else
        windowEvent(window, event);
      break;
    }
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      uint32 id = event.type == SDL_MOUSEMOTION ? event.motion.windowID : event.button.windowID;
      if (BDirectWindow* window = findWindow(id)) windowEvent(window, event);
      break;
    }
    case SDL_AUDIODEVICEREMOVED:
      // Only devices SDL opened are reported gone; the mixer's output is the one.
      if (!event.adevice.iscapture) soundDeviceLost();
      break;
    default:
      if (isPadEvent(event.type)) padEvent(event);
      break;
  }
}

void apply(BApplication* application, const Request& request) {
  switch (request.kind) {
    case RequestKind::Message:
      if (request.what == B_QUIT_REQUESTED) {
        if (application->QuitRequested()) application->Quit();
      } else {
        BMessage message(request.what);
        application->MessageReceived(&message);
      }
      break;
    case RequestKind::Show:
      showWindow(request.window);
      break;
    case RequestKind::Hide:
      hideWindow(request.window);
      break;
    case RequestKind::FullScreen:
      applyFullScreen(request.window, request.flag);
      break;
    case RequestKind::Cursor:
      SDL_ShowCursor(request.flag ? SDL_DISABLE : SDL_ENABLE);
      break;
    case RequestKind::Destroy:
      destroyHandles(request.sdlWindow, request.sdlRenderer, request.sdlTexture);
      break;
    case RequestKind::None:
      break;
  }
}

// A quit signal is the desktop's quit: every window is asked, then the application.
void answerSignal() {
  int number = signalPending.load();
  if (!number || signalTaken.load()) return;
  signalTaken.store(number);
  signalPending.store(0);
  if (closeEveryWindow(true) == 0) post({RequestKind::Message, nullptr, B_QUIT_REQUESTED});
}

void handleRequests(BApplication* application) {
  // Only what is queued now: a handler that posts again waits for the next turn.
  uint64_t now;
  {
    std::lock_guard<std::mutex> lock(ringLock);
    now = posted;
  }
  Request request;
  for (uint64_t i = 0; i < now && !quitFlag.load() && takeRequest(&request); i++) {
    apply(application, request);
    requestDone();
  }
}

// The events up to now are in: every key reader that asked before is answered.
void answerPumps(uint64_t asked) {
  std::lock_guard<std::mutex> lock(pumpLock);
  if (asked <= pumpDone) return;
  pumpDone = asked;
  pumpAnswered.notify_all();
}

// Whether a key reader must have the loop take in the desktop's events.
bool desktopMaySend() {
  const int fd = desktopConnection();
  if (fd < 0 || padConnected() || loopTurn.load()) return true;
  pollfd connection{fd, POLLIN, 0};
  if (poll(&connection, 1, 0) != 0) return true;
  // A turn that began meanwhile may have read the bytes looked for.
  return loopTurn.load();
}

void presentAll() {
  BDirectWindow* list[kMaxWindows];
  int n = copyWindows(list, kMaxWindows);
  for (int i = 0; i < n; i++) presentWindow(list[i], false);
}

void waitForWake() {
  timespec until;
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_nsec += kEventPollNs;
  if (until.tv_nsec >= 1000000000) {
    until.tv_sec++;
    until.tv_nsec -= 1000000000;
  }
  while (sem_timedwait(&wakeSignal, &until) != 0 && errno == EINTR) {
  }
  // Everything that happened so far is handled by this turn.
  while (sem_trywait(&wakeSignal) == 0) {
  }
}

}  // namespace

// A window going away: its queued requests are dropped (application thread
// or not, the ring keeps its order).
void forgetWindow(BDirectWindow* window) {
  std::lock_guard<std::mutex> lock(ringLock);
  for (uint64_t i = handled; i < posted; i++)
    if (ring[i % kRing].window == window) ring[i % kRing].kind = RequestKind::None;
}

void waitForRequests() {
  std::unique_lock<std::mutex> lock(ringLock);
  uint64_t target = posted;
  ringDone.wait(lock, [target] { return handled >= target || !loopLive.load(); });
}

}  // namespace platform

using namespace platform;

// ---- BApplication ----------------------------------------------------------------

BApplication::BApplication(const char* /*signature*/) {
  be_app = this;
  appThread.store(std::this_thread::get_id());
  initWake();
  quitFlag.store(false);
  dropRequests();
  loopLive.store(true);
  // Without a display the game cannot be played: say so and let the loop
  // end at once.
  if (!ensureVideo()) PostMessage(B_QUIT_REQUESTED);
}

BApplication::~BApplication() {
  if (onAppThread()) closeEveryWindow(false);
  loopLive.store(false);
  // SDL objects of windows deleted elsewhere still go on this thread.
  Request request;
  while (takeRequest(&request)) {
    if (request.kind == RequestKind::Destroy && onAppThread())
      destroyHandles(request.sdlWindow, request.sdlRenderer, request.sdlTexture);
    requestDone();
  }
  finishScreenshots();
  if (videoReady.load()) SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  clearKeys();
  if (onAppThread()) padReleaseAll();
  if (be_app == this) be_app = nullptr;
}

thread_id BApplication::Run() {
  appThread.store(std::this_thread::get_id());
  while (!quitFlag.load()) {
    loopTurn.store(true);
    answerSignal();
    const uint64_t asked = pumpAsked.load();
    if (videoReady.load()) {
      SDL_Event event;
      while (!quitFlag.load() && SDL_PollEvent(&event)) dispatch(event);
    }
    answerPumps(asked);
    if (quitFlag.load()) break;
    handleRequests(this);
    if (quitFlag.load()) break;
    padTick();
    soundTick();
    presentAll();
    // Events that a present's wait for the server's reply read in sit in
    // Xlib's queue, not on the connection: handed out before the loop sleeps.
    if (videoReady.load() && desktopEventsQueued()) {
      SDL_Event event;
      while (!quitFlag.load() && SDL_PollEvent(&event)) dispatch(event);
    }
    loopTurn.store(false);
    waitForWake();
  }
  // Windows still open when the application quits close with it.
  closeEveryWindow(false);
  loopLive.store(false);
  answerPumps(pumpAsked.load());
  {
    std::lock_guard<std::mutex> lock(ringLock);
    ringDone.notify_all();
  }
  return 0;
}

void BApplication::Quit() {
  quitFlag.store(true);
  wake();
}

bool BApplication::QuitRequested() { return true; }

void BApplication::MessageReceived(BMessage*) {}

status_t BApplication::PostMessage(uint32 what) {
  post({RequestKind::Message, nullptr, what});
  return B_OK;
}

// The screens ask for the pointer on every frame: only a change reaches SDL.
static void setCursor(bool hidden) {
  if (cursorHidden.exchange(hidden) == hidden) return;
  if (onAppThread() && videoReady.load())
    SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE);
  else if (videoReady.load())
    post({RequestKind::Cursor, nullptr, 0, hidden});
}

void BApplication::HideCursor() { setCursor(true); }

void BApplication::ShowCursor() { setCursor(false); }

bool BApplication::IsCursorHidden() const { return cursorHidden.load(); }

status_t BMessenger::SendMessage(uint32 what, BMessenger*, bigtime_t) const {
  if (!be_app) return B_ERROR;
  post({RequestKind::Message, nullptr, what});
  return B_OK;
}

status_t get_key_info(key_info* info) {
  if (videoReady.load() && loopLive.load() && !onAppThread() && desktopMaySend()) {
    const uint64_t ticket = pumpAsked.fetch_add(1) + 1;
    wake();
    std::unique_lock<std::mutex> lock(pumpLock);
    pumpAnswered.wait_for(lock, kPumpWait, [ticket] { return pumpDone >= ticket || !loopLive.load(); });
  }
  info->modifiers = 0;
  // A key pressed and released between two reads still shows once: the game
  // reads the keyboard once a frame, ten times a second on its screens.
  for (int i = 0; i < 16; i++)
    info->key_states[i] = keyStates[i].load() | keyTapped[i].exchange(0);
  padKeyStates(info->key_states);
  return B_OK;
}

// ---- screen --------------------------------------------------------------------------

BScreen::BScreen(screen_id) {}

status_t BScreen::GetMode(display_mode* mode) {
  mode->space = B_NO_COLOR_SPACE;
  mode->virtual_width = 0;
  mode->virtual_height = 0;
  mode->flags = 0;
  SDL_DisplayMode desktop;
  if (!ensureVideo() || SDL_GetDesktopDisplayMode(0, &desktop) != 0) return B_ERROR;
  int bits = SDL_BITSPERPIXEL(desktop.format);
  // SDL converts our 32-bit picture for any deep desktop; 24 bits of colour
  // is what the game needs.
  if (bits >= 24)
    mode->space = B_RGB32;
  else if (bits == 16)
    mode->space = B_RGB16;
  else if (bits == 15)
    mode->space = B_RGB15;
  else if (bits == 8)
    mode->space = B_CMAP8;
  mode->virtual_width = (uint16)desktop.w;
  mode->virtual_height = (uint16)desktop.h;
  return B_OK;
}

// The game never changes the desktop's mode (its full screen is a desktop-
// sized window with the picture scaled), so there is nothing to restore.
status_t BScreen::SetMode(display_mode* mode, bool) { return mode ? B_OK : B_BAD_VALUE; }

// Asks for a 640 x 480 32-bit screen. The desktop is left as it is: the
// game's window shows its 32-bit picture on any desktop, scaled when full
// screen, which is all the request is for. Fails (-1) without a display or
// for any other resolution.
status_t set_screen_space(int32 index, uint32 resolution, bool) {
  if (index < 0 || resolution != B_32_BIT_640x480) return B_ERROR;
  if (!ensureVideo() || SDL_GetNumVideoDisplays() < 1) return B_ERROR;
  return B_OK;
}

// ---- alert ---------------------------------------------------------------------------

BAlert::BAlert(const char* t, const char* x, const char* b0, const char* b1, const char* b2,
               button_width, alert_type type)
    : title(t), text(x), buttons{b0, b1, b2}, kind(type) {}

int32 BAlert::Go() {
  // The headless drivers cannot show a box; SDL would otherwise try X11 behind
  // their back.
  const char* driver = videoReady.load() ? SDL_GetCurrentVideoDriver() : getenv("SDL_VIDEODRIVER");
  if (driver && (!strcmp(driver, "dummy") || !strcmp(driver, "offscreen"))) return -1;
  SDL_MessageBoxButtonData data[3];
  int count = 0;
  for (int i = 0; i < 3 && buttons[i]; i++) {
    data[count].flags = 0;
    data[count].buttonid = i;
    data[count].text = buttons[i];
    count++;
  }
  if (count == 0) return -1;
  data[0].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  data[count - 1].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  SDL_MessageBoxData box;
  SDL_zero(box);
  box.flags = (kind == B_STOP_ALERT ? SDL_MESSAGEBOX_ERROR
               : kind == B_WARNING_ALERT ? SDL_MESSAGEBOX_WARNING
                                         : SDL_MESSAGEBOX_INFORMATION) |
              SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  box.title = title ? title : "";
  box.message = text ? text : "";
  box.numbuttons = count;
  box.buttons = data;
  int chosen = -1;
  if (SDL_ShowMessageBox(&box, &chosen) != 0) return -1;
  // Closing the box without a choice counts as the last button, the one Escape picks.
  return chosen >= 0 ? chosen : count - 1;
}

// ---- headless hooks ------------------------------------------------------------------

namespace headless {

void setKey(int code, bool down) { platform::setKey(code, down); }

void setKeyStates(const uint8 states[16]) {
  for (int i = 0; i < 16; i++) {
    keyStates[i].store(states[i]);
    keyTapped[i].store(0);
  }
}

void clearKeys() { platform::clearKeys(); }

void forceFocus(int state) { forcedFocus.store(state < 0 ? -1 : state != 0); }

void sendMouse(BDirectWindow* window, uint32 what, int32 buttons, float x, float y) {
  BMessage message(what);
  message.AddInt32("buttons", buttons);
  message.AddPoint("where", BPoint(x, y));
  window->MessageReceived(&message);
}

}  // namespace headless

bool open_display() { return platform::ensureVideo(); }

void catch_quit_signals() {
  initWake();
  // SDL would install its own for two of them; ours answers all three alike.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
}

int quit_signal() {
  int taken = signalTaken.load();
  return taken ? taken : signalPending.load();
}

namespace headless {
void forgetQuitSignal() {
  signalPending.store(0);
  signalTaken.store(0);
}
}  // namespace headless
