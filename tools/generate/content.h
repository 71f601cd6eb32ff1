// The default game content, generated procedurally and deterministically.
// Pictures are built as Image and encoded to PNG; the same code and inputs
// give the same bytes on every run and machine.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top to bottom
  Image() = default;
  Image(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels((size_t)w * h, fill) {}
  uint32_t& at(int x, int y) { return pixels[(size_t)y * width + x]; }
  uint32_t at(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

// PNG with fixed settings, so the bytes depend only on the pixels.
std::vector<uint8_t> encodePng(const Image& image);
// How encodePng lays a picture down: RGB, or RGBA with alpha from the top
// byte; the zlib level; zlib's default strategy pinned (the data's own
// pictures) or left to libpng.
struct PngOptions {
  bool alpha = false;
  int level = 6;
  bool fixedStrategy = true;
};
// width x height pixels (0xAARRGGBB, rows top first) as a PNG file.
std::vector<uint8_t> encodePng(const uint32_t* pixels, int width, int height, const PngOptions& options);
// Grey (8-bit) or 16-bit PNG variants may be added where they keep a map small.

// What the screen art needs to know of a track.
struct TrackArt {
  int number;                // from 1; 0 for a track of its own (no campaign number)
  std::string name;          // shown on the front page
  std::string description;   // one short line
  Image circuitMap;          // top view of the circuit, any size; drawn onto the front page
  int32_t qualifyingTenths;  // for the help text only; the game draws the time itself
};

Image makeFontStrip();  // 1725 x 36
Image makeSplash();     // 640 x 480
Image makeSetup();
Image makeSetupHelp();
Image makeCar();
Image makeFront(const TrackArt& track);
Image makeFrontHelp(const TrackArt& track);
std::vector<uint8_t> makeMusic();    // the "music" file
std::vector<uint8_t> makeScreech();  // "screech.wav"
std::vector<uint8_t> makeThump();    // "thump.wav", the car hitting a wall
