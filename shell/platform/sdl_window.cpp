// The direct-access window on SDL2. The game draws into memory we own, laid
// out as a 32-bit screen of the window's size; Flush() copies a finished
// frame aside under a mutex and the application thread uploads the latest
// one to a streaming texture and presents it, scaled with the aspect kept.
// So the drawing thread never waits for the display and never shares a
// buffer with it while drawing.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "shell/platform/be_interface.h"
#include "shell/platform/platform_sdl.h"
#include "shell/startup.h"

// ---- BMessage --------------------------------------------------------------------

BMessage::Field* BMessage::addField(const char* name, bool isPoint) {
  if (count >= kMaxFields) return nullptr;
  Field& f = fields[count++];
  strncpy(f.name, name, kNameLength - 1);
  f.name[kNameLength - 1] = 0;
  f.isPoint = isPoint;
  return &f;
}

const BMessage::Field* BMessage::findField(const char* name, bool isPoint) const {
  for (int32 i = 0; i < count; i++)
    if (fields[i].isPoint == isPoint && !strcmp(fields[i].name, name)) return &fields[i];
  return nullptr;
}

status_t BMessage::AddInt32(const char* name, int32 value) {
  Field* f = addField(name, false);
  if (!f) return B_NO_MEMORY;
  f->i = value;
  return B_OK;
}

status_t BMessage::AddPoint(const char* name, BPoint value) {
  Field* f = addField(name, true);
  if (!f) return B_NO_MEMORY;
  f->p = value;
  return B_OK;
}

status_t BMessage::FindInt32(const char* name, int32* value) const {
  const Field* f = findField(name, false);
  if (!f) return B_ENTRY_NOT_FOUND;
  *value = f->i;
  return B_OK;
}

status_t BMessage::FindPoint(const char* name, BPoint* value) const {
  const Field* f = findField(name, true);
  if (!f) return B_ENTRY_NOT_FOUND;
  *value = f->p;
  return B_OK;
}

// ---- the window ----------------------------------------------------------------------

struct BDirectWindow::Platform {
  BRect frame;
  char title[64];
  int width, height;               // content area in pixels (the game's view)
  std::vector<uint32> drawn;       // the game's frame buffer (drawing thread)
  std::vector<uint32> pending;     // the latest finished frame (guarded by frameLock)
  std::vector<uint32> shown;       // the frame being uploaded (application thread)
  std::mutex frameLock;
  bool hasPending = false;         // pending holds a frame not yet shown (frameLock)
  clipping_rect clip;              // the one clip rectangle: the whole content area

  // Application thread only.
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool shownNow = false;           // visible and directly connected
  int32 buttons = 0;               // mouse buttons down, in B_*_MOUSE_BUTTON bits

  std::atomic<bool> created{false};     // the SDL window exists
  std::atomic<uint32> sdlId{0};         // its SDL id
  std::atomic<bool> focused{false};     // keyboard focus
  std::atomic<bool> fullScreen{false};  // last requested
};

namespace platform {

namespace {

direct_buffer_info describe(BDirectWindow::Platform* p, uint32 state) {
  direct_buffer_info info;
  info.buffer_state = state;
  info.bits = p->drawn.data();
  info.bytes_per_row = p->width * 4;
  info.bits_per_pixel = 32;
  info.pixel_format = B_RGB32;
  info.window_bounds = {0, 0, p->width - 1, p->height - 1};
  info.clip_list_count = 1;
  info.clip_list = &p->clip;
  return info;
}

bool createSdlWindow(BDirectWindow::Platform* p) {
  int scale = windowScale >= 1 && windowScale <= 8 ? windowScale : 1;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (p->fullScreen.load()) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  p->window = SDL_CreateWindow(p->title, (int)p->frame.left, (int)p->frame.top,
                               p->width * scale, p->height * scale, flags);
  if (!p->window) {
    fprintf(stderr, "ravolt: cannot open the window: %s\n", SDL_GetError());
    return false;
  }
  p->renderer = SDL_CreateRenderer(p->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!p->renderer) p->renderer = SDL_CreateRenderer(p->window, -1, SDL_RENDERER_SOFTWARE);
  if (p->renderer) {
    // The picture keeps its shape in any window size; SDL also maps mouse
    // positions back to the game's pixels.
    SDL_RenderSetLogicalSize(p->renderer, p->width, p->height);
    p->texture = SDL_CreateTexture(p->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                   p->width, p->height);
  }
  if (!p->renderer || !p->texture) {
    fprintf(stderr, "ravolt: cannot draw into the window: %s\n", SDL_GetError());
    destroyHandles(p->window, p->renderer, p->texture);
    p->window = nullptr;
    p->renderer = nullptr;
    p->texture = nullptr;
    return false;
  }
  SDL_SetRenderDrawColor(p->renderer, 0, 0, 0, 255);
  p->sdlId.store(SDL_GetWindowID(p->window));
  p->created.store(true);
  return true;
}

int32 buttonBit(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return B_PRIMARY_MOUSE_BUTTON;
    case SDL_BUTTON_RIGHT: return B_SECONDARY_MOUSE_BUTTON;
    case SDL_BUTTON_MIDDLE: return B_TERTIARY_MOUSE_BUTTON;
    default: return 0;
  }
}

int32 buttonsFromState(Uint32 state) {
  int32 b = 0;
  if (state & SDL_BUTTON_LMASK) b |= B_PRIMARY_MOUSE_BUTTON;
  if (state & SDL_BUTTON_RMASK) b |= B_SECONDARY_MOUSE_BUTTON;
  if (state & SDL_BUTTON_MMASK) b |= B_TERTIARY_MOUSE_BUTTON;
  return b;
}

float clampTo(int v, int size) { return (float)(v < 0 ? 0 : v >= size ? size - 1 : v); }

}  // namespace

void destroyHandles(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture) {
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
}

void showWindow(BDirectWindow* w) {
  BDirectWindow::Platform* p = w->platform;
  if (p->shownNow) return;
  if (!p->window && (!ensureVideo() || !createSdlWindow(p))) return;
  SDL_ShowWindow(p->window);
  p->shownNow = true;
  presentWindow(w, true);
  direct_buffer_info info = describe(p, B_DIRECT_START);
  w->DirectConnected(&info);
}

void hideWindow(BDirectWindow* w) {
  BDirectWindow::Platform* p = w->platform;
  if (!p->shownNow) return;
  // Stop the game's drawing before the window goes.
  direct_buffer_info info = describe(p, B_DIRECT_STOP);
  w->DirectConnected(&info);
  p->shownNow = false;
  SDL_HideWindow(p->window);
  p->focused.store(false);
}

void applyFullScreen(BDirectWindow* w, bool enable) {
  BDirectWindow::Platform* p = w->platform;
  if (!p->window) return;  // applied when the window is made
  SDL_SetWindowFullscreen(p->window, enable ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (p->shownNow) {
    direct_buffer_info info = describe(p, B_DIRECT_MODIFY | B_BUFFER_RESIZED);
    w->DirectConnected(&info);
    presentWindow(w, true);
  }
}

void presentWindow(BDirectWindow* w, bool force) {
  BDirectWindow::Platform* p = w->platform;
  if (!p->renderer || !p->shownNow) return;
  bool fresh = false;
  {
    std::lock_guard<std::mutex> lock(p->frameLock);
    if (p->hasPending) {
      p->pending.swap(p->shown);
      p->hasPending = false;
      fresh = true;
    }
  }
  if (fresh) SDL_UpdateTexture(p->texture, nullptr, p->shown.data(), p->width * 4);
  if (!fresh && !force) return;
  SDL_RenderClear(p->renderer);
  SDL_RenderCopy(p->renderer, p->texture, nullptr, nullptr);
  SDL_RenderPresent(p->renderer);
}

void windowEvent(BDirectWindow* w, const SDL_Event& event) {
  BDirectWindow::Platform* p = w->platform;
  switch (event.type) {
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          p->focused.store(true);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // Keys released elsewhere would otherwise stay down.
          p->focused.store(false);
          clearKeys();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          presentWindow(w, true);
          break;
        default:
          break;
      }
      break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      uint32 what;
      int x, y;
      if (event.type == SDL_MOUSEMOTION) {
        what = B_MOUSE_MOVED;
        p->buttons = buttonsFromState(event.motion.state);
        x = event.motion.x;
        y = event.motion.y;
      } else {
        what = event.type == SDL_MOUSEBUTTONDOWN ? B_MOUSE_DOWN : B_MOUSE_UP;
        int32 bit = buttonBit(event.button.button);
        if (event.type == SDL_MOUSEBUTTONDOWN)
          p->buttons |= bit;
        else
          p->buttons &= ~bit;
        x = event.button.x;
        y = event.button.y;
      }
      // SDL has already mapped the position onto the logical 640 x 480 picture;
      // outside it (the bars of a full screen) the nearest edge counts.
      BMessage message(what);
      message.AddInt32("buttons", p->buttons);
      message.AddPoint("where", BPoint(clampTo(x, p->width), clampTo(y, p->height)));
      w->MessageReceived(&message);
      break;
    }
    default:
      break;
  }
}

bool windowShownOnce(BDirectWindow* w) { return w->platform->created.load(); }

uint32 windowId(BDirectWindow* w) { return w->platform->sdlId.load(); }

const uint32* shownFrame(BDirectWindow* w) { return w->platform->shown.data(); }

}  // namespace platform

using namespace platform;

BDirectWindow::BDirectWindow(BRect frame, const char* title, window_look, window_feel, uint32,
                             uint32)
    : platform(new Platform) {
  Platform* p = platform;
  p->frame = frame;
  snprintf(p->title, sizeof p->title, "%s", title ? title : "");
  p->width = frame.IntegerWidth() + 1;
  p->height = frame.IntegerHeight() + 1;
  if (p->width < 1 || p->height < 1 || p->width > 4096 || p->height > 4096) {
    p->width = 640;
    p->height = 480;
  }
  size_t pixels = (size_t)p->width * p->height;
  p->drawn.assign(pixels, 0);
  p->pending.assign(pixels, 0);
  p->shown.assign(pixels, 0);
  p->clip = {0, 0, p->width - 1, p->height - 1};
  registerWindow(this);
}

BDirectWindow::~BDirectWindow() {
  unregisterWindow(this);
  forgetWindow(this);
  Platform* p = platform;
  if (p->window) {
    if (onAppThread() || !requestsWillRun()) {
      destroyHandles(p->window, p->renderer, p->texture);
    } else {
      Request request{RequestKind::Destroy};
      request.sdlWindow = p->window;
      request.sdlRenderer = p->renderer;
      request.sdlTexture = p->texture;
      post(request);
    }
  }
  delete p;
}

void BDirectWindow::DirectConnected(direct_buffer_info*) {}

void BDirectWindow::MessageReceived(BMessage*) {}

bool BDirectWindow::QuitRequested() { return true; }

void BDirectWindow::Show() {
  if (onAppThread())
    showWindow(this);
  else
    post({RequestKind::Show, this});
}

void BDirectWindow::Hide() {
  if (onAppThread())
    hideWindow(this);
  else
    post({RequestKind::Hide, this});
}

void BDirectWindow::Sync() {
  if (onAppThread())
    runWindowRequests(this);
  else
    waitForQueue();
}

void BDirectWindow::Flush() {
  Platform* p = platform;
  if (!p->created.load()) return;
  {
    std::lock_guard<std::mutex> lock(p->frameLock);
    memcpy(p->pending.data(), p->drawn.data(), p->drawn.size() * sizeof(uint32));
    p->hasPending = true;
  }
  wake();
}

status_t BDirectWindow::SetFullScreen(bool enable) {
  platform->fullScreen.store(enable);
  if (onAppThread())
    applyFullScreen(this, enable);
  else
    post({RequestKind::FullScreen, this, 0, enable});
  return B_OK;
}

bool BDirectWindow::IsFullScreen() const { return platform->fullScreen.load(); }

bool BDirectWindow::IsActive() const {
  int forced = forcedFocus.load();
  if (forced >= 0) return forced != 0;
  return platform->focused.load();
}

BRect BDirectWindow::Frame() const { return platform->frame; }
