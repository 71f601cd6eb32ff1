// placeholder: replaced by the SDL application, keyboard, screen and alert
#include "shell/be_interface.h"
#include "shell/headless.h"
#include <cstring>
// Answers the application, screen and alert calls with fixed results and opens no window. The
// state kept here is be_app, set and cleared by BApplication, and the keyStates bitmap. The
// headless functions write that bitmap and get_key_info copies it out, so a key set there is seen
// at the next query. sendMouse hands its message straight to the window's MessageReceived, with no
// queue between.
BApplication* be_app = nullptr;
const BMessenger be_app_messenger;
static uint8 keyStates[16];
BApplication::BApplication(const char*) { be_app = this; }
BApplication::~BApplication() { be_app = nullptr; }
thread_id BApplication::Run() { return 0; }
void BApplication::Quit() {}
bool BApplication::QuitRequested() { return true; }
void BApplication::MessageReceived(BMessage*) {}
status_t BApplication::PostMessage(uint32) { return B_OK; }
void BApplication::HideCursor() {}
void BApplication::ShowCursor() {}
bool BApplication::IsCursorHidden() const { return false; }
status_t BMessenger::SendMessage(uint32 what, BMessenger*, bigtime_t) const { return be_app ? be_app->PostMessage(what) : B_ERROR; }
status_t get_key_info(key_info* info) { info->modifiers = 0; memcpy(info->key_states, keyStates, 16); return B_OK; }
BScreen::BScreen(screen_id) {}
status_t BScreen::GetMode(display_mode* m) { m->space = B_RGB32; m->virtual_width = 640; m->virtual_height = 480; m->flags = 0; return B_OK; }
status_t BScreen::SetMode(display_mode*, bool) { return B_OK; }
status_t set_screen_space(int32, uint32, bool) { return B_OK; }
BAlert::BAlert(const char* t, const char* x, const char* b0, const char* b1, const char* b2, button_width, alert_type) : title(t), text(x), buttons{b0, b1, b2} {}
// Returns at once with -1, which is no button's index.
int32 BAlert::Go() { return -1; }
namespace headless {
// Eight keys share a byte, the lowest code in the top bit: code 10 is byte 1, mask 0x80 >> 2 =
// 0x20. Other codes are dropped because 16 bytes hold 128 bits.
void setKey(int code, bool down) { if (code < 0 || code > 127) return; uint8 bit = 0x80 >> (code % 8); if (down) keyStates[code / 8] |= bit; else keyStates[code / 8] &= ~bit; }
void setKeyStates(const uint8 s[16]) { memcpy(keyStates, s, 16); }
void clearKeys() { memset(keyStates, 0, 16); }
void forceFocus(int) {}
void sendMouse(BDirectWindow* w, uint32 what, int32 buttons, float x, float y) { BMessage m(what); m.AddInt32("buttons", buttons); m.AddPoint("where", BPoint(x, y)); w->MessageReceived(&m); }
}
