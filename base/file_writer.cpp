// The background file writer (see file_writer.h).
//
// The hand-over is a mutex around the list of waiting jobs, held only to scan
// that short list and move a pointer or two in or out: the worker takes the
// whole list in one swap and writes with the mutex released, so a post never
// waits on a write, an fsync or a replay's coding. A lock-free ring would
// save nothing worth having here (a post is a run's end or a key change, not
// a frame) and would not let a post replace the waiting job of its path.
#include "base/file_writer.h"

#include <errno.h>
#include <pthread.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "base/safe_file.h"

namespace {

struct FileWriter {
  std::mutex lock;
  std::condition_variable wake;  // a job or the stop for the worker
  std::condition_variable idle;  // the worker has written everything it had
  std::vector<FileJob> pending;  // under lock, in posting order, one per path
  bool busy = false;             // under lock: the worker holds a taken batch
  bool stopping = false;         // under lock
  bool running = false;          // under lock: the worker exists
  pthread_t thread{};
};
FileWriter writer;

// Larger than any file two games share (records, a best replay).
const size_t MERGED_MAX_BYTES = 64u << 20;

bool writeJob(FileJob& job) {
  std::string error;
  bool ok = true;
  if (job.prepare) ok = job.prepare(job.path, &error);
  if (ok) {
    FileContent& c = *job.content;
    if (c.make) {
      c.make(&c.bytes);
      c.make = nullptr;  // what it held (a whole replay) goes now
    }
    ok = job.merge ? writeMerged(job.path, c.bytes, job.merge, MERGED_MAX_BYTES, &error)
                   : writeFileAtomically(job.path, c.bytes.data(), c.bytes.size(), &error);
  }
  if (!ok && job.failed) job.failed(error);
  return ok;
}

void* work(void*) {
  std::vector<FileJob> batch;
  std::unique_lock<std::mutex> held(writer.lock);
  for (;;) {
    writer.wake.wait(held, [] { return !writer.pending.empty() || writer.stopping; });
    if (writer.pending.empty()) break;  // stopping, and everything is written
    batch.swap(writer.pending);
    writer.busy = true;
    held.unlock();
    for (FileJob& job : batch) writeJob(job);
    batch.clear();  // the contents are released here, off the lock
    held.lock();
    writer.busy = false;
    if (writer.pending.empty()) writer.idle.notify_all();
  }
  writer.idle.notify_all();
  return nullptr;
}

}  // namespace

// Start and stop run on the application thread only, never both at once.
bool startFileWriter() {
  std::lock_guard<std::mutex> held(writer.lock);
  if (writer.running) return true;
  writer.stopping = false;
  writer.pending.reserve(8);  // records, two replays, the bindings: posts rarely grow it
  // The worker waits for this lock before it looks at anything.
  if (pthread_create(&writer.thread, nullptr, work, nullptr) != 0) return false;
  pthread_setname_np(writer.thread, "file_writer");
  writer.running = true;
  return true;
}

namespace {
// Nothing posted is waiting or being written (writer.lock held).
bool allWritten() { return !writer.running || (writer.pending.empty() && !writer.busy); }
}  // namespace

void drainFileWriter() {
  std::unique_lock<std::mutex> held(writer.lock);
  writer.idle.wait(held, allWritten);
}

bool drainFileWriterFor(int milliseconds) {
  std::unique_lock<std::mutex> held(writer.lock);
  return writer.idle.wait_for(held, std::chrono::milliseconds(milliseconds), allWritten);
}

void stopFileWriter() {
  {
    std::lock_guard<std::mutex> held(writer.lock);
    if (!writer.running || writer.stopping) return;
    // From here a post writes on its caller; what is waiting is still written.
    writer.stopping = true;
  }
  writer.wake.notify_one();
  pthread_join(writer.thread, nullptr);
  std::lock_guard<std::mutex> held(writer.lock);
  writer.running = false;
}

bool fileWriterRunning() {
  std::lock_guard<std::mutex> held(writer.lock);
  return writer.running && !writer.stopping;
}

bool postFile(FileJob job) {
  bool queued = false;
  {
    std::lock_guard<std::mutex> held(writer.lock);
    if (writer.running && !writer.stopping) {
      queued = true;
      bool replaced = false;
      for (FileJob& waiting : writer.pending)
        if (waiting.path == job.path) {
          // The older content leaves with job, after the lock is released.
          std::swap(waiting, job);
          replaced = true;
          break;
        }
      if (!replaced) writer.pending.push_back(std::move(job));
    }
  }
  if (!queued) return writeJob(job);
  writer.wake.notify_one();
  return true;
}

bool writeMerged(const std::string& path, const std::vector<uint8_t>& bytes,
                 void (*merge)(const std::string&, const std::vector<uint8_t>*, std::vector<uint8_t>*),
                 size_t maxBytes, std::string* error) {
  int lock = lockBeside(path, MERGE_LOCK_WAIT_MS);
  if (lock < 0 && errno == EWOULDBLOCK)
    fprintf(stderr, "ravolt: %s: held by another program for %d s; written without waiting longer\n",
            lockPathBeside(path).c_str(), MERGE_LOCK_WAIT_MS / 1000);
  std::vector<uint8_t> onDisk, merged = bytes;
  bool there = readRegularFile(path, maxBytes, &onDisk, nullptr);
  merge(path, there ? &onDisk : nullptr, &merged);
  bool ok = writeFileAtomically(path, merged.data(), merged.size(), error);
  unlockBeside(lock);
  return ok;
}

bool makeFoldersAboveThenWrite(const std::string& path, std::string* error) {
  std::string why;
  if (makeFoldersAbove(path, &why)) return true;
  // A folder that is there after all (mkdir may say EROFS or EACCES of one)
  // lets the write try; one that is not is the true reason it fails.
  struct stat info;
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && stat(path.substr(0, slash).c_str(), &info) == 0 &&
      S_ISDIR(info.st_mode))
    return true;
  if (error) *error = why;
  return false;
}

bool makeFoldersAbove(const std::string& path, std::string* error) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    std::string folder = path.substr(0, at);
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
      if (error) *error = path + ": cannot create its folder: " + strerror(errno);
      return false;
    }
  }
  return true;
}
