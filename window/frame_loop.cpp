// The frame loop: draw under drawLock, pace, run the game step, measure.
#include "window/game_window.h"

#include "race/race.h"
#include "race/replay.h"
#include "terrain/renderer.h"

// Low 32 bits of the clock; all pacing arithmetic wraps in signed 32 bits.
static int32 now32() { return (int32)(uint32)(uint64)system_time(); }
static int32 sub32(int32 a, int32 b) { return (int32)((uint32)a - (uint32)b); }

int32 measuredFrameRate(int32 delta, int32 cpuMhz) {
  int32 tenths = 10000000 / delta;
  int32 whole = (int32)((uint32)tenths + 5u) / 10;
  int32 scaled = (int32)(uint32)((uint64)(int64)whole * (uint64)(int64)cpuMhz);
  return scaled / 2147;
}

// The application writes its settings just after the window starts this
// thread; wait for them (a few milliseconds at most) before the first step.
static void awaitApplicationSettings(GameWindow* w) {
  if (!w->ownsWorld) return;
  for (int i = 0; i < 2000 && !w->settingsApplied.load(std::memory_order_acquire) && !w->quitting; i++)
    snooze(1000);
}

std::atomic<bool> keepRunNow{false};
std::atomic<bool> runKept{false};

// The loop ends between two steps: a run it was in is kept as Escape keeps it.
static int32 loopEnds(GameWindow* w) {
  cutRunShort(w);
  return 0;
}

int32 DrawingThread(void* data) {
  GameWindow* w = static_cast<GameWindow*>(data);
  if (w->quitting) return 0;
  bool firstStep = true;
  for (;;) {
    if (keepRunNow.load() && !runKept.load()) {
      cutRunShort(w);
      runKept.store(true);
    }
    w->drawLock->Lock();
    // Tracks are loaded only while the screens show: the renderer's table of
    // terrain heights is rebuilt for the next race frame, drawn or not.
    if (w->menuMode) invalidateTerrainCache(w);
    bool drawn = false;
    const int32 drawnW = w->fbRight - w->fbLeft + 1, drawnH = w->fbBottom - w->fbTop + 1;
    if (w->connected && w->fbPixelFormat == B_RGB32) {
      // A race frame goes into the window's own picture as it is drawn
      // when the platform lets it, which spares Flush a copy of the frame.
      w->frameCopy = w->menuMode ? nullptr : w->TakeScreen(&w->frameCopyWords);
      renderFrame(w);
      w->frameCopy = nullptr;
      drawn = true;
    }
    w->drawLock->Unlock();
    if (drawn) w->Flush(w->frameCopied, drawnW, drawnH);

    int32 wait = sub32(w->nextFrameTime, now32());
    if (w->menuMode) {
      snooze(100000);
    } else if (wait > 0 && wait < w->framePeriod) {
      snooze(wait);
    }
    // The next race frame is due a period after this one was: set from the
    // time after the sleep, every period grew by the oversleep (98.95 fps
    // for 100). A pass late by a period or more, or a stale stamp, starts
    // afresh from now rather than catch up in a burst.
    const int32 now = now32(), period = w->framePeriod;
    const int32 due = (int32)((uint32)w->nextFrameTime + (uint32)period);
    const int32 ahead = sub32(due, now);
    w->nextFrameTime = w->menuMode || ahead <= 0 || ahead > period ? (int32)((uint32)now + (uint32)period) : due;
    if (w->quitting) return loopEnds(w);

    if (firstStep) {
      awaitApplicationSettings(w);
      firstStep = false;
    }
    // The step's inputs, read once here: the step reads nothing else, and
    // a recorded run keeps exactly these.
    if (w->frameCallback) {
      const StepInput input = readStepInput(w);
      if (!replayFrame(w, input)) w->frameCallback(w, input);
    }

    int32 t = now32();
    int32 delta = sub32(t, w->lastFrameTime);
    if (delta != 0) w->frameRate = measuredFrameRate(delta, w->cpuMhz);
    w->lastFrameTime = t;
    if (w->frameRate < 1) w->frameRate = 1;
    if (w->quitting) return loopEnds(w);
  }
}
