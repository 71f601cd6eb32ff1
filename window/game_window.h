// The game window: the hub every part of the game reaches through one
// pointer. It holds the frame-buffer description and its lock, the world
// store, the render settings, the trigonometric tables, the frame pacing, the
// overlay layer and the last mouse state. Fields are public and used directly.
#pragma once
#include <atomic>
#include "shell/platform/be_interface.h"
#include "shell/platform/be_kernel.h"

class voxel;
class GameWindow;
struct StepInput;
typedef void (*frame_callback)(GameWindow* window, const StepInput& input);

const int32 ANGLE_STEPS = 2880;  // angles are indices of 2880ths of a turn
const double ANGLE_STEP = 0.00218166;  // radians per index, as the tables are built

// Mouse position in 640 x 480 window coordinates, y growing downwards;
// written on the application thread, read by the game step.
struct MousePoint {
  std::atomic<float> x{0.0f};
  std::atomic<float> y{0.0f};
};

class GameWindow : public BDirectWindow {
public:
  // Frame-buffer description, copied by DirectConnected under drawLock.
  uint8* fbBits;                       // pixel of screen (0, 0)
  int32 fbBytesPerRow;                 // bytes from one screen row to the next
  uint32 fbPixelFormat;                // frames are drawn only while this is B_RGB32
  int32 fbLeft, fbTop, fbRight, fbBottom;  // content area in screen pixels, edges inclusive
  int32 clipCount;                     // rectangles in clipList
  clipping_rect* clipList;             // copy of the platform's clip list (not drawn by)
  std::atomic<bool> connected;         // the window has direct access now
  std::atomic<bool> quitting;          // set once by the destructor; ends the frame loop
  BLocker* drawLock;                   // guards the description between DirectConnected and drawing
  thread_id drawThread;                // "drawing_thread"
  int32 interlacePhase;                // first column the next race frame draws, 0..columnStep-1
  voxel* world;                        // the world store
  int32 columnStep;                    // 1, or 2 when interlaced
  int32 viewDistance;                  // farthest terrain distance drawn, in cells
  uint32 fogColour;                    // 0x00RRGGBB of distant terrain and of a plain sky
  bool showFrameRate;                  // the frame-rate text in the race
  int32 lodBand[4];                    // distances past which the terrain ray takes a coarser step
  int32 fogStart;                      // distance at which fog begins
  int32 sinTable[ANGLE_STEPS];         // sin(i * step), 16.16
  int32 cornerTable[ANGLE_STEPS];      // sin(i * step) * 1.4142135, 16.16
  int32 tanTable[ANGLE_STEPS];         // tan((i - 1440) * step), 16.16
  int32 nextFrameTime;                 // earliest start of the next step call (low 32 bits of system_time)
  std::atomic<int32> framePeriod;      // target microseconds per race frame
  std::atomic<int32> frameRate;        // measured frames per second, scaled by cpuMhz / 2147, >= 1
  std::atomic<int32> cpuMhz;           // copy of processor; 2147 leaves the clock unscaled
  int32 lastFrameTime;                 // time stamp of the previous measurement
  bool bilinear;                       // filter the near terrain
  bool plainSky;                       // fill the sky with fogColour
  bool carView;                        // composite the overlay (car, needle, texts) in the race
  bool overlayMarked;                  // every writer of the overlay marks what it makes visible (overlay_marks.h)
  // The frame buffer is the window's own pixels, whatever their number: the
  // overlay and the sky are scaled to it, a wide one sees wider (view_shape.h).
  bool atWindowPixels;
  // The window's own picture, which a race frame may be drawn into instead
  // of the frame buffer (laid out as the frame buffer, frameCopyWords words
  // a row), null for none; frameCopied says whether the last frame went
  // there whole, frameBehind whether the frame buffer has not had the last
  // frames since (they are in the picture).
  uint32* frameCopy;
  int32 frameCopyWords;
  bool frameCopied;
  bool frameBehind;
  double worldWidth;                   // metres across the map's 2000 cells (current track)
  double eyeHeight;                    // metres of the eye above the ground (current track)
  int32* trackInfo;                    // the current track's info array (int32 entries)
  uint32* overlay;                     // W x H words, row 0 at the bottom; null until the first drawn frame
  std::atomic<int32> mouseButtons;     // buttons of the last mouse message, 0 with none down
  MousePoint* mouseWhere;              // position of the last mouse message
  bool menuMode;                       // a screen is shown: the frame presents the overlay alone
  frame_callback frameCallback;        // the game step
  std::atomic<bool> trackLoaded;       // the current track's terrain is ready

  // Kept by the renderer from frame to frame; all start at 0.
  int32 overlayWidth, overlayHeight;   // size of the current overlay allocation
  uint32* overlayBlock;                // the overlay when the renderer made it in huge pages, else null
  size_t overlayBlockBytes;            // its size in bytes
  int32 columnScale;                   // M = 65536 / W
  int32 lastDistance;                  // last distance the terrain pass drew (g1)
  int32 stopDistance;                  // distance at which its loop stopped (g2)

  thread_id loadThread;                // the running "loading_thread", or -1

  struct RenderCache* renderCache;     // the renderer's per-band tables, sized while the screens show; owned
  // Set (release) once the application has written its settings; the frame
  // loop of the game's window waits for it before its first step call, so
  // those writes happen before everything the loop reads afterwards.
  std::atomic<bool> settingsApplied{false};

  // Buttons of every B_MOUSE_DOWN since the screens last looked (OR-ed in by
  // MessageReceived, taken with exchange(0) by the screen step), so a click
  // shorter than a screen frame is still seen once.
  std::atomic<int32> mousePressed{0};

  // The game's window: creates the world store (which reads the first track),
  // builds the tables, starts the frame loop and the first track's preparation.
  GameWindow(BRect frame, frame_callback callback, uint32 flags);
  // A window for tools and tests: takes the given world store (not owned),
  // builds the tables and stores the construction values; starts no thread,
  // opens no file and is never shown.
  GameWindow(voxel* store, frame_callback callback);
  ~GameWindow() override;

  void DirectConnected(direct_buffer_info* info) override;
  void MessageReceived(BMessage* message) override;
  bool QuitRequested() override;
  bool loadNextTrack();

  bool ownsWorld;  // the game's window made the store itself
};

// Builds the three tables into the window.
void buildTables(GameWindow* window);
// The settings the application writes right after creating the window.
void applyApplicationSettings(GameWindow* window, int32 processor, double fps);

// frameRate for delta microseconds between two step calls, before the clamp
// to 1 (signed 32-bit arithmetic, left to right).
int32 measuredFrameRate(int32 delta, int32 cpuMhz);

// Run by the game's window on its first "loading_thread" before the first
// track is prepared: the start-up check of the resource file's pictures,
// which the splash hides. False: that track is not prepared (trackLoaded
// stays clear, so no race starts) and the application is asked to quit.
// *quitting set ends it early. Null: the track is prepared at once.
extern bool (*firstTrackCheck)(const std::atomic<bool>* quitting);

// The game ends by another way than the report card (the window closed,
// Ctrl+Q, a quit signal, a lost display): a run in progress is ended as
// Escape ends it, its laps and replay kept (cutRunShort), on the frame
// loop's own thread. It does so when it ends, and at its next turn once
// keepRunNow is set (from any thread: the lost display's exit, which cannot
// wait for the loop to end); it then sets runKept.
extern std::atomic<bool> keepRunNow;
extern std::atomic<bool> runKept;

int32 DrawingThread(void* window);
int32 LoadingThread(void* window);
// Loads track index (from 0) as loadNextTrack loads the next one: the file
// position is moved there by a seek, the tracks between are not read. False,
// the current track kept, when the file has no such track.
bool loadTrack(GameWindow* window, int32 index);
