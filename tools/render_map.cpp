// ravolt-tool render ... --map: the track seen from above, one pixel a cell
// in the colour map's own orientation (rows camX >> 8, columns camY >> 8),
// cut to the road's surroundings: the prepared colours, the road and kerbs
// tinted, the start, the lap box and the numbered gates.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "terrain/track_info.h"
#include "terrain/voxel.h"
#include "tools/generate/content.h"
#include "tools/render_map.h"
#include "tools/tool.h"
#include "tools/track_loader.h"

namespace {

// Digits 3 x 5, a row's bits from the left.
const uint8_t DIGITS[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
                               {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

struct Canvas {
  int x0, y0, rows, columns;  // cell (x0, y0) at the top left
  std::vector<uint32_t> pixels;
  void put(int x, int y, uint32_t colour) {
    int r = x - x0, c = y - y0;
    if (r >= 0 && c >= 0 && r < rows && c < columns) pixels[(size_t)r * columns + c] = 0xFF000000u | colour;
  }
  // A box's outline, bounds exclusive as the info array holds them.
  void outline(const int32* box, uint32_t colour) {
    for (int32 x = box[1]; x <= box[0]; x++) put(x, box[2], colour), put(x, box[3], colour);
    for (int32 y = box[2]; y <= box[3]; y++) put(box[1], y, colour), put(box[0], y, colour);
  }
  // A number at scale s with its top left at cell (x, y), on a dark backing.
  void number(int value, int x, int y, int s, uint32_t colour) {
    std::string text = std::to_string(value);
    int w = (int)text.size() * 4 * s + s, h = 7 * s;
    for (int r = 0; r < h; r++)
      for (int c = 0; c < w; c++) put(x + r, y + c, 0x202020);
    for (size_t k = 0; k < text.size(); k++)
      for (int r = 0; r < 5; r++)
        for (int c = 0; c < 3; c++)
          if (DIGITS[text[k] - '0'][r] >> (2 - c) & 1)
            for (int u = 0; u < s; u++)
              for (int v = 0; v < s; v++) put(x + s + r * s + u, y + s + ((int)k * 4 + c) * s + v, colour);
  }
};

}  // namespace

int renderTrackMap(const char* file, int track, const std::string& out) {
  std::string error;
  PreparedTrack prepared;
  if (!prepareTrack(file, track, &prepared, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const voxel* world = prepared.world;
  const TrackInfo info{prepared.info, world->infoBytes > 0 ? world->infoBytes : TRACK_INFO_MIN_BYTES};
  // The road's extent with room around it; the whole map without road.
  int xl = MAP_SIZE, xh = -1, yl = MAP_SIZE, yh = -1;
  for (int x = 0; x < MAP_SIZE; x++)
    for (int y = 0; y < MAP_SIZE; y++) {
      int s = world->heightMap[x * MAP_SIZE + y] >> 14;
      if (s == 0 || s == 2) xl = std::min(xl, x), xh = std::max(xh, x), yl = std::min(yl, y), yh = std::max(yh, y);
    }
  if (xh < 0 || (xh - xl) * (yh - yl) > MAP_CELLS / 2) xl = yl = 0, xh = yh = MAP_SIZE - 1;
  const int margin = 40;
  Canvas canvas;
  canvas.x0 = std::max(0, xl - margin), canvas.y0 = std::max(0, yl - margin);
  canvas.rows = std::min(MAP_SIZE - 1, xh + margin) - canvas.x0 + 1;
  canvas.columns = std::min(MAP_SIZE - 1, yh + margin) - canvas.y0 + 1;
  canvas.pixels.assign((size_t)canvas.rows * canvas.columns, 0);
  for (int r = 0; r < canvas.rows; r++)
    for (int c = 0; c < canvas.columns; c++) {
      size_t cell = (size_t)(canvas.x0 + r) * MAP_SIZE + canvas.y0 + c;
      uint32_t red = world->redPlane[cell], green = world->greenPlane[cell], blue = world->bluePlane[cell];
      int s = world->heightMap[cell] >> 14;
      // Land dimmed, road light grey, kerbs red, gravel sand: the track stands out.
      if (s == 0) red = green = blue = 150 + (red + green + blue) / 12;
      else if (s == 2) red = 220, green = 60, blue = 60;
      else if (s == 3) red = 200, green = 180, blue = 120;
      else red = red * 3 / 5, green = green * 3 / 5, blue = blue * 3 / 5;
      canvas.pixels[(size_t)r * canvas.columns + c] = 0xFF000000u | red << 16 | green << 8 | blue;
    }
  int32 lapBox[4];
  for (int k = 0; k < 4; k++) lapBox[k] = info.entry[INFO_LAP_X_HIGH + k];
  const int32 gates = info.gateCount();
  for (int32 g = 0; g < gates; g++) {
    const int32* b = info.gateBox(g);
    canvas.outline(b, 0x20a0ff);
    canvas.number(g + 1, b[0] + 2, b[3] + 2, 2, 0x80d0ff);
  }
  canvas.outline(lapBox, 0xffffff);
  // The start: a yellow dot and a short line along its heading, which moves
  // the car along (-sin a, cos a).
  int sx = info.startCamera(0) >> 8, sy = info.startCamera(1) >> 8;
  double a = info.startCamera(3) * 3.14159265358979 / 1440;
  for (int k = 0; k <= 12; k++) canvas.put(sx + (int)(-std::sin(a) * k), sy + (int)(std::cos(a) * k), 0xffd020);
  for (int u = -2; u <= 2; u++)
    for (int v = -2; v <= 2; v++)
      if (u * u + v * v <= 5) canvas.put(sx + u, sy + v, 0xffd020);
  releaseTrack(&prepared);
  PngOptions options;
  options.fixedStrategy = false;
  try {
    std::vector<uint8_t> png = encodePng(canvas.pixels.data(), canvas.columns, canvas.rows, options);
    writeToolFile(out, png.data(), png.size());
  } catch (const std::exception& e) {
    fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  printf("map: %s: cells x %d..%d (rows), y %d..%d (columns)\n", out.c_str(), canvas.x0, canvas.x0 + canvas.rows - 1,
         canvas.y0, canvas.y0 + canvas.columns - 1);
  return 0;
}
