// Direct access to a frame buffer in memory, for tools and tests.
#include "shell/platform/headless.h"

namespace headless {

void connectMemory(BDirectWindow* window, void* screenBits, int32 bytesPerRow, clipping_rect bounds) {
  direct_buffer_info info = {};
  info.buffer_state = B_DIRECT_START;
  info.bits = screenBits;
  info.bytes_per_row = bytesPerRow;
  info.bits_per_pixel = 32;
  info.pixel_format = B_RGB32;
  info.window_bounds = bounds;
  info.clip_list_count = 1;
  info.clip_list = &bounds;
  window->DirectConnected(&info);
}

}  // namespace headless
