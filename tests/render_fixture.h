// A world store and a detached window drawing into a buffer of the test's
// own, for the renderer, sky, text and window tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "terrain/renderer.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

struct RenderFixture {
  voxel* world;
  GameWindow* window;
  std::vector<uint32> frame;  // the frame buffer; first word = top-left pixel
  int32 width, height, stride, left, top;

  // A window of w x h pixels placed at (left, top) inside a frame buffer of
  // stride words per row; the frame buffer starts filled with 0xAB bytes.
  explicit RenderFixture(int32 w = 640, int32 h = 480, int32 l = 0, int32 t = 0, int32 s = 0)
      : width(w), height(h), stride(s ? s : w + l), left(l), top(t) {
    world = new voxel();
    memset(world->heightMap, 0, sizeof world->heightMap);
    memset(world->redPlane, 0, sizeof world->redPlane);
    memset(world->greenPlane, 0, sizeof world->greenPlane);
    memset(world->bluePlane, 0, sizeof world->bluePlane);
    memset(world->skyImage, 0, sizeof world->skyImage);
    memset(world->carImage, 0, sizeof world->carImage);
    memset(world->fontBitmap, 0, sizeof world->fontBitmap);
    world->camX = 1000 << 8;
    world->camY = 1000 << 8;
    world->camZ = 8 << 8;
    world->camAngle = 0;
    world->camPitch = 1440;
    world->camRoll = 1440;
    window = new GameWindow(world, nullptr);
    applyApplicationSettings(window, 2147, 100.0);
    window->menuMode = false;
    frame.assign((size_t)stride * (t + h), 0xABABABABu);
    window->fbBits = reinterpret_cast<uint8*>(frame.data());
    window->fbBytesPerRow = stride * 4;
    window->fbPixelFormat = B_RGB32;
    window->fbLeft = l;
    window->fbTop = t;
    window->fbRight = l + w - 1;
    window->fbBottom = t + h - 1;
    window->connected = true;
  }
  ~RenderFixture() {
    delete window;
    delete world;
  }
  RenderFixture(const RenderFixture&) = delete;
  RenderFixture& operator=(const RenderFixture&) = delete;

  // Window column c, row j counted from the bottom.
  uint32& pixel(int32 c, int32 j) { return frame[(size_t)(top + height - 1 - j) * stride + left + c]; }
  uint32 rgb(int32 c, int32 j) { return pixel(c, j) & 0x00FFFFFF; }

  void fillTerrain(uint16 height, uint8 r, uint8 g, uint8 b) {
    for (int32 i = 0; i < MAP_CELLS; i++) world->heightMap[i] = height;
    memset(world->redPlane, r, MAP_CELLS);
    memset(world->greenPlane, g, MAP_CELLS);
    memset(world->bluePlane, b, MAP_CELLS);
    invalidateTerrainCache(window);
  }

  // Rolling hills with noise, surface codes in the top bits, random colours.
  void randomTerrain(std::mt19937& rng) {
    std::uniform_real_distribution<double> phase(0, 6.28);
    double p1 = phase(rng), p2 = phase(rng), p3 = phase(rng);
    double amp = std::uniform_real_distribution<double>(50, 3000)(rng);
    std::uniform_int_distribution<int> noise(0, 63), code(0, 3), byte(0, 255);
    for (int32 x = 0; x < MAP_SIZE; x++)
      for (int32 y = 0; y < MAP_SIZE; y++) {
        double h = amp * (1.5 + std::sin(x * 0.013 + p1) * std::cos(y * 0.017 + p2) +
                          0.5 * std::sin((x + y) * 0.05 + p3));
        int hv = std::min(16383, std::max(0, (int)h + noise(rng)));
        world->heightMap[x * MAP_SIZE + y] = (uint16)(hv | (code(rng) << 14));
      }
    for (int32 i = 0; i < MAP_CELLS; i++) {
      uint32 r = rng();
      world->redPlane[i] = r & 0xFF;
      world->greenPlane[i] = (r >> 8) & 0xFF;
      world->bluePlane[i] = (r >> 16) & 0xFF;
    }
    for (int32 i = 0; i < SKY_W * SKY_H; i++) world->skyImage[i] = rng();
    invalidateTerrainCache(window);
  }
};
