// PNG encoding for the generated pictures. Settings are fixed (compression
// level, one filter, no time or text chunks), so the bytes depend only on
// the pixels and the libpng/zlib build.
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tools/generate/content.h"

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void noFlush(png_structp) {}

void warnPng(png_structp, png_const_charp) {}

// Everything that libpng touches lives in this struct, so the longjmp of its
// error path skips no C++ destructor.
struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// Returns false when libpng reported an error.
bool writeRows(PngWriter& w, const uint32_t* pixels, int width, int height, const PngOptions& o,
               std::vector<uint8_t>& out, std::vector<uint8_t>& row) {
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_set_write_fn(w.png, &out, appendBytes, noFlush);
  png_set_IHDR(w.png, w.info, width, height, 8, o.alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Fixed level and filters, so the output does not follow libpng's defaults.
  png_set_compression_level(w.png, o.level);
  if (o.fixedStrategy) png_set_compression_strategy(w.png, Z_RLE);
  png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(w.png, w.info);
  const int channels = o.alpha ? 4 : 3;
  for (int y = 0; y < height; y++) {
    const uint32_t* src = pixels + (size_t)y * width;
    for (int x = 0; x < width; x++) {
      uint8_t* p = &row[(size_t)channels * x];
      p[0] = (uint8_t)(src[x] >> 16);
      p[1] = (uint8_t)(src[x] >> 8);
      p[2] = (uint8_t)src[x];
      if (o.alpha) p[3] = (uint8_t)(src[x] >> 24);
    }
    png_write_row(w.png, row.data());
  }
  png_write_end(w.png, nullptr);
  return true;
}

}  // namespace

std::vector<uint8_t> encodePng(const uint32_t* pixels, int width, int height, const PngOptions& options) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> row((size_t)width * (options.alpha ? 4 : 3));
  PngWriter w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, warnPng);
  if (w.png) w.info = png_create_info_struct(w.png);
  if (!w.png || !w.info) throw std::runtime_error("png: out of memory");
  if (!writeRows(w, pixels, width, height, options, out, row)) throw std::runtime_error("png: encoding failed");
  return out;
}

std::vector<uint8_t> encodePng(const Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != (size_t)image.width * image.height)
    throw std::runtime_error("png: image has no pixels or a wrong pixel count");
  return encodePng(image.pixels.data(), image.width, image.height, PngOptions{});
}
