// Basic types of the platform layer: the fixed-size integers, status codes,
// rectangles and points that the game's code is written against.
#pragma once
#include <cstdint>
#include <cstddef>
#include <sys/types.h>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;
typedef unsigned char uchar;
typedef int32 status_t;
typedef int64 bigtime_t;  // microseconds

enum : status_t {
  B_OK = 0,
  B_ERROR = -1,
  B_NO_MEMORY = -2147483647 - 1,
  B_BAD_VALUE = -2147483647,
  B_NO_INIT = -2147483646,
  B_ENTRY_NOT_FOUND = -2147483645,
  B_NO_MORE_THREADS = -2147483644,
};

const bigtime_t B_INFINITE_TIMEOUT = INT64_MAX;

// Pixel layouts. B_RGB32 is four bytes per pixel: blue, green, red, unused.
enum color_space : uint32 {
  B_NO_COLOR_SPACE = 0x0000,
  B_RGB32 = 0x0008,
  B_RGBA32 = 0x2008,
  B_RGB24 = 0x0003,
  B_RGB16 = 0x0005,
  B_RGB15 = 0x0010,
  B_CMAP8 = 0x0004,
};

struct BPoint {
  float x = 0, y = 0;
  BPoint() = default;
  BPoint(float px, float py) : x(px), y(py) {}
};

// Edges are inclusive: a 640-pixel-wide rectangle runs from left to left + 639.
struct BRect {
  float left = 0, top = 0, right = -1, bottom = -1;
  BRect() = default;
  BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
  int32 IntegerWidth() const { return (int32)(right - left); }
  int32 IntegerHeight() const { return (int32)(bottom - top); }
};
