// Window, application, messages, keyboard, screen modes and alerts: the
// interface services the game is written against. Backed by SDL2 in
// shell/platform/sdl_*.cpp; no SDL type appears here.
#pragma once
#include <atomic>
#include "shell/platform/be_types.h"
#include "shell/platform/be_kernel.h"

// ---- messages ---------------------------------------------------------------

enum : uint32 {
  B_QUIT_REQUESTED = 0x5f515549,  // '_QRQ'
  B_MOUSE_DOWN = 0x5f4d444e,      // '_MDN'
  B_MOUSE_UP = 0x5f4d5550,        // '_MUP'
  B_MOUSE_MOVED = 0x5f4d4d56,     // '_MMV'
  B_KEY_DOWN = 0x5f4b5944,        // '_KYD'
  B_KEY_UP = 0x5f4b5955,          // '_KYU'
};

enum : int32 { B_PRIMARY_MOUSE_BUTTON = 1, B_SECONDARY_MOUSE_BUTTON = 2, B_TERTIARY_MOUSE_BUTTON = 4 };

// A message with a code and at most a few named int32 and point fields:
// enough for what the game sends and receives. Allocates nothing.
class BMessage {
public:
  uint32 what = 0;
  BMessage() = default;
  explicit BMessage(uint32 code) : what(code) {}
  status_t AddInt32(const char* name, int32 value);
  status_t AddPoint(const char* name, BPoint value);
  status_t FindInt32(const char* name, int32* value) const;
  status_t FindPoint(const char* name, BPoint* value) const;
private:
  enum { kMaxFields = 4, kNameLength = 16 };
  struct Field { char name[kNameLength]; bool isPoint; int32 i; BPoint p; };
  Field fields[kMaxFields];
  int32 count = 0;
  Field* addField(const char* name, bool isPoint);
  const Field* findField(const char* name, bool isPoint) const;
};

// ---- direct frame-buffer access ------------------------------------------------

enum : uint32 {
  B_DIRECT_MODE_MASK = 15,
  B_DIRECT_START = 0,
  B_DIRECT_STOP = 1,
  B_DIRECT_MODIFY = 2,
  B_CLIPPING_MODIFIED = 16,
  B_BUFFER_RESIZED = 32,
  B_BUFFER_MOVED = 64,
  B_BUFFER_RESET = 128,
};

struct clipping_rect { int32 left, top, right, bottom; };  // edges inclusive

// What the game is told about the frame buffer. bits points at the pixel of
// screen (0, 0); window_bounds is the content area in screen pixels. Here the
// "screen" is memory the platform owns, exactly the content area: bits is its
// top-left pixel, bytes_per_row is 4 x width, window_bounds runs from (0, 0)
// to (width - 1, height - 1) and the one clip rectangle is the same area.
struct direct_buffer_info {
  uint32 buffer_state;
  void* bits;
  int32 bytes_per_row;
  uint32 bits_per_pixel;
  color_space pixel_format;
  clipping_rect window_bounds;
  uint32 clip_list_count;
  clipping_rect* clip_list;
};

enum window_look { B_DOCUMENT_WINDOW_LOOK = 1, B_TITLED_WINDOW_LOOK = 2, B_NO_BORDER_WINDOW_LOOK = 19 };
enum window_feel { B_NORMAL_WINDOW_FEEL = 0, B_FLOATING_ALL_WINDOW_FEEL = 7 };
enum : uint32 { B_NOT_RESIZABLE = 0x2, B_NOT_ZOOMABLE = 0x8, B_CURRENT_WORKSPACE = 0 };

// A window whose content area is a 32-bit frame buffer handed to the game
// through DirectConnected. The picture the game draws into it is shown by
// Flush(), which the frame loop calls after each drawn frame; the application
// thread presents it (scaled to the window or the full screen, aspect kept).
// The platform window itself is created by the first Show(); a window that is
// never shown (tools, tests) needs no display at all. Once shown, the window
// belongs to the platform as a window does on the desktop: it must be made
// with new, it is deleted when it agrees to close (QuitRequested true) and
// when the application quits with it still open, always on the application
// thread, which is also where it should be deleted by hand.
class BDirectWindow {
public:
  BDirectWindow(BRect frame, const char* title, window_look look, window_feel feel,
                uint32 flags, uint32 workspace = B_CURRENT_WORKSPACE);
  virtual ~BDirectWindow();
  BDirectWindow(const BDirectWindow&) = delete;
  BDirectWindow& operator=(const BDirectWindow&) = delete;

  // Hooks, called by the platform on the application's thread.
  virtual void DirectConnected(direct_buffer_info* info);
  virtual void MessageReceived(BMessage* message);
  virtual bool QuitRequested();

  void Show();
  void Hide();
  // Returns once the platform has handled every earlier request, so after
  // Hide() direct access has stopped.
  void Sync();
  // The frame buffer holds a complete frame: present it (any thread).
  // After TakeScreen, `filled` says that the frame is in the picture taken
  // instead, which Flush then hands on as it is.
  // A frame drawn at width x height (0: whatever the frame buffer is now)
  // that is no longer the frame buffer's size is not shown.
  void Flush(bool filled = false, int32 width = 0, int32 height = 0);
  // The window's own picture, for the drawing thread to write the next
  // frame into as it draws it (the frame buffer's size and layout,
  // *wordsPerRow words a row, aligned to 64 bytes), when the platform shows
  // it as it is and nothing else has it; null otherwise. A picture taken
  // is the drawing thread's until its Flush: without `filled` the frame
  // buffer is copied there.
  uint32* TakeScreen(int32* wordsPerRow);
  status_t SetFullScreen(bool enable);  // any thread
  bool IsFullScreen() const;
  // Frames drawn at the window's own pixels: the frame buffer then takes the
  // window's size (its 4:3 part, or with `wide` the whole of a wide full
  // screen) from the next time it is shown or changes size; DirectConnected
  // describes each new size. Off, it stays the size the window was made.
  void SetWindowPixels(bool enable, bool wide);
  bool IsActive() const;  // keyboard focus
  BRect Frame() const;

  struct Platform;
  Platform* platform;  // the SDL side, owned
};

// ---- application ----------------------------------------------------------------

class BApplication {
public:
  explicit BApplication(const char* signature);
  virtual ~BApplication();
  BApplication(const BApplication&) = delete;
  BApplication& operator=(const BApplication&) = delete;
  // Runs the message loop on this thread until Quit(); returns then, after
  // deleting the windows still open. B_QUIT_REQUESTED calls QuitRequested()
  // and quits when it returns true; other messages go to MessageReceived.
  // The constructor opens the display (SDL video); without one it says so on
  // stderr and posts B_QUIT_REQUESTED, so Run ends at once.
  virtual thread_id Run();
  virtual void Quit();
  virtual bool QuitRequested();
  virtual void MessageReceived(BMessage* message);
  status_t PostMessage(uint32 what);  // any thread
  void HideCursor();                   // any thread
  void ShowCursor();                   // any thread
  bool IsCursorHidden() const;
};

extern BApplication* be_app;

class BMessenger {
public:
  status_t SendMessage(uint32 what, BMessenger* replyTo = nullptr,
                       bigtime_t timeout = B_INFINITE_TIMEOUT) const;
};
extern const BMessenger be_app_messenger;

// ---- keyboard ----------------------------------------------------------------------

// key code c is down when bit 0x80 >> (c % 8) of key_states[c / 8] is set;
// codes follow the game's key-name table (Escape 1, F1 2, ..., L Shift 75,
// U Arrow 87, L Arrow 97, D Arrow 98, R Arrow 99).
struct key_info {
  uint32 modifiers;
  uint8 key_states[16];
};
// Any thread. A key pressed and released since the previous call is still
// reported down by this one, so no press falls between two reads.
status_t get_key_info(key_info* info);

// ---- screen --------------------------------------------------------------------------

struct display_mode {
  uint32 space;  // color_space
  uint16 virtual_width, virtual_height;
  uint32 flags;
};

struct screen_id { int32 id; };
const screen_id B_MAIN_SCREEN_ID = {0};
enum : uint32 { B_8_BIT_640x480 = 0x1, B_16_BIT_640x480 = 0x2, B_32_BIT_640x480 = 0x8 };

// The game's full screen is SDL's desktop full screen with the 640 x 480
// picture scaled to fit, so the desktop's mode is never changed: GetMode
// reports the desktop (B_RGB32 for 24 bits of colour or more, which SDL turns
// our 32-bit picture into), SetMode has nothing to restore and succeeds, and
// set_screen_space succeeds for B_32_BIT_640x480 whenever there is a display
// (-1 without one or for another resolution).
class BScreen {
public:
  explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);
  status_t GetMode(display_mode* mode);
  status_t SetMode(display_mode* mode, bool makeDefault = false);
  bool IsValid() const { return true; }
};
status_t set_screen_space(int32 index, uint32 resolution, bool stick = true);

// ---- alert ---------------------------------------------------------------------------

enum button_width { B_WIDTH_AS_USUAL = 1, B_WIDTH_FROM_WIDEST = 2 };
enum alert_type { B_EMPTY_ALERT = 0, B_INFO_ALERT = 1, B_WARNING_ALERT = 3, B_STOP_ALERT = 4 };

class BAlert {
public:
  BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
         const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
         alert_type type = B_INFO_ALERT);
  // Modal; returns the index of the button chosen, from 0 (-1 when no alert
  // could be shown).
  int32 Go();
private:
  const char* title;
  const char* text;
  const char* buttons[3];
  alert_type kind;
};

// ---- quitting by signal ------------------------------------------------------------------

// SIGTERM, SIGINT and SIGHUP end the game as closing its window does (the
// desktop's quit): the handler only notes the signal and wakes the message
// loop, which asks every window to close. Another of them while the first is
// still being answered ends the program at once, as the system would.
// Called first thing at start-up; the loop answers one that came before it ran.
void catch_quit_signals();
// The signal that asked the game to end, 0 while none has.
int quit_signal();

// ---- display ---------------------------------------------------------------------------

// Removes what a screenshot write that was killed left in the screenshot
// folder (its own temporaries, nothing else); start-up calls it.
void remove_dead_screenshots();

// Opens the display once; false, with one line on stderr, when there is none.
// The entry point asks before it reads the data, so a missing desktop is said first.
bool open_display();

// Windows shown after this are `scale` times their size (1 to 8, made
// smaller when they would not fit the desktop); 0 picks the largest scale
// whose window covers at most half the desktop's area. 1 until set.
void set_window_scale(int32 scale);
// A PNG file that windows shown after this carry as their icon (docks and
// task bars show it); "" or a file that cannot be read: none.
void set_window_icon(const char* pngPath);

// ---- game controllers ------------------------------------------------------------

// A pad reaches the game as keys and a mouse: the stick or d-pad left and
// right, the right trigger or A, the left trigger or B press the keys bound
// to these controls; Back is Escape (key code 1) and Start is Pause (16).
// Either stick moves the pointer and A is its primary button. Pads are
// opened when plugged in; one pulled out releases all it held.
enum pad_control { PAD_LEFT, PAD_RIGHT, PAD_ACCEL, PAD_BRAKE, PAD_BOUND_CONTROLS };
// binding: two bytes (key_states index, mask) read by get_key_info on its
// caller's thread, so that thread may rebind them between calls; null unbinds.
void bind_pad_control(pad_control control, const uint8* binding);
// Adds SDL game controller mappings from a gamecontrollerdb.txt file (also
// SDL_GAMECONTROLLERCONFIG, read by SDL itself); a missing file is silent.
void add_pad_mappings(const char* path);
