// Small resource files built by the tests themselves.
//
// Use:
//   FixtureRecipe recipe = validFixture(2);           // header + 2 tracks, solid pictures
//   recipe.tracks[1].height = FixturePicture::pattern(2000, 2000, [](int c, int r) {
//     return (uint32_t)(r * 3 + c) & 0x3FFF;      // pixel 0xAARRGGBB; height = B + 256 G
//   });
//   recipe.tracks[0].info.resize(20);               // info arrays of any length
//   recipe.tracks[0].sky.encoding = FixturePicture::BMP;
//   recipe.tracks[0].colour = FixturePicture::raw({1, 2, 3});  // a record that does not decode
//   FixtureLayout layout;
//   std::vector<uint8_t> bytes = makeResourceFile(recipe, &layout);
//   putInt32(bytes, layout.tracks[0].sizes + 12, -1);  // height map size word
//   bytes.resize(bytes.size() - 10);              // truncate, or flip bytes to corrupt
//   std::string path = writeFixture("two_tracks.dat", bytes);  // under RAVOLT_TEST_TMP
//
// validFixture() makes every picture of its exact size (640 x 480 screens,
// 1725 x 36 font, 2000 x 2000 maps, 2560 x 480 sky) in one solid colour, so
// a whole track is a few kilobytes. Pixels are encoded as PNG through
// SDL_image (or BMP through SDL) without alpha unless `alpha` is set; a
// decoder then gives 0xFF as the fourth byte. Solid pictures are cached, so
// building many files stays fast; a patterned 2000 x 2000 map costs about a
// quarter of a second, so use them only where the test needs one.
// Track n of validTrack(n): colour map 0x405060 + n, heights 256 + n,
// sky 0x3070A0 + n, front page 0x100000 * (n & 15) + 0x11 (help + 0x22),
// info {1000 * 256, 1000 * 256, 0, 0, 1440, 1440, 1010, 990, 990, 1010, 600 + n},
// no lighting and no smoothing.
//
// Where the pieces land: makeResourceFile(recipe, &layout) fills a FixtureLayout
// with the file offset of each part (for corrupting a size word with
// putInt32 or cutting the file where a record begins).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "terrain/voxel.h"

struct FixturePicture {
  enum Encoding { PNG, BMP, JPEG };  // JPEG is lossy: for sizes and damage, not exact pixels
  int width = 0, height = 0;
  uint32_t colour = 0;                          // solid colour 0xAARRGGBB when pixel is empty
  std::function<uint32_t(int col, int row)> pixel;  // row 0 = top; returns 0xAARRGGBB
  Encoding encoding = PNG;
  bool alpha = false;             // keep the AA byte (PNG RGBA / BMP 32-bit) instead of dropping it
  bool useBytes = false;          // write `bytes` verbatim as the record
  std::vector<uint8_t> bytes;

  static FixturePicture solid(int w, int h, uint32_t colour);
  static FixturePicture pattern(int w, int h, std::function<uint32_t(int, int)> pixel);
  static FixturePicture raw(std::vector<uint8_t> bytes);  // e.g. {1, 2, 3}: does not decode
};

struct FixtureTrack {
  _trackData record{};          // worldWidth 2000, eyeHeight 1.5, no lighting or smoothing by default
  std::vector<int32_t> info;    // 11 entries (44 bytes) by default
  FixturePicture front, frontHelp, colour, height, sky;
};

struct FixtureRecipe {
  FixturePicture splash, setup, setupHelp, font, car;
  std::vector<FixtureTrack> tracks;
};

// Track number n (from 1) with valid pictures of solid colours distinct per track.
FixtureTrack validTrack(int n);
// A valid file with `tracks` tracks (0 gives a header only).
FixtureRecipe validFixture(int tracks);

// Encodes one picture as it would be stored in a record.
std::vector<uint8_t> encodePicture(const FixturePicture& picture);

// Offsets of the parts of a built file.
struct FixtureLayout {
  size_t headerSizes = 0;       // offset of H0..H4
  size_t headerPictures[5] = {};
  struct Track {
    size_t record, infoSize, info, sizes, pictures[5], end;
  };
  std::vector<Track> tracks;
  size_t end = 0;
};

std::vector<uint8_t> makeResourceFile(const FixtureRecipe& recipe, FixtureLayout* layout = nullptr);

// Writes bytes to RAVOLT_TEST_TMP/name (creating the folder); returns the path.
std::string writeFixture(const std::string& name, const std::vector<uint8_t>& bytes);
// Little-endian int32 at an offset of a built file.
void putInt32(std::vector<uint8_t>& bytes, size_t offset, int32_t value);
