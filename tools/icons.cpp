// ravolt-tool icons DIR [NAME]: writes the desktop icon as an icon theme's
// tree, DIR/hicolor/NxN/apps/NAME.png for each size and
// DIR/hicolor/scalable/apps/NAME.svg, ready to install under share/icons.
// Each file goes to a temporary name first and is renamed into place.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/generate/content.h"
#include "tools/generate/icon.h"
#include "tools/tool.h"

namespace {

// Draws the icon at each size in kIconSizes and once as SVG, and stores them in a folder tree
// under an existing DIR. icons() checks its arguments, then creates each folder parent first and
// hands the encoded bytes to writeToolFile. Anything thrown on the way ends in one message and
// exit status 1, and nothing already written is removed.
std::vector<uint8_t> encodeIconPng(const IconImage& icon) {
  return encodePng(icon.pixels.data(), icon.size, icon.size, PngOptions{true, 9, false});
}

void makeFolder(const std::string& path) {
  // mkdir makes one level only, so the parent must exist. EEXIST is let through to allow a second
  // run over the same tree; the stat below then tells a folder from a plain file of that name.
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) throw std::runtime_error(path + ": " + strerror(errno));
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw std::runtime_error(path + ": not a folder");
}


Subcommand* self();

int icons(int argc, char** argv) {
  if (argc != 2 && argc != 3) return usageError(*self());
  std::string dir = argv[1], name = argc == 3 ? argv[2] : "io.github.ravolt.Ravolt";
  // The name becomes part of a file name: with a slash it would point into another folder, and
  // with a leading dot it would be hidden.
  if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') {
    fprintf(stderr, "ravolt-tool icons: '%s' is not an icon name\n", name.c_str());
    return 2;
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    fprintf(stderr, "ravolt-tool icons: %s: not a folder\n", dir.c_str());
    return 1;
  }
  try {
    std::string theme = dir + "/hicolor";
    makeFolder(theme);
    for (int size : kIconSizes) {
      std::string folder = theme + "/" + std::to_string(size) + "x" + std::to_string(size);
      makeFolder(folder);
      makeFolder(folder + "/apps");
      std::vector<uint8_t> png = encodeIconPng(makeIcon(size));
      writeToolFile(folder + "/apps/" + name + ".png", png.data(), png.size());
    }
    makeFolder(theme + "/scalable");
    makeFolder(theme + "/scalable/apps");
    std::string svg = makeIconSvg();
    writeToolFile(theme + "/scalable/apps/" + name + ".svg", svg.data(), svg.size());
  } catch (const std::exception& e) {
    fprintf(stderr, "ravolt-tool icons: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

RAVOLT_SUBCOMMAND(icons, "icons", "DIR [NAME]",
                  "write the desktop icon (PNG sizes 16 to 256 and SVG) as DIR/hicolor/.../apps/NAME", icons);

namespace {
Subcommand* self() { return &icons_command; }
}  // namespace
