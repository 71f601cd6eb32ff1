// The keyboard set-up screen: lists the 21 actions with their keys; a click
// on a line arms it and the next key pressed becomes its key.
#include <cstring>

#include "race/game_state.h"
#include "screens/keys.h"
#include "screens/screens_internal.h"
#include "screens/text.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

namespace {

const uint32 PANEL = 0x80;  // dark blue behind the list
const char* const BAR = "                      ";  // 22 spaces

void leave(bool toCarSetup) {
  if (toCarSetup) setupScreen = true;
  keyScreen = false;
  writeSettings(settingsPath());
  snooze(BUTTON_PAUSE);
}

}  // namespace

void keyboardSetupFrame(GameWindow* window, const ScreenMouse& mouse) {
  // A new key shows as a byte that rose since the last frame; its rise is
  // exactly its own bit even with other keys of that byte held.
  if (keyedit >= 0 && keyedit < ACTION_COUNT) {
    for (int32 k = 0; k < 16; k++) {
      uint8 now = keyInfo.key_states[k];
      uint8 before = oldkeys.key_states[k];
      if (now > before) {
        keys[2 * keyedit] = (uint8)k;
        keys[2 * keyedit + 1] = (uint8)(now - before);
        keyedit = -1;
        break;
      }
    }
  }
  memcpy(oldkeys.key_states, keyInfo.key_states, sizeof oldkeys.key_states);

  voxel* world = window->world;
  uint32* overlay = window->overlay;
  drawString(world, "Keyboard Setup", overlay, 10, 440, 0x0000FF, 0xFFFFFFFF, 1);
  drawString(world, BAR, overlay, 10, 398, 0xFFFFFF, PANEL, 2);
  for (int32 r = 0; r < ACTION_COUNT; r++) {
    int32 y = 380 - 18 * r;
    // The label's trailing spaces blank the key field, so a shorter new
    // name never shows remains of a longer old one.
    drawString(world, keydefs[r], overlay, 10, y, r == keyedit ? 0x00FFFF : 0xFFFFFF, PANEL, 2);
    if (r != keyedit)
      drawString(world, keystate2char(keys[2 * r], keys[2 * r + 1]), overlay, 160, y, 0xFFFFFF,
                 PANEL, 2);
  }
  drawString(world, BAR, overlay, 10, 2, 0xFFFFFF, PANEL, 2);

  if (mouse.buttons == 0) return;
  int32 x = mouse.x, y = mouse.y;
  if (BUTTON_LOWER.contains(x, y)) {
    leave(true);
    return;
  }
  if (BUTTON_MIDDLE.contains(x, y)) {
    leave(false);
    return;
  }
  if (KEY_LIST.contains(x, y)) keyedit = (y - 80) / 18;
}
