// The renderer's columns spread over a pool of threads, for the benchmark
// and the threaded tests.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "terrain/render_state.h"
#include "terrain/renderer.h"
#include "window/game_window.h"

// Threads made once. Between frames a worker spins for a while, since the
// next frame follows at once (waking a sleeping thread costs more than a
// column block takes), then sleeps until a frame comes. Each frame the
// columns are dealt out in blocks, and the frame is done when all its blocks
// are: a worker that comes late (this host may not run every thread at
// once) finds nothing left and holds nobody up.
class ColumnPool {
public:
  explicit ColumnPool(int count) {
    for (int i = 1; i < count; i++) threads.emplace_back([this] { work(); });
  }
  ~ColumnPool() {
    stop = true;
    generation.fetch_add(1, std::memory_order_release);
    generation.notify_all();
    for (auto& t : threads) t.join();
  }
  void render(GameWindow* w) {
    if (!renderFramePrepare(w)) return;
    window = w;
    const int32 W = w->renderCache->W;
    // Chunks start on a cache line of the frame buffer (rows are whole
    // lines apart), so no two threads write the same line.
    const uintptr_t left = (uintptr_t)(w->fbBits + (intptr_t)w->fbBytesPerRow * w->fbBottom + 4 * (intptr_t)w->fbLeft);
    lead = (int32)((CHUNK - (left / 4) % CHUNK) % CHUNK);
    const int32 total = (lead > 0) + (W - lead + CHUNK - 1) / CHUNK;
    done.store(0, std::memory_order_relaxed);
    ticket.store((uint64_t)total << 32, std::memory_order_release);  // publishes the frame's values
    generation.fetch_add(1, std::memory_order_release);
    generation.notify_all();
    share();
    while (done.load(std::memory_order_acquire) < total) pause();
    renderFrameFinish(w);
  }

private:
  static const int32 CHUNK = 16;  // one block of the renderer, one cache line of a row
  // Pauses before sleeping: about a quarter of a millisecond here. Spinning
  // on for milliseconds measured slower on a busy host, where a spinning
  // worker takes time from the ones still drawing.
  static const int SPINS = 20000;
  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  // Draws chunks of the frame in hand until none is left. A chunk taken
  // keeps the frame open until it is written, so the frame's values cannot
  // change under it.
  void share() {
    for (;;) {
      const uint64_t t = ticket.fetch_add(1, std::memory_order_acquire);
      const int32 k = (int32)(uint32_t)t, total = (int32)(t >> 32);
      if (k >= total) return;
      const int32 W = window->renderCache->W;
      const int32 c = lead == 0 ? k * CHUNK : k == 0 ? 0 : lead + (k - 1) * CHUNK;
      const int32 e = std::min(lead == 0 ? (k + 1) * CHUNK : lead + k * CHUNK, W);
      renderColumns(window, c, e);
      done.fetch_add(1, std::memory_order_release);  // its columns are written
    }
  }
  void work() {
    uint32_t seen = 0;
    for (;;) {
      uint32_t g;
      for (int spins = 0; (g = generation.load(std::memory_order_acquire)) == seen; spins++) {
        if (spins < SPINS) pause();
        else generation.wait(seen, std::memory_order_acquire);
      }
      seen = g;
      if (stop) return;
      share();
    }
  }
  std::vector<std::thread> threads;
  GameWindow* window = nullptr;
  std::atomic<uint32_t> generation{0};  // one step per frame (and one to stop)
  std::atomic<uint64_t> ticket{0};      // this frame's chunk count (high half) and next chunk (low half)
  std::atomic<int32> done{0};           // chunks of this frame written
  int32 lead = 0;                       // columns before the first line-aligned chunk
  std::atomic<bool> stop{false};
};
