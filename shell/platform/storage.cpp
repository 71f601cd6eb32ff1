// Files and pictures for the game's readers: stdio for the resource file,
// SDL2_image for decoding (it tells PNG, JPEG, BMP, ... apart by content).
#include "shell/platform/be_storage.h"
#include "shell/platform/headless.h"
#include "shell/platform/platform_sdl.h"
#include <SDL.h>
#include <SDL_image.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cstring>
#include <ctime>
#include <string>
#include <mutex>
#include <new>
#include <vector>

BFile::BFile(const char* path, uint32 openMode) {
  // Only reading is ever asked for; any other mode still opens read-only.
  (void)openMode;
  if (!path) return;
  // Only a regular file is opened: O_NONBLOCK keeps a FIFO from holding the
  // open, and a FIFO, a device or a folder is refused (ENOENT-like B_BAD_VALUE
  // from InitCheck; errno names it).
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  struct stat st;
  int statted = fstat(fd, &st);
  if (statted != 0 || !S_ISREG(st.st_mode)) {
    errno = statted != 0 ? EIO : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    return;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file = fdopen(fd, "rb");
  if (!file) close(fd);
}

BFile::~BFile() {
  if (file) fclose(file);
}

status_t BFile::InitCheck() const { return file ? B_OK : B_ENTRY_NOT_FOUND; }

ssize_t BFile::Read(void* buffer, size_t size) {
  if (!file) return B_NO_INIT;
  if (size == 0) return 0;
  size_t got = fread(buffer, 1, size, file);
  if (got == 0 && ferror(file)) return B_ERROR;
  return (ssize_t)got;
}

off_t BFile::Seek(off_t position, uint32 seekMode) {
  if (!file) return B_NO_INIT;
  if (fseeko(file, position, (int)seekMode) != 0) return B_ERROR;
  return ftello(file);
}

off_t BFile::Position() const {
  if (!file) return B_NO_INIT;
  return ftello(file);
}

status_t BFile::GetSize(off_t* size) const {
  if (!file) return B_NO_INIT;
  struct stat st;
  if (fstat(fileno(file), &st) != 0) return B_ERROR;
  *size = st.st_size;
  return B_OK;
}

BMemoryIO::BMemoryIO(const void* b, size_t l) : data((const uint8*)b), length(b ? l : 0) {}

ssize_t BMemoryIO::Read(void* buffer, size_t size) {
  if (position >= length) return 0;
  size_t n = length - position;
  if (n > size) n = size;
  memcpy(buffer, data + position, n);
  position += n;
  return (ssize_t)n;
}

off_t BMemoryIO::Seek(off_t offset, uint32 seekMode) {
  off_t base = seekMode == SEEK_SET ? 0 : seekMode == SEEK_CUR ? (off_t)position
             : seekMode == SEEK_END ? (off_t)length : -1;
  if (base < 0) return B_BAD_VALUE;
  off_t to = base + offset;
  if (to < 0) return B_BAD_VALUE;
  position = (size_t)to;
  return to;
}

off_t BMemoryIO::Position() const { return (off_t)position; }

BBitmap::BBitmap(int32 w, int32 h) : width(w > 0 ? w : 0), height(h > 0 ? h : 0),
    bits(new uint32[(size_t)width * height + 1]()) {}
BBitmap::~BBitmap() { delete[] bits; }

namespace platform {
// One picture call into SDL_image at a time: it sets itself up and counts its
// users without a lock, and SDL's own locks are invisible to the race
// checker. The game never needs two at once (it decodes on the thread that
// loads; screenshots are rare).
std::mutex& imageLibraryLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace platform

// SDL_image sets itself up on first use without a lock; do it once here so
// that pictures may be decoded from any thread.
static void initDecoders() {
  static std::once_flag once;
  std::call_once(once, [] {
    returnLargeBlocksToTheSystem();
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  });
}

void returnLargeBlocksToTheSystem() {
  // Decode buffers (megabytes each) are mapped and unmapped on their own
  // instead of staying in whichever thread's heap freed them last.
  static std::once_flag once;
  std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 1 << 20); });
}

// Largest picture accepted: far above anything the game reads, small enough
// that width x height x 4 never overflows.
static const int64 MAX_PIXELS = 64 * 1024 * 1024;

static BBitmap* decode(const uint8* bytes, size_t size);

BBitmap* BTranslationUtils::GetBitmap(BPositionIO* stream, BTranslatorRoster*) {
  if (!stream) return nullptr;
  initDecoders();
  const uint8* bytes;
  size_t size;
  std::vector<uint8> copy;
  if (BMemoryIO* memory = dynamic_cast<BMemoryIO*>(stream)) {
    off_t at = memory->Position();
    if (at < 0 || (size_t)at >= memory->BufferLength()) return nullptr;
    bytes = memory->Buffer() + at;
    size = memory->BufferLength() - (size_t)at;
  } else {
    uint8 chunk[65536];
    ssize_t n;
    while ((n = stream->Read(chunk, sizeof chunk)) > 0) copy.insert(copy.end(), chunk, chunk + n);
    bytes = copy.data();
    size = copy.size();
  }
  if (size == 0 || size > (size_t)INT32_MAX) return nullptr;
  // Decoded on the caller's thread: the game's threads release SDL's
  // per-thread state when they end (spawn_thread), and a thread per decode
  // would give each decode a heap of its own.
  return decode(bytes, size);
}

static BBitmap* decode(const uint8* bytes, size_t size) {
  // Only the formats whose headers the game reads before it decodes: SDL_image
  // would also try others, some of which allocate from a few header bytes.
  bool png = size >= 8 && !memcmp(bytes, "\x89PNG\r\n\x1a\n", 8);
  bool jpeg = size >= 3 && !memcmp(bytes, "\xFF\xD8\xFF", 3);
  bool bmp = size >= 2 && !memcmp(bytes, "BM", 2);
  if (!png && !jpeg && !bmp) return nullptr;
  std::lock_guard<std::mutex> hold(platform::imageLibraryLock());
  SDL_RWops* rw = SDL_RWFromConstMem(bytes, (int)size);
  if (!rw) return nullptr;
  SDL_Surface* decoded = IMG_Load_RW(rw, 1);
  if (!decoded) return nullptr;
  BBitmap* bitmap = nullptr;
  int64 pixels = (int64)decoded->w * decoded->h;
  if (decoded->w > 0 && decoded->h > 0 && pixels <= MAX_PIXELS) {
    bitmap = new (std::nothrow) BBitmap(decoded->w, decoded->h);
    // Blue, green, red, fourth byte in memory is ARGB8888 on a little-endian
    // machine. The decoded surface is blitted straight into the bitmap (its
    // alpha copied, not blended); colour-keyed ones go through a conversion
    // that turns the key into alpha. SDL reads the surfaces' shared format
    // records itself, under its own lock.
    bool ok = false;
    if (bitmap && !SDL_HasColorKey(decoded)) {
      SDL_Surface* target = SDL_CreateRGBSurfaceWithFormatFrom(bitmap->Bits(), decoded->w, decoded->h, 32,
                                                               bitmap->BytesPerRow(), SDL_PIXELFORMAT_ARGB8888);
      if (target) {
        SDL_SetSurfaceBlendMode(decoded, SDL_BLENDMODE_NONE);
        ok = SDL_BlitSurface(decoded, nullptr, target, nullptr) == 0;
        SDL_FreeSurface(target);
      }
    }
    if (bitmap && !ok) {
      SDL_Surface* converted = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
      if (converted && (!SDL_MUSTLOCK(converted) || SDL_LockSurface(converted) == 0)) {
        size_t row = (size_t)converted->w * 4;
        for (int r = 0; r < converted->h; r++)
          memcpy((uint8*)bitmap->Bits() + r * row, (const uint8*)converted->pixels + (size_t)r * converted->pitch,
                 row);
        if (SDL_MUSTLOCK(converted)) SDL_UnlockSurface(converted);
        ok = true;
      }
      if (converted) SDL_FreeSurface(converted);
    }
    if (!ok) {
      delete bitmap;
      bitmap = nullptr;
    }
  }
  SDL_FreeSurface(decoded);
  return bitmap;
}


// ---- writing files ------------------------------------------------------------

namespace {
// headless::failWrites: which step fails, with what, after how many bytes.
std::atomic<int> faultStep{-1};
std::atomic<int> faultError{0};
std::atomic<int64> faultAfter{0};

bool faultAt(int step) {
  if (faultStep.load() != step) return false;
  errno = faultError.load();
  return true;
}
}  // namespace

namespace headless {
void failWrites(WriteStep step, int error, int64 afterBytes) {
  faultError.store(error);
  faultAfter.store(afterBytes);
  faultStep.store(error ? (int)step : -1);
}
}  // namespace headless

int create_temporary(char* pattern) {
  if (faultAt(headless::WRITE_CREATE)) return -1;
  int fd = mkostemp(pattern, O_CLOEXEC);
  if (fd < 0) return -1;
  // Nobody else knows the name yet: this never waits.
  flock(fd, LOCK_EX | LOCK_NB);
  return fd;
}

bool write_whole(int fd, const void* data, size_t size) {
  const uint8* at = static_cast<const uint8*>(data);
  if (faultStep.load() == headless::WRITE_DATA) {
    // As a disk that fills up part way: what fits is written, then the error.
    int64 room = faultAfter.load();
    if ((int64)size > room) {
      while (room > 0) {
        ssize_t n = write(fd, at, (size_t)room);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        room -= n;
      }
      errno = faultError.load();
      return false;
    }
  }
  while (size > 0) {
    ssize_t n = write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;  // a write that makes no progress: no room
      return false;
    }
    at += n;
    size -= (size_t)n;
  }
  return true;
}

bool sync_file(int fd) {
  if (faultAt(headless::WRITE_SYNC)) return false;
  return fsync(fd) == 0;
}

int remove_dead_temporaries(const char* folder, bool (*ours)(const char* name)) {
  DIR* dir = opendir(folder);
  if (!dir) return 0;
  int removed = 0;
  time_t now = time(nullptr);
  while (struct dirent* entry = readdir(dir)) {
    if (!ours(entry->d_name)) continue;
    std::string path = std::string(folder) + "/" + entry->d_name;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat held, named;
    // Locked: its writer is alive. The same file still under that name: not
    // renamed into place while we looked.
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && now - held.st_mtime >= 2 &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev && unlink(path.c_str()) == 0)
      removed++;
    close(fd);
  }
  closedir(dir);
  return removed;
}
