// Kernel services: named threads, sleeping, the microsecond clock, the CPU
// description and a plain lock. Backed by the C++ standard library and
// pthreads; the clock can be replaced by a virtual one for tests (headless.h).
#pragma once
#include <mutex>
#include "shell/platform/be_types.h"

typedef int32 thread_id;
typedef int32 (*thread_func)(void*);

enum { B_LOW_PRIORITY = 5, B_NORMAL_PRIORITY = 10, B_DISPLAY_PRIORITY = 15 };

// Creates a suspended thread (its name is visible to the system, e.g. in top);
// resume_thread starts it. Returns a positive id, or a negative error.
thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data);
status_t resume_thread(thread_id thread);
// Waits for the thread to end and releases it; exitValue may be null.
status_t wait_for_thread(thread_id thread, status_t* exitValue);
// True while the thread has been spawned and not yet waited for.
bool thread_running(thread_id thread);

// Sleeps at least that many microseconds (advances the virtual clock instead
// when one is in use).
status_t snooze(bigtime_t microseconds);
// Monotonic microseconds, never decreasing.
bigtime_t system_time();

// A zero-filled block of its own mapping, aligned and advised for huge
// pages (the terrain and the renderer's tables, read all over every frame);
// null when the system has no room. Released with freeLarge and the same size.
void* allocateLarge(size_t bytes);
void freeLarge(void* block, size_t bytes);

struct system_info {
  int64 cpu_clock_speed;  // hertz
  int32 cpu_count;
};
status_t get_system_info(system_info* info);

class BLocker {
public:
  BLocker() = default;
  explicit BLocker(const char*) {}
  bool Lock() { m.lock(); return true; }
  void Unlock() { m.unlock(); }
private:
  std::mutex m;
};
