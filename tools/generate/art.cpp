// The race's car picture: the view from the driver's seat laid over the
// terrain. Exactly black pixels are where the terrain shows, so every part of
// the car is drawn with hard edges and colours that are never 0x000000. The
// speedometer's face is one flat grey because the game erases its needle with
// that very colour.
#include <algorithm>
#include <cmath>

#include "tools/generate/draw.h"

using namespace draw;

namespace {
constexpr int W = 640, H = 480;
constexpr double kDialX = 60.5, kDialY = 419.5;  // pivot pixel (60, 419) at its centre
constexpr uint32_t kFace = 0x2c2c2c;
constexpr uint32_t kBody = 0xc81e24, kDash = 0x24262c;

// Hard fill: pixels are either car or untouched terrain.
void solid(Image& img, int x0, int y0, int x1, int y1, const Inside& in, const Paint& p) {
  fillShape(img, x0, y0, x1, y1, in, p, 4, true);
}
void solid(Image& img, int x0, int y0, int x1, int y1, const Inside& in, uint32_t c) {
  fillShape(img, x0, y0, x1, y1, in, c, 4, true);
}

// The top edge of the dashboard, a shallow arch.
double dashTop(double x) {
  double u = (x - 320) / 320;
  return 404 + 16 * u * u;
}

void bonnet(Image& img) {
  // Front tyres either side of the nose, their tops and inner shoulders.
  for (int side = -1; side <= 1; side += 2) {
    double cx = 320 + side * 205;
    solid(img, (int)cx - 60, 330, (int)cx + 61, 416, roundRect(cx - 48, 338, cx + 48, 430, 20),
          [cx](int x, int y) {
            double u = (x - cx) / 48.0;
            double light = 0.55 + 0.45 * (1 - u * u) - 0.2 * (y - 338) / 80.0;
            return shade(0x2e2f34, light);
          });
    // Tread grooves.
    for (int g = 0; g < 3; g++) {
      double gx = cx - 24 + g * 24;
      fillShape(img, (int)gx - 2, 344, (int)gx + 3, 416,
                [=](double x, double y) { return std::fabs(x - gx) < 1.2 && y > 346; }, 0x101013, 4,
                false, 0.8);
    }
  }
  // The nose, narrowing towards the horizon with a rounded tip.
  auto inside = [](double x, double y) {
    double d = std::fabs(x - 320);
    double top = d > 22 ? 338 + (d - 22) / 2.9 : 338 - 6 * std::sqrt(1 - (d / 22) * (d / 22));
    return y >= top && y <= 414 && d <= 300;
  };
  solid(img, 60, 330, 580, 416, inside, [](int x, int y) {
    double half = 34 + (y - 334) * 2.9;
    double u = (x - 320) / half;
    double light = 0.55 + 0.45 * std::exp(-u * u * 3) + 0.08 * (y - 334) / 80.0;
    return shade(kBody, light);
  });
  // Centre stripe and the raised centre line.
  fillShape(img, 270, 330, 371, 414,
            [&](double x, double y) { return inside(x, y) && std::fabs(x - 320) < 6 + (y - 334) * 0.3; },
            0xf2f2f2, 4, false, 0.85);
  fillShape(img, 270, 330, 371, 414,
            [&](double x, double y) { return inside(x, y) && std::fabs(x - 320) < 1.0; }, 0x909090,
            4, false, 0.6);
}

void mirror(Image& img, bool left) {
  double cx = left ? 42 : W - 42;
  double x0 = cx - 40, x1 = cx + 40;
  // Arm from the body, then the housing and its glass.
  solid(img, 0, 330, W, 372,
        segment(left ? 2 : W - 2, 368, cx + (left ? 10 : -10), 336, 4), 0x1a1b20);
  solid(img, (int)x0, 296, (int)x1 + 1, 346, roundRect(x0, 298, x1, 344, 12), shade(kBody, 0.8));
  solid(img, (int)x0, 296, (int)x1 + 1, 346, roundRect(x0 + 5, 303, x1 - 5, 339, 8),
        [](int, int y) { return mix(0x9fb4cc, 0x3e4a5a, (y - 303) / 36.0); });
  // A smear of reflected sky.
  fillShape(img, (int)x0, 300, (int)x1, 342,
            [=](double x, double y) {
              return roundRect(x0 + 5, 303, x1 - 5, 339, 8)(x, y) && y < 318 + (x - x0) * 0.1;
            },
            0xffffff, 4, false, 0.18);
}

void dashboard(Image& img) {
  solid(img, 0, 380, W, H, [](double x, double y) { return y >= dashTop(x); },
        [](int, int y) { return mix(0x34363e, 0x15161a, (y - 404) / 76.0); });
  // A soft highlight along the top edge and a stitched seam below it.
  fillShape(img, 0, 395, W, 430,
            [](double x, double y) { return y >= dashTop(x) && y < dashTop(x) + 3; }, 0x5a5d68, 4,
            false, 0.8);
  for (int x = 4; x < W; x += 8)
    fillShape(img, x, 400, x + 5, 430,
              [x](double px, double py) {
                double t = dashTop(px) + 8;
                return px >= x && px < x + 4 && py >= t && py < t + 1.2;
              },
              0x6c6f7a, 4, false, 0.7);
  // Steering wheel rim, the top of it showing.
  solid(img, 180, 410, 461, H, ring(320, 560, 118, 134), [](int x, int) {
    double u = (x - 320) / 134.0;
    return mix(0x2a2b31, 0x101114, std::fabs(u));
  });
  // Grips at ten to two.
  for (int side = -1; side <= 1; side += 2)
    solid(img, 180, 430, 461, H,
          [side](double x, double y) {
            double dx = x - 320, dy = y - 560, d = std::hypot(dx, dy);
            double a = std::atan2(dx, -dy) * side;  // 0 straight up, growing outwards
            return d >= 116 && d <= 136 && a > 0.52 && a < 0.9;
          },
          0x3a3c44);
  // A small rev-light strip on the wheel's top.
  for (int i = 0; i < 7; i++) {
    double x = 296 + i * 8;
    uint32_t c = i < 3 ? 0x1f8f3a : i < 5 ? 0xc8a018 : 0xb82020;
    solid(img, (int)x - 3, 429, (int)x + 4, 436, roundRect(x - 2.5, 430, x + 2.5, 435, 1.5), c);
  }
}

void speedometer(Image& img) {
  // The binnacle around the dial.
  solid(img, 0, 350, 130, H, roundRect(4, 356, 120, 500, 26),
        [](int, int y) { return mix(0x3a3d46, 0x1a1b20, (y - 356) / 100.0); });
  // Bezel, then the flat face the needle sweeps.
  solid(img, 0, 360, 130, H, circle(kDialX, kDialY, 49),
        [](int x, int y) { return mix(0xd6d9e0, 0x5a5e68, (y - 372 + (x - 12) * 0.3) / 110.0); });
  solid(img, 0, 360, 130, H, circle(kDialX, kDialY, 45), 0x17181c);
  solid(img, 0, 360, 130, H, circle(kDialX, kDialY, 43.5), kFace);
  // Red band past 198 km/h, where the needle only goes in the lowest gears.
  const double kPi = 3.14159265358979;
  auto arc = [&](double a0, double a1, double r0, double r1, uint32_t c) {
    // Angles as the needle's: 0 points left, pi right, through the top.
    fillShape(img, 0, 360, 130, H,
              [=](double x, double y) {
                double dx = x - kDialX, dy = kDialY - y, d = std::hypot(dx, dy);
                double a = std::atan2(dy, -dx);
                if (a < -kPi / 2) a += 2 * kPi;
                return d >= r0 && d <= r1 && a >= a0 && a <= a1;
              },
              c, 4, false);
  };
  arc(kPi, 60 * kPi / 55, 40.5, 43.5, 0xd02020);
  // Ticks every 11 km/h, long ones every 33, between radii 40.5 and 43.5 so
  // that the needle's path stays clean.
  for (int k = 0; k <= 18; k++) {
    double a = k * kPi / 18;
    double ca = std::cos(a), sa = std::sin(a);
    bool major = k % 3 == 0;
    double r0 = major ? 40.5 : 41.5, r1 = 43.5;
    fillShape(img, 0, 360, 130, H,
              segment(kDialX - ca * r0, kDialY - sa * r0, kDialX - ca * r1, kDialY - sa * r1,
                      major ? 1.1 : 0.6),
              major ? 0xffffff : 0xa0a0a0);
  }
  // Figures: 99 above the dial; 0 and 198 in the lower quarters of the face,
  // where the needle never points.
  text(img, "99", kDialX, 365, 11, 0xf0f0f0, Align::Centre);
  text(img, "0", kDialX - 23, 448, 11, 0xf0f0f0, Align::Centre);
  text(img, "198", kDialX + 22, 448, 10, 0xf0f0f0, Align::Centre);
  text(img, "km/h", kDialX, 459, 8, 0x9a9a9a, Align::Centre, "DejaVuSans.ttf");
}
}  // namespace

Image makeCar() {
  Image img(W, H, 0);
  bonnet(img);
  mirror(img, true);
  mirror(img, false);
  dashboard(img);
  speedometer(img);
  // No car pixel may read as terrain.
  return img;
}
