// Screenshots: the frame the window shows, copied on the application thread
// and encoded as PNG on a thread of its own, so neither the drawing thread
// nor the display waits for the encoder.
#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "shell/platform/be_interface.h"
#include "shell/platform/be_storage.h"
#include "shell/platform/platform_sdl.h"

namespace platform {

namespace {

// Saves one shot at a time. screenshot copies the presenter's frame and hands it to a thread
// running write, which finds and makes the folder, encodes into a temporary file and links that to
// its final name. The flag keeps a second request out until write ends, and the finished thread is
// joined before its handle is reused. A failure is reported on stderr and costs only that shot.
std::thread writer;                // application thread
std::atomic<bool> writing{false};  // the writer has not finished yet

std::string homeFolder() {
  const char* home = getenv("HOME");
  if (home && home[0] == '/') return home;
  struct passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "/tmp";
}

// XDG_PICTURES_DIR's value from a user-dirs.dirs file: "$HOME/..." or an
// absolute path, in double quotes with the shell's escapes (\" \\ \$ \`);
// "" when the file does not say. "$HOME/" (a folder the desktop turned off)
// is the home folder itself.
std::string picturesFromUserDirs(const std::string& file, const std::string& home) {
  struct stat st;
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 64 * 1024) return "";
  FILE* f = fopen(file.c_str(), "r");
  if (!f) return "";
  std::string found;
  char line[4096];
  while (fgets(line, sizeof line, f)) {
    const char* key = "XDG_PICTURES_DIR=\"";
    const char* at = line;
    while (*at == ' ' || *at == '\t') at++;
    if (strncmp(at, key, strlen(key)) != 0) continue;
    at += strlen(key);
    std::string value;
    bool closed = false;
    for (; *at && *at != '\n'; at++) {
      if (*at == '"') {
        closed = true;
        break;
      }
      if (*at == '\\' && at[1] && strchr("\"\\$`", at[1])) at++;
      value += *at;
    }
    if (!closed) continue;
    std::string path;
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
      path = home + value.substr(5);
    else if (!value.empty() && value[0] == '/')
      path = value;
    else
      continue;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    found = path;
  }
  fclose(f);
  return found;
}

// Makes the folder and those above it; false with errno set to why it is
// not there (the first mkdir that failed, not a later stat).
bool makeFolders(const std::string& folder) {
  int first = 0;
  for (size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1))
    if (mkdir(folder.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST && !first) first = errno;
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST && !first) first = errno;
  struct stat st;
  if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  errno = first ? first : S_ISREG(st.st_mode) ? ENOTDIR : ENOENT;
  return false;
}

// An SDL stream that grows a byte vector: the PNG is made in memory, so
// that every step of putting it on disk is checked here.
struct MemoryOut {
  std::vector<uint8_t> bytes;
  size_t at = 0;
};
Sint64 outSize(SDL_RWops* rw) { return (Sint64) static_cast<MemoryOut*>(rw->hidden.unknown.data1)->bytes.size(); }
Sint64 outSeek(SDL_RWops* rw, Sint64 offset, int whence) {
  MemoryOut* m = static_cast<MemoryOut*>(rw->hidden.unknown.data1);
  Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? (Sint64)m->at : (Sint64)m->bytes.size();
  if (base + offset < 0) return SDL_SetError("seek before the start");
  m->at = (size_t)(base + offset);
  return (Sint64)m->at;
}
size_t outRead(SDL_RWops*, void*, size_t, size_t) { return 0; }
size_t outWrite(SDL_RWops* rw, const void* data, size_t size, size_t count) {
  MemoryOut* m = static_cast<MemoryOut*>(rw->hidden.unknown.data1);
  size_t n = size * count;
  if (m->at + n > m->bytes.size()) m->bytes.resize(m->at + n);
  if (n) memcpy(m->bytes.data() + m->at, data, n);
  m->at += n;
  return count;
}
int outClose(SDL_RWops* rw) {
  SDL_FreeRW(rw);
  return 0;
}

}  // namespace

bool encodeShot(const uint32* pixels, int width, int height, std::vector<uint8_t>* png, std::string* error) {
  MemoryOut out;
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) {
    *error = SDL_GetError();
    return false;
  }
  rw->size = outSize;
  rw->seek = outSeek;
  rw->read = outRead;
  rw->write = outWrite;
  rw->close = outClose;
  rw->hidden.unknown.data1 = &out;
  bool ok;
  {
    std::lock_guard<std::mutex> hold(imageLibraryLock());
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32*>(pixels), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGB888);
    ok = surface && IMG_SavePNG_RW(surface, rw, 0) == 0;
    if (!ok) *error = SDL_GetError();
    if (surface) SDL_FreeSurface(surface);
  }
  SDL_RWclose(rw);
  if (ok) *png = std::move(out.bytes);
  return ok;
}

std::string saveShot(const std::vector<uint8_t>& png, const std::string& folder, const char* stamp,
                     std::string* error) {
  if (!makeFolders(folder)) {
    *error = "cannot make the screenshot folder " + folder + ": " + strerror(errno);
    return "";
  }
  std::string first = folder + "/" + stamp + ".png";
  // Written whole into a temporary beside the shot (locked while it lives,
  // so that a later start knows it from one a killed game left), then
  // linked to the first free name: a shot is whole or absent, and nothing is
  // overwritten.
  std::string temp = folder + "/.ravolt-shot-XXXXXX";
  int fd = create_temporary(&temp[0]);
  if (fd < 0) {
    *error = "cannot write the screenshot " + first + ": " + strerror(errno);
    return "";
  }
  std::string path;
  if (!write_whole(fd, png.data(), png.size()) || !sync_file(fd)) {
    *error = "cannot write the screenshot " + first + ": " + strerror(errno);
  } else {
    for (int n = 1; path.empty() && n < 1000; n++) {
      std::string name = n == 1 ? first : folder + "/" + stamp + "-" + std::to_string(n) + ".png";
      if (link(temp.c_str(), name.c_str()) == 0) {
        path = name;
      } else if (errno != EEXIST) {
        *error = "cannot write the screenshot " + name + ": " + strerror(errno);
        break;
      } else if (n == 999) {
        *error = std::string("no free screenshot name for ") + stamp + " in " + folder;
      }
    }
  }
  unlink(temp.c_str());
  close(fd);
  return path;
}

bool shotTemporary(const char* name) {
  size_t n = strlen(name);
  if (n != 19 || strncmp(name, ".ravolt-shot-", 13) != 0) return false;
  for (size_t i = 13; i < n; i++)
    if (!isalnum((unsigned char)name[i])) return false;
  return true;
}

namespace {

void write(std::vector<uint32> pixels, int width, int height) {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char stamp[64];
  strftime(stamp, sizeof stamp, "ravolt-%Y-%m-%d-%H%M%S", &local);
  std::vector<uint8_t> png;
  std::string error, path;
  if (!encodeShot(pixels.data(), width, height, &png, &error))
    error = std::string("cannot encode the screenshot ") + stamp + ".png: " + error;
  else
    path = saveShot(png, screenshotFolder(), stamp, &error);
  if (!path.empty()) {
    printf("%s\n", path.c_str());
    fflush(stdout);
  } else {
    fprintf(stderr, "ravolt: %s\n", error.c_str());
  }
  writing.store(false);
}

}  // namespace

std::string screenshotFolder() {
  std::string home = homeFolder();
  const char* config = getenv("XDG_CONFIG_HOME");
  std::string configFolder = config && config[0] == '/' ? std::string(config) : home + "/.config";
  std::string pictures = picturesFromUserDirs(configFolder + "/user-dirs.dirs", home);
  if (pictures.empty()) pictures = home + "/Pictures";
  return (pictures == "/" ? std::string() : pictures) + "/Ravolt";
}

void screenshot(BDirectWindow* window) {
  int width = 0, height = 0;
  const uint32* frame = shownFrame(window, &width, &height);
  if (!frame || width < 1 || height < 1) return;
  if (writing.load()) {
    fprintf(stderr, "ravolt: a screenshot is still being written; F12 ignored\n");
    return;
  }
  if (writer.joinable()) writer.join();
  std::vector<uint32> pixels(frame, frame + (size_t)width * height);
  writing.store(true);
  try {
    writer = std::thread(write, std::move(pixels), width, height);
  } catch (const std::system_error&) {
    writing.store(false);
    fprintf(stderr, "ravolt: cannot take the screenshot: no thread to write it\n");
  }
}

void removeDeadShots() { remove_dead_temporaries(screenshotFolder().c_str(), shotTemporary); }

// Lets a shot in progress finish, and leaves no joinable thread to be destroyed at exit.
void finishScreenshots() {
  if (writer.joinable() && onAppThread()) writer.join();
}

}  // namespace platform

void remove_dead_screenshots() { platform::removeDeadShots(); }
