// A look at the platform layer on a real desktop, skipped in the suite:
//   ./ravolt_tests --gtest_also_run_disabled_tests --gtest_filter='*PlatformManual*'
// A window shows a moving gradient for ten seconds (or until closed); the
// codes of the keys pressed and the mouse messages are printed; "f" toggles
// full screen.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "shell/platform/be_interface.h"

namespace {

class ManualWindow : public BDirectWindow {
public:
  BLocker lock;
  direct_buffer_info info{};
  bool connected = false;
  std::atomic<bool> quitting{false};
  std::thread drawing;

  ManualWindow()
      : BDirectWindow(BRect(120, 150, 759, 629), "platform check", B_TITLED_WINDOW_LOOK,
                      B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE) {
    drawing = std::thread([this] { draw(); });
  }
  ~ManualWindow() override {
    quitting = true;
    Hide();
    Sync();
    drawing.join();
  }
  void DirectConnected(direct_buffer_info* i) override {
    lock.Lock();
    connected = (i->buffer_state & B_DIRECT_MODE_MASK) != B_DIRECT_STOP;
    if (connected) info = *i;
    lock.Unlock();
  }
  void MessageReceived(BMessage* m) override {
    int32 buttons = 0;
    BPoint where;
    m->FindInt32("buttons", &buttons);
    m->FindPoint("where", &where);
    if (m->what != B_MOUSE_MOVED) printf("mouse %s buttons %d at %.0f, %.0f\n",
                                         m->what == B_MOUSE_DOWN ? "down" : "up", buttons, where.x, where.y);
  }
  bool QuitRequested() override {
    be_app_messenger.SendMessage(B_QUIT_REQUESTED);
    return true;
  }
  void draw() {
    uint8 before[16] = {};
    bool full = false;
    for (int frame = 0; !quitting && frame < 1000; frame++) {
      lock.Lock();
      if (connected) {
        for (int y = 0; y < 480; y++) {
          uint32* row = (uint32*)((uint8*)info.bits + y * info.bytes_per_row);
          for (int x = 0; x < 640; x++) row[x] = (uint32)(((x + frame) & 255) << 16 | (y & 255) << 8 | 128);
        }
      }
      lock.Unlock();
      Flush();
      key_info keys;
      get_key_info(&keys);
      for (int c = 0; c < 128; c++) {
        uint8 bit = (uint8)(0x80 >> (c % 8));
        if ((keys.key_states[c / 8] & bit) && !(before[c / 8] & bit)) {
          printf("key %d down\n", c);
          if (c == 63) SetFullScreen(full = !full);
        }
      }
      memcpy(before, keys.key_states, 16);
      snooze(10000);
    }
    if (!quitting) be_app_messenger.SendMessage(B_QUIT_REQUESTED);
  }
};

}  // namespace

TEST(PlatformManual, DISABLED_WindowKeysAndMouse) {
  // The real desktop, whatever the suite chose for the other tests.
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("SDL_AUDIODRIVER");
  setvbuf(stdout, nullptr, _IOLBF, 0);
  BApplication application("application/x-vnd.platform-check");
  (new ManualWindow)->Show();
  application.Run();
}
