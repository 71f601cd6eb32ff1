// Inside the SDL platform layer: what the application loop and the window
// share. Only the platform library (shell/platform/) and its tests include this.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/platform/be_interface.h"

namespace platform {

// Initialises SDL's video and events once (false, with one line on stderr,
// without a display). Video belongs to the thread that runs the application
// (or, with none, the first that needed video); only it calls SDL's video.
bool ensureVideo();
bool onAppThread();

// Requests from other threads to the application thread. They are queued in
// a fixed ring (posting never allocates) and carried out in order by Run's loop.
enum class RequestKind { None, Message, Show, Hide, FullScreen, Cursor, Destroy };
struct Request {
  RequestKind kind = RequestKind::None;
  BDirectWindow* window = nullptr;  // Show, Hide, FullScreen
  uint32 what = 0;                  // Message
  bool flag = false;                // FullScreen on, cursor hidden
  // Destroy: SDL objects of a window deleted off the application thread.
  SDL_Window* sdlWindow = nullptr;
  SDL_Renderer* sdlRenderer = nullptr;
  SDL_Texture* sdlTexture = nullptr;
};
void post(const Request& request);
// Wakes the loop (any thread; never blocks and never calls SDL).
void wake();
// Waits until the loop has handled every request posted so far; returns at
// once when no loop will run them.
void waitForRequests();
// Drops the queued requests that name this window (it is going away).
void forgetWindow(BDirectWindow* window);

// ---- the window side (sdl_window.cpp), application thread ----------------------

void registerWindow(BDirectWindow* window);
void unregisterWindow(BDirectWindow* window);
void showWindow(BDirectWindow* window);
void hideWindow(BDirectWindow* window);
void applyFullScreen(BDirectWindow* window, bool enable);
// Shows the latest flushed frame; with force, shows the last one again.
void presentWindow(BDirectWindow* window, bool force);
void windowEvent(BDirectWindow* window, const SDL_Event& event);
bool windowShownOnce(BDirectWindow* window);
void destroyHandles(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture);
// The frame last shown (application thread; tests).
const uint32* shownFrame(BDirectWindow* window, int* width = nullptr, int* height = nullptr);
// SDL's id of the window once shown, 0 before (tests push events with it).
uint32 windowId(BDirectWindow* window);
// Copies up to capacity registered windows into out; returns how many.
int copyWindows(BDirectWindow** out, int capacity);
const int kMaxWindows = 16;
// A window's frame buffer has room for this many pixels, and at most this
// width, at its own pixels (larger screens get it halved and scaled up).
const size_t kViewCapacity = (size_t)3840 * 2160;
const int kMaxViewWidth = 4096;
// The frame buffer's size for a window of width x height game pixels shown
// at shownW x shownH: unchanged unless drawn at the window's pixels
// (atPixels); then the largest 4:3 part, or with wholeScreen (a wide full
// screen) all of a screen at least 4:3; halved until it fits capacity and
// kMaxViewWidth; never smaller than the window's own size.
struct ViewSize {
  int width, height;
  bool operator==(const ViewSize&) const = default;
};
ViewSize viewSizeFor(int width, int height, int shownW, int shownH, bool atPixels, bool wholeScreen,
                     size_t capacity);

// Where a window of width x height pixels shown scale times goes on a
// desktop's usable area: at (x, y) when it fits there, else centred; the
// largest scale up to the one asked that fits (at least 1).
struct WindowPlace { int x, y, scale; };
WindowPlace placeWindow(int deskX, int deskY, int deskW, int deskH, int width, int height, int x, int y,
                        int scale);

// The largest scale from 1 to 8 at which a width x height window covers at
// most half of a deskW x deskH desktop's area; 1 when none does.
int autoWindowScale(int deskW, int deskH, int width, int height);

// True when an accelerated renderer named so draws in software on the CPU
// (Mesa's llvmpipe, softpipe or swrast), where SDL's own software path costs
// a fraction of emulating a GPU.
bool softwareRasteriser(const char* glRenderer);

// ---- keyboard ------------------------------------------------------------------

// The game's key code for a physical key, 0 when it has none.
int keyCodeFor(SDL_Scancode scancode);
void setKey(int code, bool down);
void clearKeys();
// A key event: also remembers a press until get_key_info has seen it.
void pressKey(int code, bool down);

// ---- game controllers (sdl_pad.cpp), application thread -------------------------

bool isPadEvent(Uint32 type);
void padEvent(const SDL_Event& event);
// Moves the pointer by the sticks for the time since the last call.
void padTick();
// ORs the keys the pads hold (and pressed since the last call) into states; any thread.
void padKeyStates(uint8 states[16]);
// Whether a pad is connected now; any thread.
bool padConnected();
void padReleaseAll();
// The gamepad mapping file, read by our own reader: a regular file only (a
// FIFO, a folder or a device is named and never opened or waited on), of at
// most kMaxMappingBytes (the community's whole file is less) and
// kMaxMappingPads pads (SDL takes each new pad in a time that grows with
// those it has: 15,000 hold the window back 3.5 s, 4,000 a quarter of one);
// one line per pad, the last for a GUID, those of this platform or of none.
// False with error naming the file and what is wrong ("" when it is missing).
const size_t kMaxMappingBytes = 1u << 20;
const size_t kMaxMappingPads = 4000;
const size_t kMaxMappingLine = 4096;
bool readPadMappings(const std::string& path, std::vector<std::string>* lines, std::string* error);
void openPads();  // the controller subsystem, once, with video
// A pad's pointer or button on the window: combined with the mouse's buttons.
void padMouse(BDirectWindow* window, uint32 what, float dx, float dy, int32 padButtons);

// ---- the desktop's connection (sdl_app.cpp) --------------------------------------------

// Notes the X connection behind a new window, if the desktop is X11 (application thread).
void noteDesktopConnection(SDL_Window* window);
// Its socket, -1 when the desktop is not X11 (any thread).
int desktopConnection();
// Whether Xlib holds events read from it that SDL has not taken (application thread).
bool desktopEventsQueued();

// ---- sound (sound.cpp), application thread ------------------------------------------

// The output device went away (SDL_AUDIODEVICEREMOVED): said once, the mixer closed.
void soundDeviceLost();
// While the device is lost: tries to open one again, once a second at most,
// and goes on with what was playing.
void soundTick();

// ---- screenshots (sdl_screenshot.cpp), application thread -----------------------

// Writes the frame the window shows as PNG into the pictures folder, on a
// thread of its own, and prints the path.
void screenshot(BDirectWindow* window);
// $XDG_PICTURES_DIR from user-dirs.dirs (in $XDG_CONFIG_HOME or ~/.config),
// else ~/Pictures; with "/Ravolt" added.
std::string screenshotFolder();
// The steps of a screenshot, each checked: the PNG made in memory, then put
// whole under the first free name STAMP.png, STAMP-2.png, ... in folder; the
// path, or "" with error = one line naming the file and the system's reason.
bool encodeShot(const uint32* pixels, int width, int height, std::vector<uint8_t>* png, std::string* error);
std::string saveShot(const std::vector<uint8_t>& png, const std::string& folder, const char* stamp,
                     std::string* error);
// ".ravolt-shot-XXXXXX", the temporary saveShot makes.
bool shotTemporary(const char* name);
void removeDeadShots();
// Waits for a screenshot being written.
void finishScreenshots();

// Held around every call into SDL_image (decoding, screenshots).
std::mutex& imageLibraryLock();

// Forced focus for every window: -1 follows the real focus.
extern std::atomic<int> forcedFocus;

}  // namespace platform
