// The direct-access window on SDL2. The game draws into memory we own, laid
// out as a 32-bit screen of the window's size. Flush() copies a finished
// frame into the free slot of a three-slot exchange and the application
// thread shows the newest one, so the drawing thread never waits for the
// display, never takes a lock and never shares a buffer with it. On the
// software path Flush copies the frame straight into the window surface
// instead whenever nothing else has it, which spares the presenter a copy
// of every frame.
//
// Shown through SDL's window surface (the desktop's own software path) unless
// a real GPU is there: emulating one on the CPU (Mesa's llvmpipe) to scale a
// 640 x 480 picture costs many threads, tens of megabytes and a present
// throttled below the game's frame rate.
#include <SDL.h>
#include <SDL_image.h>
#include <glob.h>

#include <sched.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "shell/platform/be_interface.h"
#include "shell/platform/platform_sdl.h"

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
  int width, height;               // content area in pixels (the game's view; the mouse's coordinates)
  uint32* drawn = nullptr;         // the game's frame buffer (drawing thread), pixels words
  size_t pixels = 0;               // viewW * viewH
  // The frame buffer's size now: width x height, or the window's own pixels
  // when the game draws at them (changed on the application thread only,
  // with viewSize, which Flush reads). Each buffer has room for capacity words.
  int viewW = 0, viewH = 0;
  std::atomic<uint64> viewSize{0};
  size_t capacity = 0;
  int slotW[3] = {}, slotH[3] = {};  // size of the frame in each slot
  std::atomic<bool> atPixels{false};  // SetWindowPixels
  std::atomic<bool> wide{true};
  // The frame buffer and the three slots below in one block of huge pages
  // where the system gives them: the frame's copies then miss the TLB far
  // less. `ordinary` holds them when it does not.
  void* block = nullptr;
  std::vector<uint32> ordinary;
  size_t blockBytes() const { return 4 * capacity * sizeof(uint32); }
  clipping_rect clip;              // the one clip rectangle: the whole content area

  // Three frames handed from Flush to the presenter without a lock: the
  // drawing thread owns slot `back`, the presenter slot `front`, and `middle`
  // holds the third with kFresh set when it is newer than `front`.
  static const int kFresh = 4;
  uint32* slot[3] = {};
  int back = 0;                    // Flush's thread
  std::atomic<int> middle{1};
  int front = 2;                   // application thread
  uint64 slotFrame[3] = {};        // number of the frame in each slot, with the slot's owner
  uint64 flushed = 0;              // frames flushed so far, numbering them (Flush's thread)

  // The window surface as a fourth place for a frame, taken without a lock:
  // `surface` says who has it. Flush writes a frame into it only from
  // kSurfaceIdle or kSurfaceReady (an unshown one is replaced, as in the
  // slots); the application thread shows it or changes it only holding it.
  enum { kSurfaceIdle, kSurfaceWriting, kSurfaceReady, kSurfaceHeld };
  std::atomic<int> surface{kSurfaceIdle};
  // Its pixels while the frame fills it one to one in our own format, else
  // null; changed only by the holder.
  std::atomic<uint32*> direct{nullptr};
  uint64 surfaceFrame = 0;         // number of the frame in the surface, 0 none (the holder's)
  uint32* taken = nullptr;         // the surface's pixels while TakeScreen has it (drawing thread)
  uint64 shownNumber = 0;          // number of the frame shown last (application thread)

  // Application thread only.
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;  // the GPU path
  SDL_Texture* texture = nullptr;
  SDL_Surface* frames[3] = {};       // the software path: the slots seen as surfaces
  SDL_Rect picture = {0, 0, 0, 0};   // where the software path put the frame last
  bool shownNow = false;             // visible and directly connected
  int32 buttons = 0;                 // mouse buttons down, in B_*_MOUSE_BUTTON bits
  int32 padButtons = 0;              // the pads' pointer button, same bits
  BPoint where = BPoint(320, 240);   // the pointer as last sent, game pixels

  std::atomic<bool> created{false};     // the SDL window exists
  std::atomic<uint32> sdlId{0};         // its SDL id
  std::atomic<bool> focused{false};     // keyboard focus
  std::atomic<bool> fullScreen{false};  // last requested
};

namespace platform {

namespace {

std::mutex windowsLock;
BDirectWindow* windows[kMaxWindows];  // alive now; a fixed table the loop walks without allocating
int windowCount = 0;

direct_buffer_info describe(BDirectWindow::Platform* p, uint32 state) {
  direct_buffer_info info;
  info.buffer_state = state;
  info.bits = p->drawn;
  info.bytes_per_row = p->viewW * 4;
  info.bits_per_pixel = 32;
  info.pixel_format = B_RGB32;
  info.window_bounds = {0, 0, p->viewW - 1, p->viewH - 1};
  info.clip_list_count = 1;
  info.clip_list = &p->clip;
  return info;
}

// No render node means no GPU: any OpenGL there would be Mesa on the CPU.
bool gpuDevicePresent() {
  glob_t found;
  bool any = glob("/dev/dri/renderD*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
  globfree(&found);
  return any;
}

// The name of the OpenGL renderer behind an SDL renderer, "" when it is not OpenGL.
const char* glRendererName(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || strncmp(info.name, "opengl", 6) != 0)
    return "";
  typedef const unsigned char* (*GetString)(unsigned int);
  GetString getString = (GetString)SDL_GL_GetProcAddress("glGetString");
  const unsigned char* name = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
  return name ? (const char*)name : "";
}

// The frames go to the display as a streaming texture of an SDL renderer:
// with gpuOnly, a GPU's own (not Mesa drawing on the CPU), else any.
bool createRenderer(BDirectWindow::Platform* p, bool gpuOnly) {
  if (gpuOnly && !gpuDevicePresent()) return false;
  p->renderer = SDL_CreateRenderer(p->window, -1, gpuOnly ? SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC : 0);
  if (!p->renderer) return false;
  if (gpuOnly && softwareRasteriser(glRendererName(p->renderer))) {
    SDL_DestroyRenderer(p->renderer);
    p->renderer = nullptr;
    return false;
  }
  // The picture keeps its shape in any window size; SDL also maps mouse
  // positions back to the game's pixels.
  SDL_RenderSetLogicalSize(p->renderer, p->viewW, p->viewH);
  SDL_SetRenderDrawColor(p->renderer, 0, 0, 0, 255);
  p->texture = SDL_CreateTexture(p->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 p->viewW, p->viewH);
  if (!p->texture) {
    SDL_DestroyRenderer(p->renderer);
    p->renderer = nullptr;
    return false;
  }
  return true;
}

// The slots seen as surfaces of the frame buffer's size.
bool wrapSlots(BDirectWindow::Platform* p) {
  for (int i = 0; i < 3; i++) {
    p->frames[i] = SDL_CreateRGBSurfaceWithFormatFrom(p->slot[i], p->viewW, p->viewH, 32,
                                                      p->viewW * 4, SDL_PIXELFORMAT_RGB888);
    if (!p->frames[i]) return false;
    SDL_SetSurfaceBlendMode(p->frames[i], SDL_BLENDMODE_NONE);
  }
  return true;
}

bool createSoftwarePath(BDirectWindow::Platform* p) {
  // Left to itself SDL backs the window surface with an accelerated renderer
  // again; the desktop's own pixels (X11 shared memory) are what is wanted.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!wrapSlots(p)) return false;
  return SDL_GetWindowSurface(p->window) != nullptr;
}

void freeFrames(BDirectWindow::Platform* p) {
  for (SDL_Surface*& f : p->frames) {
    if (f) SDL_FreeSurface(f);
    f = nullptr;
  }
}

std::atomic<int> askedScale{1};
std::mutex iconLock;
std::string iconPath;  // under iconLock

void setIcon(SDL_Window* window) {
  std::string path;
  {
    std::lock_guard<std::mutex> hold(iconLock);
    path = iconPath;
  }
  if (path.empty()) return;
  SDL_Surface* icon;
  {
    std::lock_guard<std::mutex> hold(imageLibraryLock());
    icon = IMG_Load(path.c_str());
  }
  if (!icon) {
    fprintf(stderr, "ravolt: no window icon: %s: %s\n", path.c_str(), SDL_GetError());
    return;
  }
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

bool createSdlWindow(BDirectWindow::Platform* p) {
  const int asked = askedScale.load();
  int scale = asked >= 1 && asked <= 8 ? asked : 1;
  int x = (int)p->frame.left, y = (int)p->frame.top;
  // The headless drivers have no desktop to fit.
  const char* driver = SDL_GetCurrentVideoDriver();
  SDL_Rect desk, whole;
  if (driver && strcmp(driver, "dummy") && strcmp(driver, "offscreen") &&
      SDL_GetDisplayUsableBounds(0, &desk) == 0) {
    if (asked == 0 && SDL_GetDisplayBounds(0, &whole) == 0)
      scale = autoWindowScale(whole.w, whole.h, p->width, p->height);
    int wanted = scale;
    WindowPlace place = placeWindow(desk.x, desk.y, desk.w, desk.h, p->width, p->height, x, y, scale);
    x = place.x;
    y = place.y;
    scale = place.scale;
    if (scale != wanted && asked != 0)
      fprintf(stderr, "ravolt: a window %d times 640 x 480 does not fit the desktop (%d x %d); %d times it is\n",
              wanted, desk.w, desk.h, scale);
  }
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (p->fullScreen.load()) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  p->window = SDL_CreateWindow(p->title, x, y, p->width * scale, p->height * scale, flags);
  if (!p->window) {
    fprintf(stderr, "ravolt: cannot open the window: %s\n", SDL_GetError());
    return false;
  }
  setIcon(p->window);
  // SDL's Wayland driver has no window surface of its own: without a GPU
  // the frames go through the renderer it offers (Mesa on the CPU), the same
  // pixels by the GPU path's texture.
  bool drawable = createRenderer(p, true) || createSoftwarePath(p);
  if (!drawable) {
    freeFrames(p);
    drawable = createRenderer(p, false);
  }
  if (!drawable) {
    const char* why = SDL_GetError();
    fprintf(stderr, "ravolt: cannot draw into the window: the %s video driver offers no window surface and no renderer%s%s\n",
            driver ? driver : "SDL", why && *why ? ": " : "", why ? why : "");
    freeFrames(p);
    destroyHandles(p->window, p->renderer, p->texture);
    p->window = nullptr;
    p->renderer = nullptr;
    p->texture = nullptr;
    return false;
  }
  noteDesktopConnection(p->window);
  p->sdlId.store(SDL_GetWindowID(p->window));
  p->created.store(true);
  return true;
}

// The software path: the frame scaled into the window surface with its shape
// kept, black bars around it.
void presentSurface(BDirectWindow::Platform* p) {
  SDL_Surface* target = SDL_GetWindowSurface(p->window);
  if (!target) return;
  int w = target->w, h = target->h;
  SDL_Rect to;
  if ((int64)w * p->viewH <= (int64)h * p->viewW) {
    to.w = w;
    to.h = (int)((int64)w * p->viewH / p->viewW);
  } else {
    to.h = h;
    to.w = (int)((int64)h * p->viewW / p->viewH);
  }
  to.x = (w - to.w) / 2;
  to.y = (h - to.h) / 2;
  p->picture = to;
  SDL_Surface* frame = p->frames[p->front];
  // A frame of the size before a change is not shown.
  const bool fits = p->slotW[p->front] == p->viewW && p->slotH[p->front] == p->viewH;
  if (to.w != w || to.h != h || !fits) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  if (fits && to.w == p->viewW && to.h == p->viewH)
    SDL_BlitSurface(frame, nullptr, target, &to);
  else if (fits)
    SDL_BlitScaled(frame, nullptr, target, &to);
  // Flush may write the next frames here itself when they fill the surface
  // word for word.
  const bool oneToOne = w == p->viewW && h == p->viewH && target->pitch == p->viewW * 4 &&
                        target->format->format == SDL_PIXELFORMAT_RGB888;
  p->direct.store(oneToOne ? static_cast<uint32*>(target->pixels) : nullptr, std::memory_order_relaxed);
  p->surfaceFrame = oneToOne ? p->slotFrame[p->front] : 0;
  SDL_UpdateWindowSurface(p->window);
}

// Takes the window surface from Flush (application thread), waiting out a
// frame being copied into it; returns the state it was in.
int holdSurface(BDirectWindow::Platform* p) {
  for (;;) {
    int s = p->surface.load(std::memory_order_relaxed);
    if (s == BDirectWindow::Platform::kSurfaceIdle || s == BDirectWindow::Platform::kSurfaceReady) {
      if (p->surface.compare_exchange_weak(s, BDirectWindow::Platform::kSurfaceHeld, std::memory_order_acquire))
        return s;
    } else {
      sched_yield();
    }
  }
}

// With the surface held: a frame newer than slot `front` that only the
// surface has goes into slot `front`, which then holds the newest frame.
void settleFrame(BDirectWindow::Platform* p) {
  uint32* pixels = p->direct.load(std::memory_order_relaxed);
  if (pixels && p->surfaceFrame > p->slotFrame[p->front]) {
    memcpy(p->slot[p->front], pixels, p->pixels * sizeof(uint32));
    p->slotFrame[p->front] = p->surfaceFrame;
    p->slotW[p->front] = p->viewW;
    p->slotH[p->front] = p->viewH;
  }
}

// The software path's turn: a frame that Flush left in the surface goes to
// the display as it is; anything else (a newer frame in a slot, a forced
// show, a surface gone stale) takes the whole way through a slot.
void presentSoftware(BDirectWindow::Platform* p, bool force) {
  typedef BDirectWindow::Platform P;
  int s = p->surface.load(std::memory_order_relaxed);
  const bool newerSlot = p->slotFrame[p->front] > p->shownNumber;
  if (!force && (s == P::kSurfaceWriting || (s == P::kSurfaceIdle && !newerSlot))) return;  // Flush wakes us
  if (!force) {
    if (!p->surface.compare_exchange_strong(s, P::kSurfaceHeld, std::memory_order_acquire)) return;
  } else {
    s = holdSurface(p);
  }
  // The surface's own frame goes as it is unless a slot has a newer one
  // (a frame that came while the surface was held).
  if (s == P::kSurfaceReady && !force && p->surfaceFrame >= p->slotFrame[p->front] &&
      SDL_UpdateWindowSurface(p->window) == 0) {
    p->shownNumber = p->surfaceFrame;
    p->surface.store(P::kSurfaceIdle, std::memory_order_release);
    return;
  }
  settleFrame(p);  // the surface may be made anew below
  presentSurface(p);
  p->shownNumber = p->slotFrame[p->front];
  p->surface.store(P::kSurfaceIdle, std::memory_order_release);
}


// The frame buffer sized for the window as it is now (application thread):
// a new size is described to the game, and a frame still drawn at the old
// one is dropped by Flush.
void updateView(BDirectWindow* win) {
  BDirectWindow::Platform* p = win->platform;
  int sw = 0, sh = 0;
  if (p->renderer) {
    if (SDL_GetRendererOutputSize(p->renderer, &sw, &sh) != 0) return;
  } else if (SDL_Surface* target = SDL_GetWindowSurface(p->window)) {
    sw = target->w;
    sh = target->h;
  } else {
    return;
  }
  const ViewSize view = viewSizeFor(p->width, p->height, sw, sh, p->atPixels.load(),
                                    p->fullScreen.load() && p->wide.load(), p->capacity);
  const int vw = view.width, vh = view.height;
  if (vw == p->viewW && vh == p->viewH) return;
  holdSurface(p);
  settleFrame(p);
  p->direct.store(nullptr, std::memory_order_relaxed);
  p->viewW = vw;
  p->viewH = vh;
  p->pixels = (size_t)vw * vh;
  p->clip = {0, 0, vw - 1, vh - 1};
  p->viewSize.store((uint64)vw << 32 | (uint32)vh, std::memory_order_release);
  if (p->renderer) {
    if (p->texture) SDL_DestroyTexture(p->texture);
    SDL_RenderSetLogicalSize(p->renderer, vw, vh);
    p->texture = SDL_CreateTexture(p->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, vw, vh);
  } else {
    freeFrames(p);
    wrapSlots(p);
  }
  p->surface.store(BDirectWindow::Platform::kSurfaceIdle, std::memory_order_release);
  if (p->shownNow) {
    direct_buffer_info info = describe(p, B_DIRECT_MODIFY | B_BUFFER_RESIZED);
    win->DirectConnected(&info);
  }
}

// Where the game's 640 x 480 picture lies in a shown area: its 4:3 middle
// when the frame is wider.
SDL_Rect pictureOf(const BDirectWindow::Platform* p, SDL_Rect shown) {
  if (p->viewW * 3 > p->viewH * 4 && shown.h > 0) {
    const int w = (int)((int64)shown.h * 4 / 3);
    shown.x += (shown.w - w) / 2;
    shown.w = w;
  }
  return shown;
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

// A window position to the game's pixel; outside the picture (the bars of a
// full screen) the nearest edge counts.
float toPicture(int v, int origin, int shown, int size) {
  if (shown > 0 && shown != size) v = (int)((int64)(v - origin) * size / shown);
  else v -= origin;
  return (float)(v < 0 ? 0 : v >= size ? size - 1 : v);
}

}  // namespace

int autoWindowScale(int deskW, int deskH, int width, int height) {
  int scale = 8;
  while (scale > 1 && (int64)width * height * scale * scale * 2 > (int64)deskW * deskH) scale--;
  return scale;
}

WindowPlace placeWindow(int deskX, int deskY, int deskW, int deskH, int width, int height, int x, int y,
                        int scale) {
  WindowPlace place{x, y, scale < 1 ? 1 : scale};
  while (place.scale > 1 && (width * place.scale > deskW || height * place.scale > deskH)) place.scale--;
  int w = width * place.scale, h = height * place.scale;
  bool fitsThere = x >= deskX && y >= deskY && x + w <= deskX + deskW && y + h <= deskY + deskH;
  if (!fitsThere) {
    place.x = deskX + (deskW - w) / 2;
    place.y = deskY + (deskH - h) / 2;
  }
  return place;
}

ViewSize viewSizeFor(int width, int height, int shownW, int shownH, bool atPixels, bool wholeScreen,
                     size_t capacity) {
  if (!atPixels || shownW < 1 || shownH < 1) return {width, height};
  int w, h;
  if (wholeScreen && (int64)shownW * 3 >= (int64)shownH * 4) {
    w = shownW;
    h = shownH;
  } else if ((int64)shownW * 3 > (int64)shownH * 4) {
    h = shownH;
    w = (int)((int64)shownH * 4 / 3);
  } else {
    w = shownW;
    h = (int)((int64)shownW * 3 / 4);
  }
  while ((size_t)w * h > capacity || w > kMaxViewWidth) {
    w /= 2;
    h /= 2;
  }
  if (w < width || h < height) return {width, height};
  return {w, h};
}

bool softwareRasteriser(const char* glRenderer) {
  if (!glRenderer) return false;
  const char* names[] = {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"};
  for (const char* name : names)
    if (strstr(glRenderer, name)) return true;
  return false;
}

void registerWindow(BDirectWindow* window) {
  std::lock_guard<std::mutex> lock(windowsLock);
  if (windowCount < kMaxWindows) windows[windowCount++] = window;
}

void unregisterWindow(BDirectWindow* window) {
  std::lock_guard<std::mutex> lock(windowsLock);
  for (int i = 0; i < windowCount; i++) {
    if (windows[i] == window) {
      windows[i] = windows[--windowCount];
      break;
    }
  }
}

int copyWindows(BDirectWindow** out, int capacity) {
  std::lock_guard<std::mutex> lock(windowsLock);
  int n = windowCount < capacity ? windowCount : capacity;
  for (int i = 0; i < n; i++) out[i] = windows[i];
  return n;
}

void destroyHandles(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture) {
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
}

void showWindow(BDirectWindow* w) {
  BDirectWindow::Platform* p = w->platform;
  if (p->shownNow) return;
  if (!p->window && !ensureVideo()) return;
  if (!p->window && !createSdlWindow(p)) {
    // Without a window there is nothing to play: the reason is said, and
    // the game ends as with a lost display rather than wait unseen.
    fprintf(stderr, "ravolt: no window could be shown; the game stops\n");
    std::quick_exit(1);
  }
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
  // The window surface changes size: Flush keeps to the slots until the
  // next show has found the new surface, and a frame only it had is kept.
  holdSurface(p);
  settleFrame(p);
  p->direct.store(nullptr, std::memory_order_relaxed);
  p->surface.store(BDirectWindow::Platform::kSurfaceIdle, std::memory_order_release);
  SDL_SetWindowFullscreen(p->window, enable ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (p->shownNow) {
    direct_buffer_info info = describe(p, B_DIRECT_MODIFY | B_BUFFER_RESIZED);
    w->DirectConnected(&info);
    presentWindow(w, true);
  }
}

void presentWindow(BDirectWindow* w, bool force) {
  BDirectWindow::Platform* p = w->platform;
  if (!p->window || !p->shownNow) return;
  if (force) updateView(w);
  bool fresh = (p->middle.load(std::memory_order_relaxed) & BDirectWindow::Platform::kFresh) != 0;
  if (fresh) p->front = p->middle.exchange(p->front, std::memory_order_acq_rel) & 3;
  if (!p->renderer) {
    presentSoftware(p, force);
    return;
  }
  if (!fresh && !force) return;
  if (fresh && p->slotW[p->front] == p->viewW && p->slotH[p->front] == p->viewH)
    SDL_UpdateTexture(p->texture, nullptr, p->slot[p->front], p->viewW * 4);
  SDL_RenderClear(p->renderer);
  SDL_RenderCopy(p->renderer, p->texture, nullptr, nullptr);
  SDL_RenderPresent(p->renderer);
  p->shownNumber = p->slotFrame[p->front];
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
      // The GPU path's renderer has mapped the position onto the 640 x 480
      // picture already; the software path maps it here.
      BPoint where;
      const SDL_Rect shown = pictureOf(p, p->renderer ? SDL_Rect{0, 0, p->viewW, p->viewH} : p->picture);
      where = BPoint(toPicture(x, shown.x, shown.w, p->width), toPicture(y, shown.y, shown.h, p->height));
      p->where = where;
      BMessage message(what);
      message.AddInt32("buttons", p->buttons | p->padButtons);
      message.AddPoint("where", where);
      w->MessageReceived(&message);
      break;
    }
    default:
      break;
  }
}

void padMouse(BDirectWindow* w, uint32 what, float dx, float dy, int32 padButtons) {
  BDirectWindow::Platform* p = w->platform;
  p->padButtons = padButtons;
  float x = p->where.x + dx, y = p->where.y + dy;
  p->where = BPoint(x < 0 ? 0 : x > p->width - 1 ? p->width - 1 : x,
                    y < 0 ? 0 : y > p->height - 1 ? p->height - 1 : y);
  BMessage message(what);
  message.AddInt32("buttons", p->buttons | p->padButtons);
  // The game reads whole pixels, as it does from the mouse.
  message.AddPoint("where", BPoint((float)(int)p->where.x, (float)(int)p->where.y));
  w->MessageReceived(&message);
}

bool windowShownOnce(BDirectWindow* w) { return w->platform->created.load(); }

uint32 windowId(BDirectWindow* w) { return w->platform->sdlId.load(); }

const uint32* shownFrame(BDirectWindow* w, int* width, int* height) {
  BDirectWindow::Platform* p = w->platform;
  const int s = holdSurface(p);
  settleFrame(p);
  p->surface.store(s, std::memory_order_release);
  if (width) *width = p->slotW[p->front];
  if (height) *height = p->slotH[p->front];
  return p->slot[p->front];
}

}  // namespace platform

using namespace platform;

void set_window_scale(int32 scale) { askedScale.store(scale >= 0 && scale <= 8 ? scale : 1); }

void set_window_icon(const char* pngPath) {
  std::lock_guard<std::mutex> hold(iconLock);
  iconPath = pngPath ? pngPath : "";
}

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
  const size_t pixels = (size_t)p->width * p->height;
  p->pixels = pixels;
  p->viewW = p->width;
  p->viewH = p->height;
  p->viewSize.store((uint64)p->viewW << 32 | (uint32)p->viewH);
  for (int i = 0; i < 3; i++) {
    p->slotW[i] = p->width;
    p->slotH[i] = p->height;
  }
  // Room for frames at a large screen's own pixels; only what a frame
  // touches is ever backed by memory.
  p->capacity = pixels > kViewCapacity ? pixels : kViewCapacity;
  p->block = allocateLarge(p->blockBytes());  // zeroed
  uint32* words = static_cast<uint32*>(p->block);
  if (!words) {
    p->capacity = pixels;
    p->ordinary.assign(4 * pixels, 0);
    words = p->ordinary.data();
  }
  p->drawn = words;
  for (int i = 0; i < 3; i++) p->slot[i] = words + (i + 1) * p->capacity;
  p->clip = {0, 0, p->width - 1, p->height - 1};
  registerWindow(this);
}

BDirectWindow::~BDirectWindow() {
  unregisterWindow(this);
  forgetWindow(this);
  Platform* p = platform;
  if (p->window) {
    if (onAppThread()) {
      freeFrames(p);
      destroyHandles(p->window, p->renderer, p->texture);
    } else {
      // The surfaces only wrap our slots; SDL's window objects go on its thread.
      Request request{RequestKind::Destroy};
      request.sdlWindow = p->window;
      request.sdlRenderer = p->renderer;
      request.sdlTexture = p->texture;
      freeFrames(p);
      post(request);
    }
  }
  freeLarge(p->block, p->blockBytes());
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

// On the application thread every request of a window is carried out when
// made, so there is nothing to wait for.
void BDirectWindow::Sync() {
  if (!onAppThread()) waitForRequests();
}

namespace {
#if defined(__x86_64__) && defined(__GNUC__)
// A whole cache line a store: on the processors measured this copies the
// frame a fifth faster than four stores of 16 bytes. Both ends 64-byte aligned.
__attribute__((target("avx512f"))) void copyFrameLines(uint32* to, const uint32* from, size_t words) {
  size_t i = 0;
  for (; i + 64 <= words; i += 64) {
    const __m512i a = _mm512_load_si512(from + i), b = _mm512_load_si512(from + i + 16);
    const __m512i c = _mm512_load_si512(from + i + 32), d = _mm512_load_si512(from + i + 48);
    _mm512_stream_si512(reinterpret_cast<__m512i*>(to + i), a);
    _mm512_stream_si512(reinterpret_cast<__m512i*>(to + i + 16), b);
    _mm512_stream_si512(reinterpret_cast<__m512i*>(to + i + 32), c);
    _mm512_stream_si512(reinterpret_cast<__m512i*>(to + i + 48), d);
  }
  for (; i + 16 <= words; i += 16) _mm512_stream_si512(reinterpret_cast<__m512i*>(to + i), _mm512_load_si512(from + i));
  memcpy(to + i, from + i, (words - i) * sizeof(uint32));
  _mm_sfence();  // before the frame is handed over
}
#endif

// The frame into a slot or the window surface with stores that bypass the
// caches: it is read next on another thread (or by the display), and
// reading it in for ownership first would only double this copy's traffic.
void copyFrame(uint32* to, const uint32* from, size_t words) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool lines = (__builtin_cpu_init(), __builtin_cpu_supports("avx512f"));
  if (lines && (((uintptr_t)to | (uintptr_t)from) & 63) == 0) {
    copyFrameLines(to, from, words);
    return;
  }
#endif
#ifdef __SSE2__
  if ((((uintptr_t)to | (uintptr_t)from) & 15) == 0) {
    size_t i = 0;
    for (; i + 16 <= words; i += 16) {
      const __m128i* f = reinterpret_cast<const __m128i*>(from + i);
      __m128i* t = reinterpret_cast<__m128i*>(to + i);
      const __m128i a = _mm_load_si128(f), b = _mm_load_si128(f + 1), c = _mm_load_si128(f + 2), d = _mm_load_si128(f + 3);
      _mm_stream_si128(t, a);
      _mm_stream_si128(t + 1, b);
      _mm_stream_si128(t + 2, c);
      _mm_stream_si128(t + 3, d);
    }
    memcpy(to + i, from + i, (words - i) * sizeof(uint32));
    _mm_sfence();  // before the frame is handed over
    return;
  }
#endif
  memcpy(to, from, words * sizeof(uint32));
}

// The window surface taken for writing a frame into it, when the
// application thread has not got it (and, if asked, 64-byte aligned): its
// pixels, or null with the surface left as it was.
uint32* claimSurface(BDirectWindow::Platform* p, bool aligned) {
  typedef BDirectWindow::Platform P;
  if (!p->direct.load(std::memory_order_relaxed)) return nullptr;
  int s = p->surface.load(std::memory_order_relaxed);
  if ((s != P::kSurfaceIdle && s != P::kSurfaceReady) ||
      !p->surface.compare_exchange_strong(s, P::kSurfaceWriting, std::memory_order_acquire))
    return nullptr;
  // Read again now that it is ours: the holder may have cleared it.
  uint32* to = p->direct.load(std::memory_order_relaxed);
  if (!to || (aligned && ((uintptr_t)to & 63))) {
    p->surface.store(s, std::memory_order_release);
    return nullptr;
  }
  return to;
}

// The claimed surface back to the presenter, holding frame `number`.
void handOver(BDirectWindow::Platform* p, uint64 number) {
  p->surfaceFrame = number;
  p->surface.store(BDirectWindow::Platform::kSurfaceReady, std::memory_order_release);
}

// The frame straight into the window surface when the application thread
// has not got it; false leaves the frame to the slots.
bool flushIntoSurface(BDirectWindow::Platform* p, uint64 number, size_t pixels) {
  uint32* to = claimSurface(p, false);
  if (!to) return false;
  copyFrame(to, p->drawn, pixels);
  handOver(p, number);
  return true;
}
}  // namespace

uint32* BDirectWindow::TakeScreen(int32* wordsPerRow) {
  Platform* p = platform;
  const int32 viewW = (int32)(p->viewSize.load(std::memory_order_acquire) >> 32);
  if (p->taken || !p->created.load() || (viewW * sizeof(uint32)) % 64) return nullptr;
  p->taken = claimSurface(p, true);
  if (p->taken) *wordsPerRow = viewW;
  return p->taken;
}

void BDirectWindow::Flush(bool filled, int32 width, int32 height) {
  Platform* p = platform;
  const uint64 size = p->viewSize.load(std::memory_order_acquire);
  const int32 viewW = (int32)(size >> 32), viewH = (int32)(uint32)size;
  const size_t pixels = (size_t)viewW * viewH;
  // A frame drawn before the frame buffer changed size is not shown.
  const bool stale = width && (width != viewW || height != viewH);
  if (uint32* to = p->taken) {
    // Handed back whatever happens: the application thread may be waiting for it.
    if (!filled && !stale) copyFrame(to, p->drawn, pixels);
#ifdef __SSE2__
    else _mm_sfence();  // the drawer's stores past the caches, before the hand-over
#endif
    p->taken = nullptr;
    handOver(p, ++p->flushed);
    wake();
    return;
  }
  if (!p->created.load() || stale) return;
  const uint64 number = ++p->flushed;
  if (!flushIntoSurface(p, number, pixels)) {
    copyFrame(p->slot[p->back], p->drawn, pixels);
    p->slotFrame[p->back] = number;
    p->slotW[p->back] = viewW;
    p->slotH[p->back] = viewH;
    p->back = p->middle.exchange(p->back | Platform::kFresh, std::memory_order_acq_rel) & 3;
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

void BDirectWindow::SetWindowPixels(bool enable, bool wide) {
  platform->atPixels.store(enable);
  platform->wide.store(wide);
}

bool BDirectWindow::IsActive() const {
  int forced = forcedFocus.load();
  if (forced >= 0) return forced != 0;
  return platform->focused.load();
}

BRect BDirectWindow::Frame() const { return platform->frame; }
