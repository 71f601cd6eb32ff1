// Inside the SDL platform layer: the application thread, the request queue
// that other threads use to reach it, the window registry and the keyboard
// state. Only the platform library (shell/platform/) and its tests include this.
#pragma once
#include <SDL.h>

#include <atomic>
#include <cstdint>

#include "shell/platform/be_interface.h"

namespace platform {

// ---- the application thread ----------------------------------------------------

// Initialises SDL's video and event subsystems once and makes the calling
// thread the one that owns video when no application has claimed it yet.
// Returns false (with one line on stderr) when there is no display.
bool ensureVideo();
// True on the thread that runs BApplication's construction and Run (or, with
// no application, the thread that first needed video).
bool onAppThread();
void claimAppThread();
// True while BApplication::Run's loop is running.
bool loopRunning();
// True while an application exists whose loop has not ended: requests
// posted now will be carried out.
bool requestsWillRun();

// ---- requests to the application thread --------------------------------------------

enum class RequestKind { Message, Show, Hide, FullScreen, Cursor, Destroy };
struct Request {
  RequestKind kind;
  BDirectWindow* window = nullptr;  // Show, Hide, FullScreen
  uint32 what = 0;                  // Message
  bool flag = false;                // FullScreen on, cursor hidden
  // Destroy: SDL objects of a window deleted off the application thread.
  SDL_Window* sdlWindow = nullptr;
  SDL_Renderer* sdlRenderer = nullptr;
  SDL_Texture* sdlTexture = nullptr;
};
// Queues a request and wakes the loop (any thread).
void post(const Request& request);
// Wakes the loop without a request (any thread; cheap when already woken).
void wake();
// Waits until the loop has handled every request posted so far; returns at
// once when there is no application or its loop has ended.
void waitForQueue();
// Drops queued requests that name this window (it is going away).
void forgetWindow(BDirectWindow* window);
// Applies, now and in order, the queued requests that name this window
// (application thread).
void runWindowRequests(BDirectWindow* window);
// Carries out one request (application thread).
void apply(const Request& request);
void destroyHandles(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture);

// ---- windows ---------------------------------------------------------------------

void registerWindow(BDirectWindow* window);
void unregisterWindow(BDirectWindow* window);
// The registered window with this SDL window id, or null (app thread).
BDirectWindow* findWindow(uint32 sdlWindowId);

// App-thread operations on a window (implemented with the window).
void showWindow(BDirectWindow* window);
void hideWindow(BDirectWindow* window);
void applyFullScreen(BDirectWindow* window, bool enable);
void presentWindow(BDirectWindow* window, bool force);
void windowEvent(BDirectWindow* window, const SDL_Event& event);
bool windowShownOnce(BDirectWindow* window);
// The frame last uploaded for display (application thread; tests).
const uint32* shownFrame(BDirectWindow* window);
// SDL's id of the window once shown, 0 before (tests push events with it).
uint32 windowId(BDirectWindow* window);

// Copies up to capacity registered windows into out; returns how many.
int copyWindows(BDirectWindow** out, int capacity);

// ---- keyboard ------------------------------------------------------------------

// The game's key code for a physical key, 0 when it has none.
int keyCodeFor(SDL_Scancode scancode);
// The state as it is now (headless hooks).
void setKey(int code, bool down);
void clearKeys();
// A key event: also remembers a press until get_key_info has seen it.
void pressKey(int code, bool down);

// Forced focus for every window: -1 follows the real focus.
extern std::atomic<int> forcedFocus;

}  // namespace platform
