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
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "shell/platform/be_interface.h"
#include "shell/platform/platform_sdl.h"

namespace platform {

namespace {

std::thread writer;                // application thread
std::atomic<bool> writing{false};  // the writer has not finished yet

std::string homeFolder() {
  const char* home = getenv("HOME");
  if (home && home[0] == '/') return home;
  struct passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "/tmp";
}

// XDG_PICTURES_DIR's value from a user-dirs.dirs file: "$HOME/..." or an
// absolute path in double quotes; "" when the file does not say.
std::string picturesFromUserDirs(const std::string& file, const std::string& home) {
  struct stat st;
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 64 * 1024) return "";
  FILE* f = fopen(file.c_str(), "r");
  if (!f) return "";
  std::string found;
  char line[1024];
  while (fgets(line, sizeof line, f)) {
    const char* key = "XDG_PICTURES_DIR=\"";
    const char* at = line;
    while (*at == ' ' || *at == '\t') at++;
    if (strncmp(at, key, strlen(key)) != 0) continue;
    at += strlen(key);
    const char* end = strchr(at, '"');
    if (!end) continue;
    std::string value(at, end - at);
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
      found = home + value.substr(5);
    else if (!value.empty() && value[0] == '/')
      found = value;
  }
  fclose(f);
  return found;
}

bool makeFolders(const std::string& folder) {
  for (size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1))
    mkdir(folder.substr(0, at).c_str(), 0755);
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void write(std::vector<uint32> pixels, int width, int height) {
  std::string folder = screenshotFolder();
  if (!makeFolders(folder)) {
    fprintf(stderr, "ravolt: cannot make the screenshot folder %s: %s\n", folder.c_str(), strerror(errno));
    writing.store(false);
    return;
  }
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char stamp[64];
  strftime(stamp, sizeof stamp, "ravolt-%Y-%m-%d-%H%M%S", &local);
  // Encoded into a temporary beside the shot, then linked to the first free
  // name: a shot is whole or absent, and nothing is overwritten.
  std::string temp = folder + "/.ravolt-shot-XXXXXX";
  int fd = mkstemp(&temp[0]);
  if (fd < 0) {
    fprintf(stderr, "ravolt: cannot write a screenshot in %s: %s\n", folder.c_str(), strerror(errno));
    writing.store(false);
    return;
  }
  close(fd);
  SDL_Surface* surface = nullptr;
  bool saved;
  {
    std::lock_guard<std::mutex> hold(imageLibraryLock());
    surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32, width * 4,
                                                 SDL_PIXELFORMAT_RGB888);
    saved = surface && IMG_SavePNG(surface, temp.c_str()) == 0;
    if (!saved) fprintf(stderr, "ravolt: cannot write a screenshot in %s: %s\n", folder.c_str(), SDL_GetError());
  }
  if (saved) {
    int done = open(temp.c_str(), O_RDONLY);
    saved = done >= 0 && fsync(done) == 0;
    if (done >= 0) close(done);
    if (!saved) fprintf(stderr, "ravolt: cannot write a screenshot in %s: %s\n", folder.c_str(), strerror(errno));
  }
  std::string path;
  for (int n = 1; saved && path.empty() && n < 1000; n++) {
    char name[96];
    if (n > 1)
      snprintf(name, sizeof name, "/%s-%d.png", stamp, n);
    else
      snprintf(name, sizeof name, "/%s.png", stamp);
    if (link(temp.c_str(), (folder + name).c_str()) == 0) {
      path = folder + name;
    } else if (errno != EEXIST) {
      fprintf(stderr, "ravolt: cannot write the screenshot %s%s: %s\n", folder.c_str(), name, strerror(errno));
      break;
    }
  }
  unlink(temp.c_str());
  if (!path.empty()) {
    printf("%s\n", path.c_str());
    fflush(stdout);
  } else if (saved) {
    fprintf(stderr, "ravolt: no free screenshot name for %s in %s\n", stamp, folder.c_str());
  }
  if (surface) SDL_FreeSurface(surface);
  writing.store(false);
}

}  // namespace

std::string screenshotFolder() {
  std::string home = homeFolder();
  const char* config = getenv("XDG_CONFIG_HOME");
  std::string configFolder = config && config[0] == '/' ? std::string(config) : home + "/.config";
  std::string pictures = picturesFromUserDirs(configFolder + "/user-dirs.dirs", home);
  if (pictures.empty()) pictures = home + "/Pictures";
  return pictures + "/Ravolt";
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

void finishScreenshots() {
  if (writer.joinable() && onAppThread()) writer.join();
}

}  // namespace platform
