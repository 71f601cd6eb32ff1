// Start-up: the command line, the program's folder, the processor figure and
// the search for the data files.
#include "shell/startup.h"

#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/safe_file.h"

// Starts at the figure processorFromClock gives for a clock speed that is not negative, so times
// are unscaled until something else is stored here.
int32 processor = 2147;
double fps = 100.0;
std::string dataFolder = ".";

// The text is kept by hand: names, ranges and defaults must be changed along with kLongOptions,
// setOption and the initial values in CommandLine.
const char* usageText() {
  return "usage: ravolt [--help] [--version] [--data DIR] [--scale N] [--track N] [--track-file FILE]\n"
         "              [--replay FILE] [--ghost FILE] [POWER]\n"
         "\n"
         "  POWER       engine power factor (default 10)\n"
         "  --data DIR  read game2.dat, music, screech.wav and thump.wav from DIR\n"
         "  --scale N   show the 640 x 480 window N times larger (1 to 8)\n"
         "  --track N   start on track N if it is open (default: the furthest open)\n"
         "  --track-file FILE  play the tracks of FILE (a resource file, say of one track made\n"
         "              by ravolt-tool new-track or export) instead of game2.dat's\n"
         "  --replay FILE  play a recorded run (.rvr) back to its report card; Escape stops\n"
         "  --ghost FILE   race against the best lap of a recorded run (.rvr) on its track\n"
         "  --help      show this text\n"
         "  --version   show the version\n"
         "\n"
         "An option's value may also follow an equals sign (--scale=2), and a unique\n"
         "start of its name will do (--sc 2). POWER is a number as a whole (25, 2.5e1,\n"
         "-3); without --scale the window's scale comes from options.conf.\n";
}

// Looser than wholeNumber, which the command line uses: "10abc" is read as 10 here and refused
// there.
bool readPower(const char* text, double* power) {
  double value;
  if (sscanf(text, "%lf", &value) != 1) return false;
  *power = value;
  return true;
}

namespace {

enum class Long { Help, Version, Data, Scale, Track, TrackFile, Replay, Ghost };
// One row per long option. takesValue decides whether parseCommandLine consumes the following
// argument; which selects the case in setOption. A new option needs a Long value, a row here, a
// case there and a line in usageText.
struct LongOption {
  const char* name;
  bool takesValue;
  Long which;
};
const LongOption kLongOptions[] = {{"help", false, Long::Help},   {"version", false, Long::Version},
                                   {"data", true, Long::Data},    {"scale", true, Long::Scale},
                                   {"track", true, Long::Track},  {"track-file", true, Long::TrackFile},
                                   {"replay", true, Long::Replay}, {"ghost", true, Long::Ghost}};

// The option named exactly, else the only one the name starts (as
// getopt_long takes them), or the shortest when it starts the others too;
// null when none or more than one.
const LongOption* findLong(const std::string& name, bool* ambiguous) {
  const LongOption* found = nullptr;
  int starts = 0;
  *ambiguous = false;
  for (const LongOption& o : kLongOptions) {
    // An exact name wins at once, so "track" is never held up by "track-file" starting the same
    // way.
    if (name == o.name) return &o;
    // An empty name, as in "--=5", would be a start of every option; the check leaves it unknown
    // instead.
    if (!name.empty() && !strncmp(o.name, name.c_str(), name.size())) {
      found = &o;
      starts++;
    }
  }
  // --tr is --track still, now that --track-file starts the same: of names a
  // start fits, one that starts all the others is the one meant.
  if (starts > 1)
    for (const LongOption& o : kLongOptions) {
      if (strncmp(o.name, name.c_str(), name.size())) continue;
      // Example: "tr" fits track and track-file. "track" starts both, so it is returned;
      // "track-file" does not start "track" and could not be.
      bool startsAll = true;
      for (const LongOption& other : kLongOptions)
        if (!strncmp(other.name, name.c_str(), name.size()) && strncmp(other.name, o.name, strlen(o.name)))
          startsAll = false;
      if (startsAll) return &o;
    }
  *ambiguous = starts > 1;
  // found holds the last match, which means something only when it was the sole one.
  return starts == 1 ? found : nullptr;
}

// The whole text is one finite number ("10abc" and "inf" are not).
bool wholeNumber(const char* text, double* value) {
  char* end = nullptr;
  errno = 0;
  double v = strtod(text, &end);
  // end == text catches empty or non-numeric text, *end catches trailing characters, and isfinite
  // catches "inf", "nan" and overflow such as "1e999".
  if (end == text || *end || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// Stores one option in *line, or sets line->error and returns false. value must not be null;
// option is the full name with its dashes and serves only for messages.
bool setOption(Long which, const std::string& option, const char* value, CommandLine* line) {
  switch (which) {
    case Long::Help: line->help = true; return true;
    case Long::Version: line->version = true; return true;
    case Long::Data:
      // The comma operator sets the error and then yields false as the return value. An empty
      // value arrives from "--data=" or from an empty argument.
      if (!value[0]) return line->error = option + " needs a folder", false;
      line->dataDir = value;
      return true;
    case Long::Replay:
      if (!value[0]) return line->error = option + " needs a file", false;
      line->replayFile = value;
      return true;
    case Long::TrackFile:
      if (!value[0]) return line->error = option + " needs a file", false;
      line->trackFile = value;
      return true;
    case Long::Ghost:
      if (!value[0]) return line->error = option + " needs a file", false;
      line->ghostFile = value;
      return true;
    case Long::Scale:
    case Long::Track: {
      char* end = nullptr;
      errno = 0;
      long n = strtol(value, &end, 10);
      bool bad = end == value || *end || errno == ERANGE;
      if (which == Long::Scale) {
        // The range is checked while n is still a long, so the cast to int32 below cannot cut it:
        // 8 passes, while 9, "2x" and an empty value are refused.
        if (bad || n < 1 || n > 8)
          return line->error = option + ": '" + value + "' is not a whole number from 1 to 8", false;
        line->scale = (int32)n;
        // Tells an explicit --scale 1 from the default, which is also 1.
        line->hasScale = true;
      } else {
        if (bad || n < 1 || n > 100000)
          return line->error = option + ": '" + value + "' is not a track number from 1", false;
        // Needs no flag of its own: 0 is refused above, so a track of 0 can only mean not given.
        line->track = (int32)n;
      }
      return true;
    }
  }
  return false;
}

}  // namespace

// Fills *line from left to right without resetting it first, so pass a fresh CommandLine. When it
// returns false, options read before the bad one remain set.
bool parseCommandLine(int argc, char** argv, CommandLine* line) {
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    double number;
    if (!strcmp(arg, "--")) {
      // Only the power may follow.
      if (i + 1 >= argc) break;
      // The new arg skips the option branches and goes straight to the power check, so "-- -3"
      // gives -3 and "-- --help" is refused as a power.
      arg = argv[++i];
    } else if (!strncmp(arg, "--", 2)) {
      // --name VALUE, --name=VALUE, or a unique start of the name.
      const char* eq = strchr(arg + 2, '=');
      // For "--scale=2" the equals sign is at index 7, so 7 - 2 = 5 characters give "scale". Only
      // the first equals sign splits; the value may contain more.
      std::string name = eq ? std::string(arg + 2, eq - arg - 2) : std::string(arg + 2);
      bool ambiguous;
      const LongOption* o = findLong(name, &ambiguous);
      if (!o) {
        line->error = std::string(ambiguous ? "ambiguous option '" : "unknown option '") + arg + "'";
        return false;
      }
      // Messages show the full name even when a shortened one was typed: "--sc 9" is reported as
      // --scale.
      std::string option = std::string("--") + o->name;
      const char* value = eq ? eq + 1 : nullptr;
      if (!o->takesValue && value) {
        line->error = option + " takes no value";
        return false;
      }
      if (o->takesValue && !value) {
        if (i + 1 >= argc) {
          line->error = option + " needs a value";
          return false;
        }
        // The next argument is taken whatever it looks like: "--data --help" makes "--help" the
        // folder.
        value = argv[++i];
      }
      if (!setOption(o->which, option, value ? value : "", line)) return false;
      continue;
    } else if (arg[0] == '-' && arg[1] && !wholeNumber(arg, &number)) {
      // Only dashed text that is not a number gets here. "-3" goes on to the power check, and so
      // does a lone "-", which is refused there.
      if (!strcmp(arg, "-h")) {
        line->help = true;
        continue;
      }
      line->error = std::string("unknown option '") + arg + "'";
      return false;
    }
    // The power argument ends the options; what follows is ignored. It is
    // a whole number: "10abc" or a word is refused, not read in part.
    if (!wholeNumber(arg, &number)) {
      line->error = std::string("power '") + arg + "' is not a finite number";
      return false;
    }
    line->hasPower = true;
    line->power = number;
    break;
  }
  return true;
}

bool enterProgramFolder(const char* argv0) {
  if (!argv0 || argv0[0] != '/') return false;
  const char* slash = strrchr(argv0, '/');
  if (slash == argv0) return false;  // a program in the root folder keeps the working folder
  std::string folder(argv0, slash - argv0);
  // This changes the folder for the whole process: relative paths used afterwards, such as the "."
  // candidate for the data files, resolve from the new one.
  return chdir(folder.c_str()) == 0;
}

int32 processorFromClock(int64 cpuClockSpeed) {
  // Example: -1294967296 has the low 32 bits 3000000000, which gives 3000.
  if (cpuClockSpeed < 0) return (int32)((uint32)(uint64)cpuClockSpeed / 1000000u);
  return 2147;
}

std::vector<std::string> dataFolderCandidates(const std::string& dataDir, const std::string& exeFolder,
                                              const std::string& installed) {
  // A folder named by the user has no fallback, so a wrong one is noticed rather than replaced by
  // other data.
  if (!dataDir.empty()) return {dataDir};
  std::vector<std::string> folders = {"."};
  if (!exeFolder.empty()) {
    folders.push_back(exeFolder);
    // An installed game keeps its data in ../share/games/ravolt from games/
    // (Debian's layout) or in ../share/ravolt from bin/, so one build works
    // under any prefix; the compiled-in folder is the fallback.
    size_t slash = exeFolder.find_last_of('/');
    if (slash != std::string::npos && exeFolder != "/") {
      // Cutting at the last slash gives the parent: "/usr/games" leads to
      // "/usr/share/games/ravolt", and "/usr/bin" leads to "/usr/share/ravolt" on the next line.
      folders.push_back(exeFolder.substr(0, slash) + "/share/games/ravolt");
      folders.push_back(exeFolder.substr(0, slash) + "/share/ravolt");
    }
  }
  bool listed = false;
  // Compared as text, so the same folder spelled differently is listed again, which only costs a
  // second look.
  for (const std::string& folder : folders) listed = listed || folder == installed;
  if (!installed.empty() && !listed) folders.push_back(installed);
  return folders;
}

std::string windowIconFile(const std::string& exeFolder, const std::string& installedIcons,
                           const std::string& size, const std::string& name) {
  // With size "128x128" and name "ravolt", an exeFolder of "/usr/games" is tried as
  // "/usr/games/icons/hicolor/128x128/apps/ravolt.png", then under "/usr/share/icons".
  std::string file = "/hicolor/" + size + "/apps/" + name + ".png";
  std::vector<std::string> themes;
  if (!exeFolder.empty()) {
    themes.push_back(exeFolder + "/icons");
    size_t slash = exeFolder.find_last_of('/');
    if (slash != std::string::npos && exeFolder != "/") themes.push_back(exeFolder.substr(0, slash) + "/share/icons");
  }
  if (!installedIcons.empty()) themes.push_back(installedIcons);
  for (const std::string& theme : themes) {
    struct stat info;
    if (stat((theme + file).c_str(), &info) == 0 && S_ISREG(info.st_mode)) return theme + file;
  }
  return "";
}

std::string executableFolder() {
  char path[PATH_MAX];
  // readlink adds no terminating zero; the byte held back here leaves room for the one written
  // below.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  path[n] = 0;
  char* slash = strrchr(path, '/');
  if (!slash) return "";
  // Cutting at the slash would leave an empty string, which the callers' side treats as an unknown
  // folder.
  if (slash == path) return "/";
  *slash = 0;
  return path;
}

std::string findDataFolder(const std::vector<std::string>& candidates) {
  for (const std::string& folder : candidates) {
    struct stat info;
    std::string file = folder + "/game2.dat";
    // stat follows links, so a link to a regular file counts. Neither readability nor content is
    // checked.
    if (stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return folder;
  }
  return "";
}

// Explains an empty result from findDataFolder when given the same candidates.
std::string dataFileProblem(const std::vector<std::string>& candidates) {
  for (const std::string& folder : candidates) {
    std::string file = folder + "/game2.dat";
    struct stat info;
    // lstat sees a dangling or looping link that stat would call missing.
    if (lstat(file.c_str(), &info) != 0) continue;
    std::string error;
    int fd = openRegularFile(file, nullptr, &error);
    if (fd >= 0) {
      // The file opens as a regular one, so there is no problem to report; the descriptor was
      // needed only for the test.
      close(fd);
      continue;
    }
    return error;
  }
  return "";
}

