// A greyscale PNG read at its full depth, for new-track's landscape.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct GreyPicture {
  int width = 0, height = 0;
  std::vector<float> value;  // 0..1 per pixel, rows top first
};

// Reads an 8- or 16-bit greyscale PNG (grey or grey with alpha; the alpha
// is ignored): false with error naming the file when it is not one.
bool readGreyPng(const std::string& path, GreyPicture* out, std::string* error);
