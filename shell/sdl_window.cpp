// placeholder: replaced by the SDL window
#include "shell/be_interface.h"
#include <cstring>
// Keeps message fields in a fixed array in the order they are added and finds them by a linear
// search on type and name; the window methods do nothing or return fixed values. A field past
// kMaxFields is refused with B_NO_MEMORY, and adding a name twice keeps both fields.
status_t BMessage::AddInt32(const char* name, int32 value) {
  if (count >= kMaxFields) return B_NO_MEMORY;
  Field& f = fields[count++]; strncpy(f.name, name, kNameLength - 1); f.name[kNameLength - 1] = 0; f.isPoint = false; f.i = value; return B_OK;
}
status_t BMessage::AddPoint(const char* name, BPoint value) {
  if (count >= kMaxFields) return B_NO_MEMORY;
  // strncpy writes no terminator when the name fills the space, so the last byte is zeroed by
  // hand; the strcmp in the Find methods relies on it.
  Field& f = fields[count++]; strncpy(f.name, name, kNameLength - 1); f.name[kNameLength - 1] = 0; f.isPoint = true; f.p = value; return B_OK;
}
// The earliest match wins, and a point of the same name is skipped. *value is untouched when
// nothing matches.
status_t BMessage::FindInt32(const char* name, int32* value) const {
  for (int32 i = 0; i < count; i++) if (!fields[i].isPoint && !strcmp(fields[i].name, name)) { *value = fields[i].i; return B_OK; }
  return B_ENTRY_NOT_FOUND;
}
status_t BMessage::FindPoint(const char* name, BPoint* value) const {
  for (int32 i = 0; i < count; i++) if (fields[i].isPoint && !strcmp(fields[i].name, name)) { *value = fields[i].p; return B_OK; }
  return B_ENTRY_NOT_FOUND;
}
BDirectWindow::BDirectWindow(BRect, const char*, window_look, window_feel, uint32, uint32) : platform(nullptr) {}
BDirectWindow::~BDirectWindow() {}
void BDirectWindow::DirectConnected(direct_buffer_info*) {}
void BDirectWindow::MessageReceived(BMessage*) {}
bool BDirectWindow::QuitRequested() { return true; }
void BDirectWindow::Show() {}
void BDirectWindow::Hide() {}
void BDirectWindow::Sync() {}
void BDirectWindow::Flush() {}
status_t BDirectWindow::SetFullScreen(bool) { return B_OK; }
bool BDirectWindow::IsFullScreen() const { return false; }
bool BDirectWindow::IsActive() const { return true; }
BRect BDirectWindow::Frame() const { return BRect(); }
