// The ghost car's picture for ghost.png.
#pragma once
#include <cstdint>
#include <vector>

const int GHOST_ART_W = 64, GHOST_ART_H = 40;

// 0xAARRGGBB, rows top to bottom, transparent around the car.
std::vector<uint32_t> makeGhostPixels();
// An RGBA PNG of those pixels.
std::vector<uint8_t> encodeRgbaPng(const std::vector<uint32_t>& argb, int width, int height);
std::vector<uint8_t> makeGhostPng();
