// Once a race is running, its frames allocate nothing: the frame loop's step,
// the renderer and the benchmark's pool only reuse what their first frame
// grew. Counted by replacing the global operator new for this test binary.
#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>

#include "base/safe_file.h"
#include "race/records.h"
#include "race/replay.h"
#include "terrain/ghost.h"
#include "tests/race_fixture.h"
#include "tests/render_fixture.h"
#include "tools/column_pool.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* counted(std::size_t n) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
// Out of line, so that the compiler does not see free() meet a new.
__attribute__((noinline)) void release(void* p) noexcept { std::free(p); }
}  // namespace

void* operator new(std::size_t n) {
  if (void* p = counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace {

// Frames of a race driven through the frame loop; counting starts after the
// first few: the game sizes the renderer's tables while the screens show,
// and this race starts without a screen, so its first frame sizes them.
constexpr int WARM_FRAMES = 5, FRAMES = 60;
int framesRun = 0;

void countedStep(GameWindow* w, const StepInput& input) {
  update(w, input);
  if (++framesRun == WARM_FRAMES) counting = true;
  if (framesRun == FRAMES) w->quitting = true;
}

class Frames : public RaceTest {};

}  // namespace

TEST_F(Frames, ARunningRaceAllocatesNothingPerFrame) {
  std::mt19937 rng(7);
  for (int32 i = 0; i < MAP_CELLS; i++) world->heightMap[i] = (uint16)(rng() % 400);
  std::vector<uint32> frame(SCREEN_WORDS, 0);
  window->fbBits = reinterpret_cast<uint8*>(frame.data());
  window->fbBytesPerRow = SCREEN_W * 4;
  window->fbPixelFormat = B_RGB32;
  window->fbLeft = window->fbTop = 0;
  window->fbRight = SCREEN_W - 1;
  window->fbBottom = SCREEN_H - 1;
  window->overlayWidth = SCREEN_W;  // the fixture's overlay fits: kept
  window->overlayHeight = SCREEN_H;
  window->connected = true;
  window->frameCallback = countedStep;
  hold({ACCEL, LEFT});
  const int32 startX = world->camX, startY = world->camY;
  framesRun = 0;
  allocations = 0;
  DrawingThread(window);
  counting = false;
  window->connected = false;
  EXPECT_EQ(framesRun, FRAMES);
  EXPECT_TRUE(world->camX != startX || world->camY != startY);  // the car drove
  EXPECT_EQ(allocations.load(), 0);
}

// The benchmark's pool deals out a frame's chunks without allocating. One
// thread draws them all here: a worker runs the same loop, and its own
// scratch grows at the first chunk it happens to take, which makes the
// count of a pool with workers depend on the scheduler.
TEST(FramesOfThePool, RepeatedFramesAllocateNothing) {
  RenderFixture f;
  std::mt19937 rng(3);
  f.randomTerrain(rng);
  ColumnPool pool(1);
  pool.render(f.window);
  allocations = 0;
  counting = true;
  for (int frame = 0; frame < 10; frame++) {
    f.world->camAngle = (frame * 288) % 2880;
    pool.render(f.window);
  }
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
}

// A recorded race: the recorder's buffer is reserved when the run starts, so
// its steps (keys, frame rate and lap clock changing) allocate nothing.
TEST_F(Frames, RecordingARaceAllocatesNothingPerStep) {
  ReplayRecorder recorder;
  recorder.begin(captureReplayStart(window));
  allocations = 0;
  counting = true;
  for (int32 i = 0; i < 3000; i++) {
    if (i % 40 == 0) hold({ACCEL, (i / 40) % 2 ? LEFT : RIGHT});
    window->frameRate = 98 + i % 5;
    headless::advanceClock(10000);
    const StepInput input = readStepInput(window);
    update(window, input);
    recorder.add(input, stepUsed | (i % 700 == 0 ? STEP_USED_CLOCK : 0), window);
  }
  counting = false;
  EXPECT_EQ(recorder.steps, 3000u);
  EXPECT_EQ(allocations.load(), 0);
}

// The game's own recorded run, through the frame loop's step call: the
// recorder's buffer and the ghost's path of the run are reserved when it
// starts, so its steps allocate nothing. It starts while the ghost of a best
// replay on disk is half built, which the run drops without allocating.
TEST_F(Frames, TheGamesRecordedRunAllocatesNothingPerStep) {
  const std::string folder = std::string(RAVOLT_TEST_TMP) + "/alloc_records/ravolt";
  records = RecordBook();
  records.enabled = true;
  records.path = folder + "/records";
  records.trackHashes = {1};
  world->trackIndex = 0;
  {
    ReplayRecorder recorder;
    recorder.begin(captureReplayStart(window));
    hold({ACCEL});
    for (uint32 i = 0; i < 3 * GHOST_SLICE_STEPS; i++) {
      headless::advanceClock(10000);
      const StepInput input = readStepInput(window);
      update(window, input);
      recorder.add(input, stepUsed, window);
    }
    std::string error;
    std::filesystem::create_directories(folder + "/replays");
    // In the first format, which has no poses: the ghost is built by simulation.
    std::vector<uint8> bytes = serializeReplay(recorder.finish({1, "Track 1", 1}, window));
    bytes.erase(bytes.end() - 4 - 12, bytes.end());
    bytes[8] = 1;
    uint32 crc = (uint32)crc32(0L, bytes.data(), (uInt)bytes.size());
    for (int i = 0; i < 4; i++) bytes.push_back((uint8)(crc >> (8 * i)));
    ASSERT_TRUE(writeFileAtomically(folder + "/replays/track1-best.rvr", bytes.data(), bytes.size(), &error))
        << error;
  }
  ghostSprite.width = ghostSprite.height = 4;
  ghostSprite.pixels.assign(16, 0xFFFFFFFFu);
  window->ownsWorld = true;
  window->menuMode = true;
  enableGameReplays();
  window->frameCallback = [](GameWindow*, const StepInput&) {};
  ASSERT_TRUE(replayFrame(window, readStepInput(window)));  // the front page: the best replay is read ...
  finishGhostLoad();
  replayFrame(window, readStepInput(window));  // ... and the ghost's build begins
  ASSERT_TRUE(ghostBuilding());
  window->frameCallback = [](GameWindow* w, const StepInput&) { w->menuMode = false; };
  replayFrame(window, readStepInput(window));  // START: the run begins
  ASSERT_FALSE(ghostBuilding());
  window->frameCallback = update;
  allocations = 0;
  counting = true;
  for (int32 i = 0; i < 3000; i++) {
    if (i % 40 == 0) hold({ACCEL, (i / 40) % 2 ? LEFT : RIGHT});
    window->frameRate = 98 + i % 5;
    headless::advanceClock(10000);
    replayFrame(window, readStepInput(window));
  }
  counting = false;
  EXPECT_FALSE(window->menuMode);
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_TRUE(ghostPath().empty());
  window->ownsWorld = false;
  resetGameReplays();
  ghostSprite = GhostSprite{};
  records = RecordBook();
}

// Race frames with the ghost in view allocate nothing either.
TEST(FramesWithTheGhost, AllocateNothing) {
  RenderFixture f;
  f.fillTerrain(0, 60, 90, 40);
  f.world->camZ = 384;
  f.window->worldWidth = 2000.0;
  f.window->eyeHeight = 1.5;
  ghostSprite.width = ghostSprite.height = 8;
  ghostSprite.pixels.assign(64, 0xFFFFFFFFu);
  ghostPose = GhostPose{true, 1000 * 256, 1020 * 256, 384, 0};
  renderFrame(f.window);
  allocations = 0;
  counting = true;
  for (int frame = 0; frame < 10; frame++) {
    ghostPose.y = (1015 + frame) * 256;
    renderFrame(f.window);
  }
  counting = false;
  EXPECT_TRUE(ghostInFrame());
  ghostPose = GhostPose{};
  ghostSprite = GhostSprite{};
  EXPECT_EQ(allocations.load(), 0);
}

// Frames at the window's own pixels, of every shape, the ghost in view and
// the overlay read through its marks, allocate nothing after the first,
// nor do the screens shown at that size.
TEST(FramesAtTheWindowsPixels, AllocateNothing) {
  const struct { int32 width, height; } sizes[] = {{1280, 960}, {1920, 1080}, {1277, 719}, {3840, 2160}};
  for (auto k : sizes) {
    SCOPED_TRACE(testing::Message() << k.width << " x " << k.height);
    RenderFixture f(k.width, k.height);
    f.fillTerrain(0, 60, 90, 40);
    f.window->atWindowPixels = true;
    f.window->overlayMarked = true;
    f.window->carView = true;
    f.world->camZ = 384;
    f.window->worldWidth = 2000.0;
    f.window->eyeHeight = 1.5;
    ghostSprite.width = ghostSprite.height = 8;
    ghostSprite.pixels.assign(64, 0xFFFFFFFFu);
    ghostPose = GhostPose{true, 1000 * 256, 1020 * 256, 384, 0};
    f.window->menuMode = true;
    renderFrame(f.window);
    f.window->menuMode = false;
    renderFrame(f.window);
    allocations = 0;
    counting = true;
    for (int frame = 0; frame < 6; frame++) {
      ghostPose.y = (1015 + frame) * 256;
      f.world->camAngle = (frame * 97) % 2880;
      f.window->menuMode = frame == 3;
      renderFrame(f.window);
    }
    counting = false;
    ghostPose.shown = false;
    ghostSprite = GhostSprite{};
    EXPECT_EQ(allocations.load(), 0);
  }
}
