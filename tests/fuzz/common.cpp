// Helpers shared by the fuzz targets and the corpus writer.
#include "tests/fuzz/common.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/fixture_file.h"

const std::string& fuzzScratch() {
  static const std::string folder = [] {
    std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string f = base + "/ravolt-fuzz-" + std::to_string(getpid());
    std::filesystem::create_directories(f + "/config");
    setenv("XDG_CONFIG_HOME", (f + "/config").c_str(), 1);
    return f;
  }();
  return folder;
}

bool writeWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

// Height-map pixel: blue + 256 * green is the 16-bit cell (surface code on top).
static uint32_t cell(int code, int height) {
  uint32_t v = ((uint32_t)code << 14) | ((uint32_t)height & 0x3FFF);
  return 0xFF000000u | ((v >> 8) << 8) | (v & 0xFF);
}

static uint32_t landscape(int col, int row) {
  // Rolling hills, a steep ring wall around the middle, bands of each surface.
  int x = row, y = col;
  double h = 600 + 300 * std::sin(x * 0.013) * std::cos(y * 0.011);
  double dx = x - 1000, dy = y - 1000, r = std::sqrt(dx * dx + dy * dy);
  if (r > 300 && r < 306) h += 2000;
  if (x < 4 || y < 4 || x > 1995 || y > 1995) h = 16000;  // cliffs at the rim
  int code = ((x / 37) + (y / 53)) % 4;
  if (std::abs(x - 1000) < 12) code = 0;  // the start straight
  return cell(code, (int)h);
}

std::vector<uint8_t> gameFixtureBytes() {
  FixtureRecipe recipe = validFixture(2);
  for (int t = 0; t < 2; t++) {
    FixtureTrack& track = recipe.tracks[t];
    // Start on the straight heading along +y, the lap box a few cells ahead.
    track.info = {1000 * 256 + 128, 980 * 256, 0, 0, 1440, 1440 + t * 40, 1012, 988, 990, 1010,
                  1000000};
    track.record.lightY = 0.3;
    track.record.lightX = 0.4;
    track.record.lightZ = 0.8;
    track.record.normalSpan = 2;
    track.record.smoothRadius = t;
    track.record.smoothWeight = 2;
  }
  recipe.tracks[0].height = FixturePicture::pattern(2000, 2000, landscape);
  recipe.tracks[1].height = recipe.tracks[0].height;
  recipe.car = FixturePicture::pattern(640, 480, [](int c, int r) {
    return r > 300 ? 0xFF000000u : 0xFF202020u + (uint32_t)((c * 3 + r) & 0x3F);
  });
  return makeResourceFile(recipe);
}
