// Kernel services on the C++ standard library and pthreads.
#include "shell/platform/be_kernel.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <system_error>
#include <thread>

#include "shell/platform/headless.h"

namespace {

struct ThreadRecord {
  std::thread thread;
  std::mutex m;
  std::condition_variable cv;
  bool resumed = false;
  status_t exitValue = 0;
  // The thread waited for itself: nobody else will release the record, so
  // the thread does once its function has returned. Only that thread reads
  // or writes this.
  bool releasesItself = false;
};

std::mutex threadsLock;
std::map<thread_id, ThreadRecord*> threads;
thread_id nextThreadId = 1;

std::atomic<bool> clockIsVirtual{false};
std::atomic<bigtime_t> virtualNow{0};

bigtime_t monotonicMicroseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (bigtime_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace

thread_id spawn_thread(thread_func func, const char* name, int32 /*priority*/, void* data) {
  ThreadRecord* record = new ThreadRecord;
  std::string threadName = name ? name : "thread";
  try {
    record->thread = std::thread([record, func, data, threadName] {
      // Linux limits thread names to 15 characters.
      pthread_setname_np(pthread_self(), threadName.substr(0, 15).c_str());
      {
        std::unique_lock<std::mutex> lock(record->m);
        record->cv.wait(lock, [record] { return record->resumed; });
      }
      status_t result = func(data);
      if (record->releasesItself)
        delete record;
      else
        record->exitValue = result;
    });
  } catch (const std::system_error&) {
    // Out of threads (or memory for one): the caller sees a negative id.
    delete record;
    return B_NO_MORE_THREADS;
  }
  std::lock_guard<std::mutex> lock(threadsLock);
  thread_id id = nextThreadId++;
  threads[id] = record;
  return id;
}

status_t resume_thread(thread_id id) {
  ThreadRecord* record;
  {
    std::lock_guard<std::mutex> lock(threadsLock);
    auto it = threads.find(id);
    if (it == threads.end()) return B_BAD_VALUE;
    record = it->second;
  }
  {
    std::lock_guard<std::mutex> lock(record->m);
    record->resumed = true;
  }
  record->cv.notify_all();
  return B_OK;
}

status_t wait_for_thread(thread_id id, status_t* exitValue) {
  ThreadRecord* record;
  {
    std::lock_guard<std::mutex> lock(threadsLock);
    auto it = threads.find(id);
    if (it == threads.end()) return B_BAD_VALUE;
    record = it->second;
    threads.erase(it);
  }
  // A thread never resumed would wait for ever: let it run its function.
  {
    std::lock_guard<std::mutex> lock(record->m);
    record->resumed = true;
  }
  record->cv.notify_all();
  if (record->thread.get_id() == std::this_thread::get_id()) {
    // A thread cannot outlive its own wait: it is let go and releases its
    // record when its function returns, since it still writes there.
    record->thread.detach();
    record->releasesItself = true;
    if (exitValue) *exitValue = B_OK;
    return B_OK;
  }
  if (record->thread.joinable()) record->thread.join();
  if (exitValue) *exitValue = record->exitValue;
  delete record;
  return B_OK;
}

bool thread_running(thread_id id) {
  std::lock_guard<std::mutex> lock(threadsLock);
  return threads.count(id) != 0;
}

status_t snooze(bigtime_t microseconds) {
  if (microseconds <= 0) return B_OK;
  if (clockIsVirtual.load()) {
    virtualNow.fetch_add(microseconds);
    return B_OK;
  }
  timespec ts;
  ts.tv_sec = microseconds / 1000000;
  ts.tv_nsec = (microseconds % 1000000) * 1000;
  while (nanosleep(&ts, &ts) != 0) {
  }
  return B_OK;
}

bigtime_t system_time() {
  if (clockIsVirtual.load()) return virtualNow.load();
  return monotonicMicroseconds();
}

status_t get_system_info(system_info* info) {
  // The clock speed is only used when the platform reports it as negative
  // (a 32-bit figure sign-extended); Linux reports none, so 0 keeps the default.
  info->cpu_clock_speed = 0;
  info->cpu_count = (int32)sysconf(_SC_NPROCESSORS_ONLN);
  return B_OK;
}

namespace headless {
void useVirtualClock(bigtime_t start) {
  virtualNow.store(start);
  clockIsVirtual.store(true);
}
void useRealClock() { clockIsVirtual.store(false); }
bool virtualClock() { return clockIsVirtual.load(); }
void advanceClock(bigtime_t microseconds) { virtualNow.fetch_add(microseconds); }
}  // namespace headless
