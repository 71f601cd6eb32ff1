// Start-up: the command line, the program's folder, the processor figure and
// the search for the data files.
#include "shell/startup.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/safe_file.h"

int32 processor = 2147;
double fps = 100.0;
int32 windowScale = 1;
std::string dataFolder = ".";

const char* usageText() {
  return "usage: ravolt [--help] [--version] [--data DIR] [--scale N] [--track N] [--replay FILE] [--ghost FILE] [POWER]\n"
         "\n"
         "  POWER       engine power factor (default 10)\n"
         "  --data DIR  read game2.dat, music, screech.wav and thump.wav from DIR\n"
         "  --scale N   show the 640 x 480 window N times larger (1 to 8)\n"
         "  --track N   start on track N if it is open (default: the furthest open)\n"
         "  --replay FILE  play a recorded run (.rvr) back to its report card; Escape stops\n"
         "  --ghost FILE   race against the best lap of a recorded run (.rvr) on its track\n"
         "  --help      show this text\n"
         "  --version   show the version\n";
}

bool readPower(const char* text, double* power) {
  double value;
  if (sscanf(text, "%lf", &value) != 1) return false;
  *power = value;
  return true;
}

bool parseCommandLine(int argc, char** argv, CommandLine* line) {
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) {
      line->help = true;
    } else if (!strcmp(arg, "--version")) {
      line->version = true;
    } else if (!strcmp(arg, "--track")) {
      char* end = nullptr;
      long n = i + 1 < argc ? strtol(argv[i + 1], &end, 10) : 0;
      if (i + 1 >= argc || end == argv[i + 1] || *end || n < 1 || n > 100000) {
        line->error = i + 1 >= argc ? std::string("--track needs a value")
                                    : std::string("--track: '") + argv[i + 1] + "' is not a track number from 1";
        return false;
      }
      line->track = (int32)n;
      i++;
    } else if (!strcmp(arg, "--replay")) {
      if (i + 1 >= argc || !argv[i + 1][0]) {
        line->error = "--replay needs a file";
        return false;
      }
      line->replayFile = argv[++i];
    } else if (!strcmp(arg, "--ghost")) {
      if (i + 1 >= argc || !argv[i + 1][0]) {
        line->error = "--ghost needs a file";
        return false;
      }
      line->ghostFile = argv[++i];
    } else if (!strcmp(arg, "--data") || !strcmp(arg, "--scale")) {
      if (i + 1 >= argc) {
        line->error = std::string(arg) + " needs a value";
        return false;
      }
      const char* value = argv[++i];
      if (!strcmp(arg, "--data")) {
        if (!value[0]) {
          line->error = "--data needs a folder";
          return false;
        }
        line->dataDir = value;
      } else {
        char* end = nullptr;
        long n = strtol(value, &end, 10);
        if (end == value || *end || n < 1 || n > 8) {
          line->error = std::string("--scale: '") + value + "' is not a whole number from 1 to 8";
          return false;
        }
        line->scale = (int32)n;
        line->hasScale = true;
      }
    } else if (!strncmp(arg, "--", 2)) {
      line->error = std::string("unknown option '") + arg + "'";
      return false;
    } else {
      // The power argument ends the options; what follows is ignored.
      line->hasPower = true;
      double power = line->power;
      if (readPower(arg, &power) && !std::isfinite(power)) {
        line->error = std::string("power '") + arg + "' is not a finite number";
        return false;
      }
      line->power = power;
      break;
    }
  }
  return true;
}

bool enterProgramFolder(const char* argv0) {
  if (!argv0 || argv0[0] != '/') return false;
  const char* slash = strrchr(argv0, '/');
  if (slash == argv0) return false;  // a program in the root folder keeps the working folder
  std::string folder(argv0, slash - argv0);
  return chdir(folder.c_str()) == 0;
}

int32 processorFromClock(int64 cpuClockSpeed) {
  if (cpuClockSpeed < 0) return (int32)((uint32)(uint64)cpuClockSpeed / 1000000u);
  return 2147;
}

std::vector<std::string> dataFolderCandidates(const std::string& dataDir, const std::string& exeFolder,
                                              const std::string& installed) {
  if (!dataDir.empty()) return {dataDir};
  std::vector<std::string> folders = {"."};
  if (!exeFolder.empty()) {
    folders.push_back(exeFolder);
    // An installed game keeps its data in ../share/ravolt from bin/, so one
    // build works under any prefix; the compiled-in folder is the fallback.
    size_t slash = exeFolder.find_last_of('/');
    if (slash != std::string::npos && exeFolder != "/")
      folders.push_back(exeFolder.substr(0, slash) + "/share/ravolt");
  }
  if (!installed.empty() && installed != folders.back()) folders.push_back(installed);
  return folders;
}

std::string executableFolder() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  path[n] = 0;
  char* slash = strrchr(path, '/');
  if (!slash) return "";
  if (slash == path) return "/";
  *slash = 0;
  return path;
}

std::string findDataFolder(const std::vector<std::string>& candidates) {
  for (const std::string& folder : candidates) {
    struct stat info;
    std::string file = folder + "/game2.dat";
    if (stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return folder;
  }
  return "";
}

std::string dataFileProblem(const std::vector<std::string>& candidates) {
  for (const std::string& folder : candidates) {
    std::string file = folder + "/game2.dat";
    struct stat info;
    // lstat sees a dangling or looping link that stat would call missing.
    if (lstat(file.c_str(), &info) != 0) continue;
    std::string error;
    int fd = openRegularFile(file, nullptr, &error);
    if (fd >= 0) {
      close(fd);
      continue;
    }
    return error;
  }
  return "";
}

