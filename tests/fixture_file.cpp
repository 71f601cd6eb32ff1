// Builds small resource files for the tests (see fixture_file.h).
#include "tests/fixture_file.h"
#include <SDL.h>
#include <SDL_image.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <tuple>

FixturePicture FixturePicture::solid(int w, int h, uint32_t colour) {
  FixturePicture p;
  p.width = w;
  p.height = h;
  p.colour = colour;
  return p;
}

// The function is kept and called later by encodeUncached, once per pixel, row by row from the
// top. encodePicture never caches such a picture, because a function cannot be part of a lookup
// key.
FixturePicture FixturePicture::pattern(int w, int h, std::function<uint32_t(int, int)> pixel) {
  FixturePicture p;
  p.width = w;
  p.height = h;
  p.pixel = std::move(pixel);
  return p;
}

// Setting useBytes makes encodePicture return these bytes before it looks at size, colour or
// encoding.
FixturePicture FixturePicture::raw(std::vector<uint8_t> bytes) {
  FixturePicture p;
  p.useBytes = true;
  p.bytes = std::move(bytes);
  return p;
}

// A solid picture as an 8-bit paletted surface: a 2000 x 2000 map then
// encodes in milliseconds instead of a quarter of a second.
static SDL_Surface* solidSurface(const FixturePicture& picture) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, picture.width, picture.height, 8,
                                                  SDL_PIXELFORMAT_INDEX8);
  if (!s) return nullptr;
  // The casts keep one byte each, so 0x405060 becomes red 0x40, green 0x50, blue 0x60, and the AA
  // byte is dropped.
  SDL_Color c = {(Uint8)(picture.colour >> 16), (Uint8)(picture.colour >> 8), (Uint8)picture.colour,
                 255};
  SDL_SetPaletteColors(s->format->palette, &c, 0, 1);
  // Every pixel gets index 0, the one palette entry set above. The fill uses pitch rather than
  // width because rows may be padded.
  memset(s->pixels, 0, (size_t)s->pitch * s->h);
  return s;
}

// The encoded size is unknown beforehand, so the picture goes to a temporary file and is read
// back. A null surface, a failed save or a short read gives an empty vector. The surface stays the
// caller's to free.
static std::vector<uint8_t> saveSurface(SDL_Surface* save, FixturePicture::Encoding encoding) {
  std::vector<uint8_t> out;
  SDL_RWops* rw = SDL_RWFromFP(tmpfile(), SDL_TRUE);
  if (rw && save) {
    // The 0 after rw tells each saver to leave the stream open, since it is still needed for
    // reading.
    int ok = encoding == FixturePicture::PNG    ? IMG_SavePNG_RW(save, rw, 0)
             : encoding == FixturePicture::JPEG ? IMG_SaveJPG_RW(save, rw, 0, 95)
                                                : SDL_SaveBMP_RW(save, rw, 0);
    if (ok == 0) {
      // The position after the save is the encoded length, so it must be read before the seek back
      // to the start.
      Sint64 size = SDL_RWtell(rw);
      out.resize((size_t)size);
      SDL_RWseek(rw, 0, RW_SEEK_SET);
      if (SDL_RWread(rw, out.data(), 1, out.size()) != out.size()) out.clear();
    }
  }
  if (rw) SDL_RWclose(rw);
  return out;
}

static std::vector<uint8_t> encodeUncached(const FixturePicture& picture) {
  // A solid picture with alpha cannot take this short way, because solidSurface sets its palette
  // entry to opaque.
  if (!picture.pixel && !picture.alpha) {
    SDL_Surface* s = solidSurface(picture);
    std::vector<uint8_t> out = saveSurface(s, picture.encoding);
    if (s) SDL_FreeSurface(s);
    return out;
  }
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(
      0, picture.width, picture.height, 32,
      picture.alpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888);
  if (!surface) return {};
  for (int r = 0; r < picture.height; r++) {
    // Rows are found by pitch, in bytes, so padding at the end of a row does no harm.
    uint32_t* row = (uint32_t*)((uint8_t*)surface->pixels + (size_t)r * surface->pitch);
    for (int c = 0; c < picture.width; c++)
      row[c] = picture.pixel ? picture.pixel(c, r) : picture.colour;
  }
  // Without alpha the file holds 24-bit pixels.
  SDL_Surface* save = surface;
  // If the conversion fails, save is null: saveSurface then returns an empty vector and freeing
  // null does nothing.
  if (!picture.alpha) save = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGB24, 0);
  std::vector<uint8_t> out = saveSurface(save, picture.encoding);
  // With alpha, save and surface are the same object, which must be freed only once.
  if (save != surface) SDL_FreeSurface(save);
  SDL_FreeSurface(surface);
  return out;
}

std::vector<uint8_t> encodePicture(const FixturePicture& picture) {
  if (picture.useBytes) return picture.bytes;
  if (picture.pixel) return encodeUncached(picture);
  // Solid pictures repeat across tests: encode each once.
  static std::mutex lock;
  // The key holds every field that shapes a solid picture's encoding. A new field that changes the
  // output must join it, or different pictures would share one entry.
  static std::map<std::tuple<int, int, uint32_t, int, bool>, std::vector<uint8_t>> cache;
  auto key = std::make_tuple(picture.width, picture.height, picture.colour, (int)picture.encoding,
                             picture.alpha);
  // The lock stays held while encoding, so two threads asking for the same picture do not both
  // encode it.
  std::lock_guard<std::mutex> hold(lock);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  return cache[key] = encodeUncached(picture);
}

FixtureTrack validTrack(int n) {
  FixtureTrack t;
  t.record.worldWidth = 2000;
  t.record.eyeHeight = 1.5;
  t.record.lightY = 0;
  t.record.lightX = 0;
  t.record.lightZ = 1;
  t.record.smoothRadius = 0;
  t.record.smoothWeight = 0;
  t.record.ambient = 32768;
  t.record.normalSpan = 0;
  t.info = {1000 * 256, 1000 * 256, 0, 0, 1440, 1440, 1010, 990, 990, 1010, 600 + n};
  // Pictures use only the low 8 bits of n, so track 256 has the same ones as track 0, while the
  // last info entry keeps the full n. The front pages use just 4 bits: n = 17 gives 0x100011, as n
  // = 1 does.
  uint32_t k = (uint32_t)n & 0xFF;
  t.front = FixturePicture::solid(SCREEN_W, SCREEN_H, 0x100000 * (k & 15) + 0x11);
  t.frontHelp = FixturePicture::solid(SCREEN_W, SCREEN_H, 0x100000 * (k & 15) + 0x22);
  t.colour = FixturePicture::solid(MAP_SIZE, MAP_SIZE, 0x405060 + k);
  t.height = FixturePicture::solid(MAP_SIZE, MAP_SIZE, 0x000100 + k);  // height 256 + n
  t.sky = FixturePicture::solid(SKY_W, SKY_H, 0x3070A0 + k);
  return t;
}

FixtureRecipe validFixture(int tracks) {
  FixtureRecipe s;
  s.splash = FixturePicture::solid(SCREEN_W, SCREEN_H, 0x102030);
  s.setup = FixturePicture::solid(SCREEN_W, SCREEN_H, 0x203040);
  s.setupHelp = FixturePicture::solid(SCREEN_W, SCREEN_H, 0x304050);
  s.font = FixturePicture::solid(FONT_W, FONT_H, 0x000000);
  s.car = FixturePicture::solid(SCREEN_W, SCREEN_H, 0x000000);
  // Numbering starts at 1, so recipe.tracks[0] holds validTrack(1).
  for (int i = 1; i <= tracks; i++) s.tracks.push_back(validTrack(i));
  return s;
}

static void put(std::vector<uint8_t>& out, const void* data, size_t size) {
  const uint8_t* p = (const uint8_t*)data;
  out.insert(out.end(), p, p + size);
}

// Shifting writes the low byte first whatever the host's byte order: 2000 (0x7D0) becomes D0 07 00
// 00.
static void putWord(std::vector<uint8_t>& out, int32_t v) {
  uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
  put(out, b, 4);
}

// Overwrites four bytes in place, so later offsets stay valid. An offset past the end throws from
// at().
void putInt32(std::vector<uint8_t>& bytes, size_t offset, int32_t v) {
  for (int i = 0; i < 4; i++) bytes.at(offset + i) = (uint8_t)((uint32_t)v >> (8 * i));
}

// Parts are only ever appended, so out.size() just before each put is that part's offset. Pictures
// are encoded before their size words are written, because the sizes come first in the file.
std::vector<uint8_t> makeResourceFile(const FixtureRecipe& recipe, FixtureLayout* layout) {
  FixtureLayout lay;
  std::vector<uint8_t> out;
  const FixturePicture* header[5] = {&recipe.splash, &recipe.setup, &recipe.setupHelp, &recipe.font,
                                     &recipe.car};
  std::vector<uint8_t> enc[5];
  for (int i = 0; i < 5; i++) enc[i] = encodePicture(*header[i]);
  lay.headerSizes = out.size();
  for (int i = 0; i < 5; i++) putWord(out, (int32_t)enc[i].size());
  for (int i = 0; i < 5; i++) {
    // The five size words take 20 bytes, so the first header picture starts at offset 20.
    lay.headerPictures[i] = out.size();
    put(out, enc[i].data(), enc[i].size());
  }
  for (const FixtureTrack& t : recipe.tracks) {
    FixtureLayout::Track tl{};
    tl.record = out.size();
    put(out, &t.record, sizeof t.record);  // the record's memory layout is the file's
    tl.infoSize = out.size();
    // The size word counts bytes, not entries: 11 entries give 44.
    putWord(out, (int32_t)(t.info.size() * 4));
    tl.info = out.size();
    for (int32_t v : t.info) putWord(out, v);
    const FixturePicture* pics[5] = {&t.front, &t.frontHelp, &t.colour, &t.height, &t.sky};
    // The header's pictures are already in out, so enc is reused for each track.
    for (int i = 0; i < 5; i++) enc[i] = encodePicture(*pics[i]);
    tl.sizes = out.size();
    for (int i = 0; i < 5; i++) putWord(out, (int32_t)enc[i].size());
    for (int i = 0; i < 5; i++) {
      tl.pictures[i] = out.size();
      put(out, enc[i].data(), enc[i].size());
    }
    tl.end = out.size();
    lay.tracks.push_back(tl);
  }
  lay.end = out.size();
  if (layout) *layout = lay;
  return out;
}

// An existing file of that name is replaced. Only RAVOLT_TEST_TMP is created, so a subfolder
// within name must already exist. The stream closes on return, before the caller can open the
// path.
std::string writeFixture(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(RAVOLT_TEST_TMP);
  std::string path = std::string(RAVOLT_TEST_TMP) + "/" + name;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write((const char*)bytes.data(), (std::streamsize)bytes.size());
  return path;
}
