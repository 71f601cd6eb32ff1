// The player's options beside the key bindings: volumes, the window's size,
// full screen and its shape, and pausing when the window loses focus. They live in
// $XDG_CONFIG_HOME/ravolt/options.conf as "key = value" lines that a person
// can edit; comments and unknown lines survive a rewrite.
#pragma once
#include <string>
#include <vector>

#include "shell/platform/be_types.h"

// window_scale = auto: the platform picks the scale from the desktop.
const int32 kAutoWindowScale = 0;

struct Options {
  int32 musicVolume = 100;    // 0..100 of the music's level in the mix
  int32 effectsVolume = 100;  // 0..100: the squeal and the thump
  int32 engineVolume = 100;   // 0..100: the engine note
  int32 windowScale = kAutoWindowScale;  // 1..8, the window this many times 640 x 480; or auto
  bool fullScreen = false;    // start full screen
  bool pauseOnFocusLoss = true;
  bool hudFull = true;        // hud = full | classic: the race clock and splits, or the plain view
  // The car set-up and the view as the player last left them (the game's
  // start values by default).
  float gear = 1.0f;          // 0.5..2.0
  float wing = 0.0f;          // 0..0.78
  int32 quality = 1;          // 1..4, the Quality hot-keys
  int32 distance = 1;         // 1..4, the Distance hot-keys
  bool sky = true;            // the sky picture (no: plain sky)
  bool filtering = true;
  bool carView = true;
  bool effects = true;
  bool music = true;
  bool wide = true;           // full screen on a wide screen fills its width
  bool operator==(const Options&) const = default;
};

// In effect for this run: the defaults, then the file, then the command line.
extern Options options;

// Reads "key = value" lines over *out. Blank lines and lines starting with
// '#' are comments; text after " #" on a line is one too. Every unknown key,
// malformed line or bad value leaves *out as it was for that key and adds
// one problem ("line N: ...") to problems.
void parseOptions(const std::string& text, Options* out, std::vector<std::string>* problems);
// The text of an options file holding these values: original's lines are
// kept as they are (comments, unknown keys) except the last line of each
// known key, which is rewritten with its value; keys it lacks are added at
// the end. An empty original gives the commented default file.
std::string formatOptions(const std::string& original, const Options& values);

// False while watching a replay: its set-up and view are not the player's.
extern bool keepSettings;

// Beside the settings file: .../ravolt/options.conf.
std::string optionsPath();
// Reads the file over options; each problem is said once on stderr, naming
// the file. A missing file is silent. Returns the file's text ("" when none).
std::string readOptions(const std::string& path, Options* out);
// Writes the values with formatOptions over the file's current text,
// atomically; false (with one line on stderr) when it cannot.
bool writeOptions(const std::string& path, const Options& values);
