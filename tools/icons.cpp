// ravolt-tool icons DIR [NAME]: writes the desktop icon as an icon theme's
// tree, DIR/hicolor/NxN/apps/NAME.png for each size and
// DIR/hicolor/scalable/apps/NAME.svg, ready to install under share/icons.
// Each file goes to a temporary name first and is renamed into place.
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/generate/icon.h"
#include "tools/tool.h"

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void noFlush(png_structp) {}
void quiet(png_structp, png_const_charp) {}

// Everything libpng touches lives here, so its longjmp skips no destructor.
struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

bool writeRows(PngWriter& w, const IconImage& icon, std::vector<uint8_t>& out, std::vector<uint8_t>& row) {
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_set_write_fn(w.png, &out, appendBytes, noFlush);
  png_set_IHDR(w.png, w.info, icon.size, icon.size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(w.png, 9);
  png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(w.png, w.info);
  for (int y = 0; y < icon.size; y++) {
    for (int x = 0; x < icon.size; x++) {
      uint32_t p = icon.at(x, y);
      row[4 * x + 0] = (uint8_t)(p >> 16);
      row[4 * x + 1] = (uint8_t)(p >> 8);
      row[4 * x + 2] = (uint8_t)p;
      row[4 * x + 3] = (uint8_t)(p >> 24);
    }
    png_write_row(w.png, row.data());
  }
  png_write_end(w.png, nullptr);
  return true;
}

std::vector<uint8_t> encodeIconPng(const IconImage& icon) {
  std::vector<uint8_t> out, row((size_t)icon.size * 4);
  PngWriter w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quiet);
  if (w.png) w.info = png_create_info_struct(w.png);
  if (!w.png || !w.info) throw std::runtime_error("png: out of memory");
  if (!writeRows(w, icon, out, row)) throw std::runtime_error("png: encoding failed");
  return out;
}

void makeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) throw std::runtime_error(path + ": " + strerror(errno));
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw std::runtime_error(path + ": not a folder");
}


Subcommand* self();

int icons(int argc, char** argv) {
  if (argc != 2 && argc != 3) return usageError(*self());
  std::string dir = argv[1], name = argc == 3 ? argv[2] : "io.github.ravolt.Ravolt";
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
