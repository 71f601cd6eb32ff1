// The X connection behind the game's window, apart from the rest of the
// platform: Xlib's header defines names (None, Status, ...) that clash with ours.
#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>

// Declared in platform_sdl.h, which cannot be included beside Xlib's header.
namespace platform {

void noteDesktopConnection(SDL_Window* window);
int desktopConnection();
bool desktopEventsQueued();

namespace {
#if defined(SDL_VIDEO_DRIVER_X11)
std::atomic<Display*> xDisplay{nullptr};
#endif
}  // namespace

void noteDesktopConnection(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) xDisplay.store(info.info.x11.display);
#else
  (void)window;
#endif
}

int desktopConnection() {
#if defined(SDL_VIDEO_DRIVER_X11)
  // The socket is set when the display opens and never changes.
  Display* display = xDisplay.load();
  return display ? ConnectionNumber(display) : -1;
#else
  return -1;
#endif
}

bool desktopEventsQueued() {
#if defined(SDL_VIDEO_DRIVER_X11)
  Display* display = xDisplay.load();
  return display && QLength(display) > 0;
#else
  return false;
#endif
}

}  // namespace platform
