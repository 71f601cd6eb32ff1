// The headless back end: what tests and the tools use to drive the game
// without a display, a keyboard or a sound card. Combined with SDL's dummy
// video and audio drivers (SDL_VIDEODRIVER=dummy, SDL_AUDIODRIVER=dummy).
#pragma once
#include "shell/platform/be_types.h"
#include "shell/platform/be_interface.h"
#include "shell/platform/be_sound.h"

namespace headless {

// Virtual clock: system_time() returns it and snooze() advances it instead of
// sleeping. Until useVirtualClock is called the real monotonic clock runs.
void useVirtualClock(bigtime_t start);
void useRealClock();
bool virtualClock();
void advanceClock(bigtime_t microseconds);

// The key state that get_key_info reports (shared with real key events).
void setKey(int code, bool down);
void setKeyStates(const uint8 states[16]);
void clearKeys();

// Focus: -1 follows the real window; 0 or 1 forces IsActive() for every window.
void forceFocus(int state);

// Delivers a B_MOUSE_DOWN, B_MOUSE_MOVED or B_MOUSE_UP message with "buttons"
// and "where" (640 x 480 window coordinates) to the window's MessageReceived,
// on the calling thread.
void sendMouse(BDirectWindow* window, uint32 what, int32 buttons, float x, float y);

// Pulls frames of interleaved 16-bit stereo straight from the synthesizer,
// which the sound output then leaves alone. Returns the frames rendered, 0
// (and silence) when the synthesizer is silent (no soundfont).
int renderSynth(BMidiSynth* synth, int16* stereo, int frames);
int synthSampleRate(BMidiSynth* synth);  // 0 when silent
bool soundDeviceOpen();                  // the mixer found an output device
bool soundHeard(BFileGameSound* sound);  // the mixer itself plays it now

// Starts direct access to a frame buffer in memory instead of a screen:
// screenBits is the pixel of screen (0, 0), rows bytesPerRow apart, and the
// window's content area lies at bounds (edges inclusive, 32-bit pixels).
void connectMemory(BDirectWindow* window, void* screenBits, int32 bytesPerRow, clipping_rect bounds);

// Forgets a quit signal already answered, so that a test can send another.
void forgetQuitSignal();

// Makes the platform's file writes (create_temporary, write_whole,
// sync_file) fail as a full, read-only or failing disk would: the step gives
// errno `error` (0 ends it); a WRITE_DATA fault writes afterBytes of a write
// first. Every write fails so until it is ended.
enum WriteStep { WRITE_CREATE, WRITE_DATA, WRITE_SYNC };
void failWrites(WriteStep step, int error, int64 afterBytes = 0);

}  // namespace headless
