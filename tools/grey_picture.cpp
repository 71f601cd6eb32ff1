/*
 * Decodes a greyscale PNG through libpng into floats from 0 to 1, top row first. readGreyPng opens
 * the file, checks its signature and creates libpng's structures, then readRows configures the
 * conversion and copies the pixels. A libpng error goes through failPng back to the setjmp in
 * readRows, and readGreyPng turns it into text with the path in front.
 */
#include "tools/grey_picture.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace {

// Everything libpng touches lives here, so its longjmp skips no destructor.
struct PngReader {
  FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  char message[200] = "";
  // Runs on each return of readGreyPng, so members may still be null; libpng's destroy call
  // accepts that.
  ~PngReader() {
    png_destroy_read_struct(&png, &info, nullptr);
    if (file) fclose(file);
  }
};

// libpng requires that an error handler does not return, hence the jump; the text is cut to fit
// message.
void failPng(png_structp png, png_const_charp text) {
  auto* r = static_cast<PngReader*>(png_get_error_ptr(png));
  snprintf(r->message, sizeof r->message, "%s", text);
  png_longjmp(png, 1);
}

void quietPng(png_structp, png_const_charp) {}

// Fills out; a message in r->message when libpng fails.
bool readRows(PngReader& r, GreyPicture* out, std::string* why) {
  std::vector<uint8_t> row;
  // Reached again after failPng's jump; why stays empty then, which tells readGreyPng to use
  // r.message.
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_init_io(r.png, r.file);
  png_set_user_limits(r.png, 20000, 20000);
  png_read_info(r.png, r.info);
  int type = png_get_color_type(r.png, r.info), depth = png_get_bit_depth(r.png, r.info);
  if (type != PNG_COLOR_TYPE_GRAY && type != PNG_COLOR_TYPE_GRAY_ALPHA) {
    *why = "not a greyscale picture (colour type " + std::to_string(type) + "); give an 8- or 16-bit grey PNG";
    return false;
  }
  if (depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
  if (type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_strip_alpha(r.png);
  if (depth == 16) png_set_swap(r.png);  // little-endian words on this side
  png_read_update_info(r.png, r.info);
  out->width = (int)png_get_image_width(r.png, r.info);
  out->height = (int)png_get_image_height(r.png, r.info);
  const bool wide = depth == 16;
  // Asked after png_read_update_info, so the size counts the converted row without alpha.
  row.resize(png_get_rowbytes(r.png, r.info));
  out->value.resize((size_t)out->width * out->height);
  for (int y = 0; y < out->height; y++) {
    png_read_row(r.png, row.data(), nullptr);
    for (int x = 0; x < out->width; x++)
      out->value[(size_t)y * out->width + x] =
          wide ? (float)(row[2 * x] | row[2 * x + 1] << 8) / 65535.0f : (float)row[x] / 255.0f;
  }
  return true;
}

}  // namespace

bool readGreyPng(const std::string& path, GreyPicture* out, std::string* error) {
  PngReader r;
  r.file = fopen(path.c_str(), "rb");
  if (!r.file) {
    *error = path + ": cannot open the height picture";
    return false;
  }
  uint8_t sig[8] = {};
  if (fread(sig, 1, 8, r.file) != 8 || png_sig_cmp(sig, 0, 8)) {
    *error = path + ": not a PNG picture";
    return false;
  }
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, failPng, quietPng);
  r.info = r.png ? png_create_info_struct(r.png) : nullptr;
  if (!r.info) {
    *error = path + ": out of memory";
    return false;
  }
  // fread has already consumed the signature, so libpng must start after it.
  png_set_sig_bytes(r.png, 8);
  std::string why;
  if (!readRows(r, out, &why)) {
    *error = path + ": " + (why.empty() ? std::string("damaged PNG: ") + r.message : why);
    return false;
  }
  return true;
}
