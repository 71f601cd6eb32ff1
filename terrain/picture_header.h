// What an encoded picture says about itself before anything is decoded: its
// format, its width and height from its own header, and whether the file is
// whole (a PNG's chunks and their CRCs up to IEND, a JPEG's segments up to
// EOI, a BMP's pixel array). Only these three formats are read; a picture in
// any other is refused before a decoder sees it, so no decoder ever
// allocates for a size we have not checked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct PictureHeader {
  const char* format = "unknown";  // "PNG", "JPEG", "BMP", or another name we refuse ("GIF", "TGA", ...)
  int32_t width = 0, height = 0;   // from the header, 0 when it could not be read
  bool sized = false;              // width and height were read
  bool whole = false;              // sized, and the file ends where its format says it does
  std::string problem;             // why not sized or not whole, e.g. "PNG without IEND"
};

// Reads the header of the picture in data[0..size).
PictureHeader readPictureHeader(const uint8_t* data, size_t size);

// The format by the first bytes: "PNG", "JPEG", "BMP", "GIF", "TIFF", "WEBP",
// "QOI", "PNM", "XPM", "ICO", "CUR", "TGA", "PCX" or "unknown".
const char* pictureFormat(const uint8_t* data, size_t size);

// What decoding a whole, correctly sized picture of this size may take at
// most: the 32-bit result and the decoder's own copy of the same pixels.
inline uint64_t pictureDecodeBound(int32_t width, int32_t height) {
  return (uint64_t)(uint32_t)width * (uint32_t)height * 4 * 2;
}
