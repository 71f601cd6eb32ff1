// Sky panoramas: one full turn in 2560 columns, fog grey at the horizon,
// clouds, far hills in the haze and the sun where the terrain's light comes from.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/generate/noise.h"
#include "tools/generate/track_internal.h"

using noise::clamp01;
using noise::smoothstep;

Image makeSky(const TrackDesign& design, uint32_t seed) {
  const int W = 2560, H = 480;
  const uint32_t fog = 0x808080;
  Image sky(W, H);
  // The sun's column: facing heading a the middle of the view shows column
  // (2880 - a) * 2560 / 2880 + 320, and the sun lies at heading sunAzimuth * 8.
  double sunU = std::fmod((2880 - design.sunAzimuth * 8) * 2560.0 / 2880 + 320 + 2560 * 4, 2560.0);
  // 240 rows above the horizon span the view's upper half (tan 1).
  double sunE = std::round(240 * std::tan(design.sunElevation * M_PI / 180));
  // The far hills' height depends on the column alone: once per column.
  std::vector<double> ridges((size_t)W);
  for (int u = 0; u < W; u++)
    ridges[(size_t)u] = 10 + 26 * design.farHills * (0.5 + 0.5 * noise::fbm(u, 0, 320, 5, 0.5, seed, 8)) *
                                 (0.6 + 0.4 * noise::value(u, 0, 640, seed + 3, 4));
  // The clouds' noises a row at a time, many samples at once (the same
  // values): their cover where the sky shows above the hills, their shadow
  // where they are.
  std::vector<double> cx(W), cy(W), found(W), cloud(W), density(W), shadowAt(W);
  std::vector<int> at(W);
  for (int r = 0; r < H; r++) {
    int e = H - 1 - r;  // rows above the horizon
    int open = 0;
    for (int u = 0; u < W; u++)
      if (e >= ridges[(size_t)u]) at[open] = u, cx[open] = u, cy[open] = e * 2.5, open++;
    noise::fbmMany(cx.data(), cy.data(), open, 256, 6, 0.55, seed + 5, found.data(), 10);
    int clouded = 0;
    for (int j = 0; j < open; j++) {
      int u = at[j];
      double c = 0.5 + 0.5 * found[j];
      double cover = design.cloudCover;
      double dens = smoothstep(1 - cover - 0.05, 1 - cover + 0.3, c);
      dens *= smoothstep(14, 50, e) * (1 - 0.5 * smoothstep(180, 420, e));
      density[(size_t)u] = dens;
      if (dens > 0) at[clouded] = u, cx[clouded] = u + 37, cy[clouded] = e * 2.5 - 23, clouded++;
    }
    noise::fbmMany(cx.data(), cy.data(), clouded, 128, 4, 0.5, seed + 7, found.data(), 20);
    for (int j = 0; j < clouded; j++) shadowAt[(size_t)at[j]] = found[j];
    for (int u = 0; u < W; u++) {
      double t = e / 240.0;
      uint32_t col = trackMix(fog, design.skyMiddle, smoothstep(0.02, 0.45, t));
      col = trackMix(col, design.skyTop, smoothstep(0.35, 1.3, t));
      // Far hills: a hazy blue-grey band that melts into the fog at its foot.
      double ridge = ridges[(size_t)u];
      if (e < ridge) {
        uint32_t hill = trackMix(0x7c8494, 0x8a90a0, e / ridge);
        col = trackMix(hill, fog, smoothstep(10, 0, e));
      }
      // Clouds: stretched sideways, thinner towards the zenith and the haze.
      if (e >= ridge) {
        double dens = density[(size_t)u];
        if (dens > 0) {
          double shadow = 0.5 + 0.5 * shadowAt[(size_t)u];
          uint32_t cloud = trackMix(0xffffff, 0xb8bcc8, clamp01(shadow * 0.9 + (1 - dens) * 0.3));
          if (design.glow != 0xfff4d8) cloud = trackMix(cloud, design.glow, 0.45 * (1 - shadow) * smoothstep(300, 60, e));
          col = trackMix(col, cloud, dens * 0.92);
        }
      }
      // Sun with a soft glow (the view's pixels are 4:3 wider than tall).
      double du = std::fabs(u - sunU);
      du = std::min(du, W - du) * 0.75;
      double de = e - sunE;
      double dist = std::sqrt(du * du + de * de);
      double glow = 1.0 / (1.0 + (dist / 40) * (dist / 40));
      col = trackMix(col, design.glow, glow * 0.55);
      if (dist < 14) col = trackMix(col, trackMix(0xfffef4, design.glow, 0.3), clamp01(14.5 - dist));
      if (e < 4) col = fog;
      sky.at(u, r) = col;
    }
  }
  return sky;
}
