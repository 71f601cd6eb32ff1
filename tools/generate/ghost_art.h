// The ghost car's picture for ghost.png.
#pragma once
#include <cstdint>
#include <vector>

const int GHOST_ART_W = 64, GHOST_ART_H = 40;

// 0xAARRGGBB, rows top to bottom, transparent around the car.
std::vector<uint32_t> makeGhostPixels();

// The sheet ghost.png holds: the car from 16 headings, frame k turned k / 16
// of a turn to the left from the rear view, 8 frames a row, two rows, each
// GHOST_ART_W x GHOST_ART_H, rows top to bottom (the layout and the size a
// frame spans are terrain/ghost.h's).
std::vector<uint32_t> makeGhostSheetPixels();
// An RGBA PNG of those pixels.
std::vector<uint8_t> encodeRgbaPng(const std::vector<uint32_t>& argb, int width, int height);
// The sheet as an RGBA PNG.
std::vector<uint8_t> makeGhostPng();
