// The game window: construction, the renderer's tables, the frame-buffer
// hand-over, mouse messages and the shut-down order.
#include "window/game_window.h"

#include <cmath>
#include <cstring>
#include <new>

#include "terrain/renderer.h"
#include "terrain/voxel.h"

bool (*firstTrackCheck)(const std::atomic<bool>* quitting) = nullptr;

// The first track's loader: the start-up check comes first, so a damaged
// file is reported before any race can start.
static int32 FirstLoadingThread(void* data) {
  GameWindow* w = static_cast<GameWindow*>(data);
  if (firstTrackCheck && !firstTrackCheck(&w->quitting)) {
    if (!w->quitting) be_app_messenger.SendMessage(B_QUIT_REQUESTED, nullptr, B_INFINITE_TIMEOUT);
    return 0;
  }
  return LoadingThread(data);
}

// Values every window starts with, before the application writes its own.
static void storeConstructionValues(GameWindow* w, frame_callback callback) {
  // Nothing is drawn before the first successful copy of a description:
  // a zero pixel format is never B_RGB32.
  w->fbBits = nullptr;
  w->fbBytesPerRow = 0;
  w->fbPixelFormat = B_NO_COLOR_SPACE;
  w->fbLeft = w->fbTop = w->fbRight = w->fbBottom = 0;
  w->clipCount = 0;
  w->clipList = nullptr;
  w->connected = false;
  w->quitting = false;
  w->drawLock = new BLocker("drawLock");
  w->drawThread = -1;
  w->loadThread = -1;
  w->interlacePhase = 0;
  w->columnStep = 1;
  w->viewDistance = 750;
  w->fogColour = 0x8080FF;
  w->showFrameRate = false;
  w->lodBand[0] = 300;
  w->lodBand[1] = 350;
  w->lodBand[2] = 450;
  w->lodBand[3] = 450;  // left unset by the game; keep the bands rising
  w->fogStart = 500;
  w->nextFrameTime = 0;
  w->framePeriod = 40000;
  w->frameRate = 20;
  w->cpuMhz = 2147;  // the application writes processor; 2147 is the unscaled clock
  w->lastFrameTime = 0;
  w->bilinear = true;
  w->plainSky = false;
  w->carView = false;
  w->overlayMarked = false;
  w->atWindowPixels = false;
  w->frameCopy = nullptr;
  w->frameCopyWords = 0;
  w->frameCopied = false;
  w->frameBehind = false;
  w->worldWidth = 0.0;
  w->eyeHeight = 0.0;
  w->trackInfo = nullptr;
  w->overlay = nullptr;
  w->mouseButtons = 0;
  w->mouseWhere = new MousePoint;
  w->menuMode = true;
  w->frameCallback = callback;
  w->trackLoaded = false;
  w->overlayWidth = 0;
  w->overlayHeight = 0;
  w->overlayBlock = nullptr;
  w->overlayBlockBytes = 0;
  w->columnScale = 0;
  w->lastDistance = 0;
  w->stopDistance = 0;
  w->renderCache = nullptr;
  buildTables(w);
}

GameWindow::GameWindow(BRect frame, frame_callback callback, uint32 flags)
    : BDirectWindow(frame, "qzw", B_DOCUMENT_WINDOW_LOOK, B_FLOATING_ALL_WINDOW_FEEL, flags,
                    B_CURRENT_WORKSPACE),
      ownsWorld(true) {
  storeConstructionValues(this, callback);
  // The store hands out a char block; trackInfo is only ever an int32 view of it.
  char* info = nullptr;
  world = new voxel(&td, &info);
  trackInfo = reinterpret_cast<int32*>(info);
  worldWidth = td.worldWidth;
  eyeHeight = td.eyeHeight;

  drawThread = spawn_thread(DrawingThread, "drawing_thread", B_NORMAL_PRIORITY, this);
  resume_thread(drawThread);
  Show();
  loadThread = spawn_thread(FirstLoadingThread, "loading_thread", B_NORMAL_PRIORITY, this);
  resume_thread(loadThread);
}

GameWindow::GameWindow(voxel* store, frame_callback callback)
    : BDirectWindow(BRect(0, 0, 639, 479), "qzw", B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0),
      ownsWorld(false) {
  storeConstructionValues(this, callback);
  world = store;
}

GameWindow::~GameWindow() {
  quitting = true;
  if (ownsWorld) {
    // Direct access stops before the frame loop is waited for.
    Hide();
    Sync();
  }
  // The frame loop sees quitting at its next test; the loading thread has no
  // way to stop early, so it runs to its end before the store goes.
  if (drawThread >= 0) wait_for_thread(drawThread, nullptr);
  drawThread = -1;
  if (loadThread >= 0) wait_for_thread(loadThread, nullptr);
  loadThread = -1;

  delete[] clipList;
  clipList = nullptr;
  releaseOverlay(this);
  releaseRenderCache(this);
  delete drawLock;
  drawLock = nullptr;
  delete mouseWhere;
  mouseWhere = nullptr;
  if (ownsWorld) {
    // Both threads have ended: nothing reads the store or the info array now.
    delete world;
    world = nullptr;
    delete[] reinterpret_cast<char*>(trackInfo);
    trackInfo = nullptr;
  }
}

void GameWindow::DirectConnected(direct_buffer_info* info) {
  if (!connected && quitting) return;
  drawLock->Lock();
  switch (info->buffer_state & B_DIRECT_MODE_MASK) {
    case B_DIRECT_START:
      connected = true;
      [[fallthrough]];
    case B_DIRECT_MODIFY: {
      delete[] clipList;
      clipList = nullptr;
      clipCount = (int32)info->clip_list_count;
      if (clipCount < 0) clipCount = 0;
      clipList = new (std::nothrow) clipping_rect[clipCount > 0 ? clipCount : 1];
      if (!clipList) break;
      if (clipCount > 0 && info->clip_list)
        memcpy(clipList, info->clip_list, sizeof(clipping_rect) * (size_t)clipCount);
      fbBits = static_cast<uint8*>(info->bits);
      fbBytesPerRow = info->bytes_per_row;
      fbPixelFormat = info->pixel_format;
      fbLeft = info->window_bounds.left;
      fbTop = info->window_bounds.top;
      fbRight = info->window_bounds.right;
      fbBottom = info->window_bounds.bottom;
      break;
    }
    case B_DIRECT_STOP:
      connected = false;
      break;
    default:
      break;
  }
  drawLock->Unlock();
}

void GameWindow::MessageReceived(BMessage* message) {
  switch (message->what) {
    case B_MOUSE_DOWN:
    case B_MOUSE_MOVED:
    case B_MOUSE_UP: {
      int32 buttons;
      if (message->FindInt32("buttons", &buttons) == B_OK) mouseButtons = buttons;
      BPoint where;
      if (message->FindPoint("where", &where) == B_OK) {
        mouseWhere->x = where.x;
        mouseWhere->y = where.y;
      }
      if (message->what == B_MOUSE_DOWN && message->FindInt32("buttons", &buttons) == B_OK)
        mousePressed.fetch_or(buttons);
      break;
    }
    default:
      BDirectWindow::MessageReceived(message);
      break;
  }
}

bool GameWindow::QuitRequested() {
  be_app_messenger.SendMessage(B_QUIT_REQUESTED, nullptr, B_INFINITE_TIMEOUT);
  return true;
}

// A double outside the 32-bit range becomes the x86 "integer indefinite"
// value, as the hardware conversion gives (the two tangent poles).
static int32 truncateToInt32(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return (int32)value;
}

void buildTables(GameWindow* w) {
  for (int32 i = 0; i < ANGLE_STEPS; i++) {
    double s = std::sin(i * ANGLE_STEP);
    w->sinTable[i] = truncateToInt32(s * 65536.0);
    w->cornerTable[i] = truncateToInt32(s * 1.4142135 * 65536.0);
    w->tanTable[i] = truncateToInt32(std::tan((i - 1440) * ANGLE_STEP) * 65536.0);
  }
}

void applyApplicationSettings(GameWindow* w, int32 processor, double fps) {
  w->fogColour = 0x808080;
  w->showFrameRate = false;
  w->lodBand[0] = 300;
  w->lodBand[1] = 350;
  w->lodBand[2] = 400;
  w->lodBand[3] = 450;
  w->fogStart = 2000;
  w->viewDistance = 1000;
  w->cpuMhz = processor;
  w->bilinear = true;
  w->plainSky = false;
  w->carView = true;
  w->framePeriod = truncateToInt32(1000000.0 / fps * processor / 2147.0);
  w->frameRate = 20;
  w->settingsApplied.store(true, std::memory_order_release);
}
