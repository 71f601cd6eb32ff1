// The frame loop: frame-rate arithmetic, pacing on the virtual clock, and
// its three ways out.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "shell/platform/headless.h"
#include "window/game_window.h"

// The rate is the nearest whole number of steps a second (from the tenths,
// a half rounding up), then scaled by cpuMhz / 2147 and truncated; past what
// signed 32 bits hold it wraps, as the game always has.
TEST(FrameRate, NearestWholeRateScaledByTheClockFigure) {
  int32 previous = measuredFrameRate(1, 2147);
  EXPECT_EQ(previous, 1000000);
  for (int32 delta = 2; delta <= 2100000; delta += delta < 20000 ? 1 : 997) {
    const int32 rate = measuredFrameRate(delta, 2147);
    const double exact = 1e6 / delta;
    ASSERT_LE(std::fabs(rate - exact), 0.6) << delta;
    ASSERT_LE(rate, previous) << delta;  // a longer step never measures faster
    previous = rate;
    for (int32 cpu : {1073, 3000, 4294}) {
      const int64 scaled = (int64)rate * cpu;
      if (scaled <= INT32_MAX) {
        ASSERT_EQ(measuredFrameRate(delta, cpu), (int32)(scaled / 2147)) << delta << " " << cpu;
      }
    }
  }
  // Steps over two seconds measure 0 (the loop then holds 1); the edges as they are.
  const struct { int32 delta, cpu, rate; } edges[] = {
      {2000000, 2147, 1}, {2000001, 2147, 0}, {-10000, 2147, -99}, {1, 3000, -603151}};  // 1000000 * 3000 wraps
  for (auto k : edges) EXPECT_EQ(measuredFrameRate(k.delta, k.cpu), k.rate) << k.delta << " " << k.cpu;
}

namespace {

struct LoopFixture {
  GameWindow* w = new GameWindow(nullptr, nullptr);
  LoopFixture() { headless::useVirtualClock(1000000000); }
  ~LoopFixture() {
    delete w;
    headless::useRealClock();
  }
  int32 run() { return DrawingThread(w); }
};

std::atomic<int> steps{0};
std::atomic<int> stopAfter{0};
std::atomic<bigtime_t> stepCost{0};
std::vector<int32> rates;

void countingStep(GameWindow* w, const StepInput&) {
  rates.push_back(w->frameRate);
  headless::advanceClock(stepCost);
  if (++steps >= stopAfter) w->quitting = true;
}

}  // namespace

TEST(FrameLoop, QuittingBeforeTheStartEndsAtOnce) {
  LoopFixture f;
  f.w->frameCallback = countingStep;
  steps = 0;
  f.w->quitting = true;
  EXPECT_EQ(f.run(), 0);
  EXPECT_EQ(steps, 0);
}

TEST(FrameLoop, PacesRaceFramesAndMeasuresTheCycle) {
  const struct { bigtime_t cost; int32 rate; } cases[] = {{3000, 100}, {12000, 83}};
  for (auto k : cases) {
    LoopFixture f;
    applyApplicationSettings(f.w, 2147, 100.0);
    f.w->menuMode = false;
    f.w->frameCallback = countingStep;
    steps = 0;
    stopAfter = 6;
    stepCost = k.cost;
    rates.clear();
    bigtime_t begin = system_time();
    EXPECT_EQ(f.run(), 0);
    EXPECT_EQ(steps, 6);  // ends right after the step that set quitting
    // First measurement: the previous stamp is 0, a long time ago.
    EXPECT_EQ(rates[1], 1);
    EXPECT_EQ(f.w->frameRate, k.rate) << k.cost;
    // A late pass is followed at once by the next; otherwise one pass per period.
    bigtime_t cycle = std::max<bigtime_t>(k.cost, 10000);
    EXPECT_EQ(system_time() - begin, 6 * cycle - (k.cost < 10000 ? 10000 - k.cost : 0)) << k.cost;
  }
}

namespace {
std::vector<bigtime_t> costs;
std::vector<bigtime_t> stepTimes;
void costedStep(GameWindow* w, const StepInput&) {
  stepTimes.push_back(system_time());
  headless::advanceClock(costs[stepTimes.size() - 1]);
  if (stepTimes.size() >= costs.size()) w->quitting = true;
}
}  // namespace

TEST(FrameLoop, ALatePassIsMadeUpSoTheRaceKeepsItsRate) {
  // Steps one period apart on average: one 2 ms late is made up by the next
  // sleep; one later than a whole period starts the beat afresh, without a
  // burst of frames to catch up.
  const struct {
    std::vector<bigtime_t> costs;
    std::vector<bigtime_t> gaps;  // between consecutive steps
  } cases[] = {
      {{3000, 3000, 3000, 3000}, {10000, 10000, 10000}},
      {{3000, 12000, 3000, 3000, 3000}, {10000, 12000, 8000, 10000}},
      {{3000, 19000, 3000, 3000}, {10000, 19000, 3000}},  // two frames in 22 ms: back on the beat
      {{3000, 25000, 3000, 3000}, {10000, 25000, 10000}},
  };
  for (const auto& k : cases) {
    LoopFixture f;
    applyApplicationSettings(f.w, 2147, 100.0);
    f.w->menuMode = false;
    f.w->frameCallback = costedStep;
    costs = k.costs;
    stepTimes.clear();
    f.run();
    ASSERT_EQ(stepTimes.size(), k.costs.size());
    std::vector<bigtime_t> gaps;
    for (size_t i = 1; i < stepTimes.size(); i++) gaps.push_back(stepTimes[i] - stepTimes[i - 1]);
    EXPECT_EQ(gaps, k.gaps) << k.costs[1];
  }
}

TEST(FrameLoop, ScreensPauseATenthOfASecondAndNeverDrawWithoutRgb32) {
  LoopFixture f;
  f.w->frameCallback = countingStep;
  f.w->connected = true;
  f.w->fbPixelFormat = B_RGB16;
  steps = 0;
  stopAfter = 3;
  stepCost = 0;
  rates.clear();
  bigtime_t begin = system_time();
  f.run();
  EXPECT_EQ(system_time() - begin, 300000);
  EXPECT_EQ(f.w->overlay, nullptr);  // no frame was ever drawn
  EXPECT_EQ(f.w->frameRate, 10);
}

TEST(FrameLoop, WaitOfExactlyThePeriodOrZeroGivesNoSleep) {
  LoopFixture f;
  applyApplicationSettings(f.w, 2147, 100.0);
  f.w->menuMode = false;
  f.w->frameCallback = countingStep;
  steps = 0;
  stopAfter = 1;
  stepCost = 0;
  bigtime_t begin = system_time();
  f.w->nextFrameTime = (int32)(uint32)begin + 10000;  // exactly framePeriod ahead
  f.run();
  EXPECT_EQ(system_time(), begin);
  f.w->quitting = false;
  steps = 0;
  f.w->nextFrameTime = (int32)(uint32)begin;  // exactly now
  f.run();
  EXPECT_EQ(system_time(), begin);
}

// The real thread: quitting set while it sleeps on the screens' pause ends
// it without another step call.
TEST(ThreadsFrameLoop, QuittingDuringThePauseEndsWithoutAnotherStep) {
  static std::atomic<int> calls{0};
  calls = 0;
  GameWindow* w = new GameWindow(nullptr, [](GameWindow*, const StepInput&) { calls++; });
  thread_id id = spawn_thread(DrawingThread, "drawing_thread", B_NORMAL_PRIORITY, w);
  w->drawThread = id;
  resume_thread(id);
  while (calls == 0) snooze(1000);
  snooze(30000);  // well inside the next 100 ms pause
  w->quitting = true;
  status_t result = -1;
  wait_for_thread(id, &result);
  w->drawThread = -1;
  EXPECT_EQ(result, 0);
  EXPECT_EQ(calls, 1);
  delete w;
}

// The window's destructor ends the frame loop and waits for it.
TEST(ThreadsFrameLoop, DestructorStopsTheRunningLoop) {
  static std::atomic<int> calls{0};
  calls = 0;
  GameWindow* w = new GameWindow(nullptr, [](GameWindow*, const StepInput&) { calls++; });
  w->drawThread = spawn_thread(DrawingThread, "drawing_thread", B_NORMAL_PRIORITY, w);
  resume_thread(w->drawThread);
  while (calls == 0) snooze(1000);
  delete w;  // joins the thread; nothing runs afterwards
  int seen = calls;
  snooze(150000);
  EXPECT_EQ(calls, seen);
}
