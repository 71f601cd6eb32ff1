// The ghost car: its picture, where it lands in a frame, what nearer terrain
// hides of it, and its pixels blended into the race view's blocks.
#include "terrain/ghost.h"

#include <algorithm>
#include <cmath>

#include "base/safe_file.h"
#include "shell/platform/be_storage.h"
#include "terrain/view_shape.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

GhostSprite ghostSprite;
GhostPose ghostPose;

namespace {

const int32 MAX_SPRITE_SIDE = 256;
const int32 MAX_COLUMNS = MAX_VIEW_W;

// This frame's ghost on the screen: columns [c0, c1) and rows [r0, r1)
// (from the bottom, possibly past the window), the picture stretched over
// them from the exact edges x0..x1, y0..y1, and per column the first row
// that nearer terrain leaves free.
struct GhostFrame {
  bool shown = false;
  int32 c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  int32 fog = 0;  // 0..256 towards fogColour
  uint32 fogColour = 0;
  // The picture's part this frame: its first column and row (stored rows,
  // from the bottom) and its size.
  int32 u0 = 0, v0 = 0, uw = 0, vh = 0;
  int32 freeRow[MAX_COLUMNS] = {};
};
GhostFrame frame;

inline int32 heightOf(const voxel* v, int32 xi, int32 yi) { return v->heightMap[xi * MAP_SIZE + yi] & 0x3FFF; }

// For columns [c0, c1): the highest row the terrain at distances 1 to
// last reaches, sampled along each column's ray exactly as the terrain pass
// places its samples (without filtering).
void marchTerrain(const GameWindow* w, const ViewShape& shape, int32 last) {
  const voxel* v = w->world;
  const int32 W = shape.W, H = shape.H, pictureW = shape.pictureW;
  const int32 M = pictureW > 0 ? 65536 / pictureW : 0;
  const int32 sinRoll = w->sinTable[v->camRoll];
  for (int32 c = frame.c0; c < frame.c1; c++) frame.freeRow[c] = INT32_MIN;
  for (int32 g = 1; g <= last; g++) {
    const int64 Q = 65536 / (2 * g);
    const int64 B = ((((int64)256 * g - v->camZ) * H) / (2 * g)) >> 8;
    const int64 m = ((int64)131072 * g) / w->sinTable[v->camRoll - 720];
    const int64 P = (m * w->tanTable[v->camPitch]) >> 14;
    const int64 DX = (m * w->sinTable[(v->camAngle + 720) % 2880]) / pictureW;
    const int64 DY = (m * w->sinTable[v->camAngle]) / pictureW;
    const int64 X0 = (int64)256 * v->camX + ((m * w->cornerTable[(v->camAngle + 1800) % 2880]) >> 1) - shape.left * DX;
    const int64 Y0 = (int64)256 * v->camY + ((m * w->cornerTable[(v->camAngle + 1080) % 2880]) >> 1) - shape.left * DY;
    for (int32 c = frame.c0; c < frame.c1; c++) {
      const int64 X = X0 + c * DX, Y = Y0 + c * DY;
      const int64 xi = X >> 16, yi = Y >> 16;
      if (xi < 0 || xi >= MAP_SIZE || yi < 0 || yi >= MAP_SIZE) continue;
      const int64 T = sinRoll ? (((((int64)(c - (W >> 1)) * m * M) >> 16) * sinRoll) >> 13) : 0;
      const int64 E = B + (((heightOf(v, (int32)xi, (int32)yi) + P + T) * H * Q) >> 19);
      if (E > frame.freeRow[c]) frame.freeRow[c] = (int32)std::min<int64>(E, INT32_MAX);
    }
  }
}

}  // namespace

bool loadGhostSprite(const std::string& path, std::string* error) {
  ghostSprite = GhostSprite{};
  std::vector<uint8_t> bytes;
  if (!readRegularFile(path, 1u << 20, &bytes, error)) return false;
  BMemoryIO stream(bytes.data(), bytes.size());
  BBitmap* bitmap = BTranslationUtils::GetBitmap(&stream);
  if (!bitmap) {
    *error = path + ": not a picture that can be decoded";
    return false;
  }
  const int32 w = bitmap->Width(), h = bitmap->Height();
  const bool sheet = h >= 1 && w >= 4 * h;
  if (w < 1 || h < 1 || w > (sheet ? 4 * MAX_SPRITE_SIDE : MAX_SPRITE_SIDE) || h > MAX_SPRITE_SIDE) {
    *error = path + ": " + std::to_string(w) + " x " + std::to_string(h) +
             " pixels, at most 256 x 256 allowed (1024 x 256 for a sheet of headings)";
    delete bitmap;
    return false;
  }
  if (sheet && (w % GHOST_SHEET_COLUMNS || h % GHOST_SHEET_ROWS)) {
    *error = path + ": a sheet of headings " + std::to_string(w) + " x " + std::to_string(h) +
             " pixels does not divide into 8 x 2 frames";
    delete bitmap;
    return false;
  }
  ghostSprite.width = w;
  ghostSprite.height = h;
  ghostSprite.frames = sheet ? GHOST_HEADINGS : 1;
  ghostSprite.pixels.resize((size_t)w * h);
  const uint32* bits = static_cast<const uint32*>(bitmap->Bits());
  // Decoded rows run top to bottom; stored pictures bottom to top.
  for (int32 r = 0; r < h; r++)
    std::copy(bits + (size_t)r * w, bits + (size_t)(r + 1) * w, ghostSprite.pixels.begin() + (size_t)(h - 1 - r) * w);
  delete bitmap;
  return true;
}

bool ghostInFrame() { return frame.shown; }

int32 ghostHeadingFrame(int32 angle, int32 bearing) {
  const int32 step = ANGLE_STEPS / GHOST_HEADINGS;
  int32 relative = ((angle - bearing) % ANGLE_STEPS + ANGLE_STEPS) % ANGLE_STEPS;
  return (relative + step / 2) / step % GHOST_HEADINGS;
}

void prepareGhost(const GameWindow* w) {
  frame.shown = false;
  if (!ghostPose.shown || ghostSprite.pixels.empty() || !(w->worldWidth > 0)) return;
  const voxel* v = w->world;
  const ViewShape shape = viewShapeOf(w);
  const int32 W = shape.W, H = shape.H;
  if (W < 1 || W > MAX_COLUMNS || H < 1) return;
  const double P = shape.pictureW;  // columns across the view width m
  // Forward along the heading is (-sin a, cos a) in (x, y) cells, and the
  // columns run along (cos a, sin a), as the terrain pass lays its rays.
  const double a = v->camAngle * (2.0 * M_PI / ANGLE_STEPS);
  const double dx = (ghostPose.x - v->camX) / 256.0, dy = (ghostPose.y - v->camY) / 256.0;
  const double g = -dx * std::sin(a) + dy * std::cos(a);
  const double s = dx * std::cos(a) + dy * std::sin(a);
  if (g < 2.0 || g > w->viewDistance) return;
  const double cellsPerMetre = MAP_SIZE / w->worldWidth;
  // View width in cells at distance g, and the pitch's lift in eighths of a cell.
  const double m = 2.0 * g * 65536.0 / w->sinTable[v->camRoll - 720];
  const double lift = m * w->tanTable[v->camPitch] / 16384.0;
  const GhostSprite& sprite = ghostSprite;
  const bool sheet = sprite.frames > 1;
  frame.uw = sheet ? sprite.width / GHOST_SHEET_COLUMNS : sprite.width;
  frame.vh = sheet ? sprite.height / GHOST_SHEET_ROWS : sprite.height;
  frame.u0 = frame.v0 = 0;
  if (sheet) {
    // The heading seen from here: the ghost's own less the line of sight's.
    const int32 bearing = (int32)std::lround(std::atan2(-dx, dy) * ANGLE_STEPS / (2.0 * M_PI));
    const int32 k = ghostHeadingFrame(ghostPose.angle, bearing);
    frame.u0 = (k % GHOST_SHEET_COLUMNS) * frame.uw;
    frame.v0 = (GHOST_SHEET_ROWS - 1 - k / GHOST_SHEET_COLUMNS) * frame.vh;  // the top row is stored last
  }
  const double half = (sheet ? GHOST_SHEET_WIDTH : GHOST_CAR_WIDTH) * cellsPerMetre / 2.0;
  const double centre = shape.left + P / 2.0 + s * P / m;
  frame.x0 = centre - half * P / m;
  frame.x1 = centre + half * P / m;
  // Heights in camZ units (256 a cell); the eye stands eyeHeight above the car's ground.
  const double eye = 512000.0 / w->worldWidth * w->eyeHeight;
  const double carGround = ghostPose.z - eye;
  const double ground = carGround - (sheet ? GHOST_SHEET_GROUND * cellsPerMetre * 256.0 : 0.0);
  const double top = ground + (sheet ? GHOST_SHEET_HEIGHT : GHOST_CAR_HEIGHT) * cellsPerMetre * 256.0;
  auto rowOf = [&](double z) { return H / 2.0 + (z - v->camZ) * H / (512.0 * g) + lift * H / (16.0 * g); };
  frame.y0 = rowOf(ground);
  frame.y1 = rowOf(top);
  if (frame.x1 - frame.x0 < 1.0 || frame.y1 - frame.y0 < 1.0) return;
  frame.c0 = std::max(0, (int32)std::ceil(frame.x0 - 0.5));
  frame.c1 = std::min(W, (int32)std::ceil(frame.x1 - 0.5));
  frame.r0 = std::max(0, (int32)std::ceil(frame.y0 - 0.5));
  frame.r1 = std::min(H, (int32)std::ceil(frame.y1 - 0.5));
  if (frame.c0 >= frame.c1 || frame.r0 >= frame.r1) return;
  // Terrain up to a car's half length before the ghost can hide it; its own
  // ground cannot.
  const int32 last = (int32)(g - GHOST_CAR_WIDTH * cellsPerMetre);
  marchTerrain(w, shape, std::max(0, last));
  frame.fogColour = w->fogColour;
  frame.fog = 0;
  if (g > w->fogStart && w->viewDistance != w->fogStart)
    frame.fog = std::clamp((int32)((g - w->fogStart) * 256.0 / (w->viewDistance - w->fogStart)), 0, 256);
  frame.shown = true;
}

void drawGhostBlock(int32 c, int32 n, int32 step, int32 H, uint32* out, int32 rowWords) {
  if (!frame.shown) return;
  const GhostSprite& sprite = ghostSprite;
  const double spanX = frame.x1 - frame.x0, spanY = frame.y1 - frame.y0;
  for (int32 i = 0; i < n; i++) {
    const int32 col = c + i * step;
    if (col < frame.c0 || col >= frame.c1) continue;
    const int32 u = frame.u0 + std::clamp((int32)((col + 0.5 - frame.x0) * frame.uw / spanX), 0, frame.uw - 1);
    const int32 from = std::max(frame.r0, frame.freeRow[col]);
    const int32 to = std::min(frame.r1, H);
    for (int32 j = from; j < to; j++) {
      const int32 vrow = frame.v0 + std::clamp((int32)((j + 0.5 - frame.y0) * frame.vh / spanY), 0, frame.vh - 1);
      const uint32 p = sprite.pixels[(size_t)vrow * sprite.width + u];
      const uint32 alpha = (p >> 24) >> 1;  // half transparent at most
      if (!alpha) continue;
      uint32& o = out[(size_t)j * rowWords + i];
      uint32 mixed = o & 0xFF000000u;
      for (int32 shift = 0; shift <= 16; shift += 8) {
        uint32 ghost = (p >> shift) & 0xFF;
        ghost = (ghost * (256 - frame.fog) + ((frame.fogColour >> shift) & 0xFF) * frame.fog) >> 8;
        const uint32 under = (o >> shift) & 0xFF;
        mixed |= ((under * (256 - alpha) + ghost * alpha) >> 8) << shift;
      }
      o = mixed;
    }
  }
}
