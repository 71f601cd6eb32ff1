// Start-up: the globals prepared before anything else exists, the command
// line, and where the data files are found.
#pragma once
#include <string>
#include <vector>
#include "shell/platform/be_types.h"

extern int32 processor;   // CPU clock figure that scales every time measurement; 2147 leaves it unscaled
extern double fps;        // target race frames per second

// Folder holding game2.dat, music and screech.wav (set by start-up).
extern std::string dataFolder;

// What the command line asks for, read as getopt_long reads it: --name
// VALUE, --name=VALUE or a unique start of the name, and -h. Options come
// before the power argument; the first argument that is not an option (or
// the one after "--") is the engine power, a whole number such as 25, 2.5e1
// or -3; any later argument is ignored.
struct CommandLine {
  bool help = false;
  bool version = false;
  std::string dataDir;      // --data DIR; empty when not given
  int32 scale = 1;          // --scale N
  int32 track = 0;          // --track N (from 1); 0 when not given
  bool hasScale = false;    // --scale was given
  std::string replayFile;   // --replay FILE; empty when not given
  std::string trackFile;    // --track-file FILE: play that resource file's tracks; empty when not given
  std::string ghostFile;    // --ghost FILE; empty when not given
  bool hasPower = false;    // a power argument was given ...
  double power = 10.0;      // ... and read as a number into this
  std::string error;        // set when the command line is unusable
};
// False (with error set) for an unknown or ambiguous option, a bad option
// value, or a power that is not a finite number as a whole ("10abc").
bool parseCommandLine(int argc, char** argv, CommandLine* line);
// Reads text with "%lf" into *power; false (power untouched) when it does not start with a number.
bool readPower(const char* text, double* power);
// The usage text printed by --help.
const char* usageText();

// Makes the folder of argv0 the working folder when argv0 starts with '/'.
// Returns true when the working folder was changed.
bool enterProgramFolder(const char* argv0);

// The processor figure from a reported clock speed in hertz: a negative
// (sign-extended 32-bit) figure gives its low 32 bits in MHz, else 2147.
int32 processorFromClock(int64 cpuClockSpeed);

// Folders searched for the data files, in order: the --data folder alone
// when given; else the working folder, the executable's folder,
// share/games/ravolt and share/ravolt beside the executable's folder, the
// compiled-in data folder (once).
std::vector<std::string> dataFolderCandidates(const std::string& dataDir, const std::string& exeFolder,
                                              const std::string& installed);
// The game's icon for its window: NAME.png of the hicolor theme's size
// folder (such as "128x128") in the build folder beside the executable, in
// ../share/icons from it, or in the compiled-in icon folder; "" when none
// of them holds a regular file.
std::string windowIconFile(const std::string& exeFolder, const std::string& installedIcons,
                           const std::string& size, const std::string& name);
// The folder of /proc/self/exe, or "" when it cannot be read.
std::string executableFolder();
// The first candidate holding a regular file game2.dat; "" when none does.
std::string findDataFolder(const std::vector<std::string>& candidates);
// When no candidate holds a regular game2.dat: "FOLDER/game2.dat: is a FIFO"
// (or the like) for the first candidate where something else has that name
// (a folder, a FIFO, a device, a symlink loop); "" when none has.
std::string dataFileProblem(const std::vector<std::string>& candidates);
