/*
 * Gives the test process a scratch folder named after its process id and sets the environment
 * during static initialisation.
 */
#include "tests/test_environment.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string makeFolder() {
  std::string folder = std::string(RAVOLT_TEST_TMP_BASE) + "/p" + std::to_string(getpid());
  std::filesystem::create_directories(folder + "/config");
  std::filesystem::create_directories(folder + "/data");
  return folder;
}

// Built on first use, so it does not depend on the order of static initialisers.
const std::string& folder() {
  static const std::string path = makeFolder();
  return path;
}

// Before any test runs: headless drivers, and private settings and records folders.
const bool environmentReady = [] {
  // A final 0 keeps a driver already set; 1 below replaces the value.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("XDG_CONFIG_HOME", (folder() + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (folder() + "/data").c_str(), 1);
  return true;
}();

}  // namespace

const char* ravoltTestTmp() { return folder().c_str(); }
