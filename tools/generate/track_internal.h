// Internals shared by the track generator's files.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/generate/tracks.h"

// A lake: water fills the basin below the water level.
struct Basin {
  double x, y, radius, depth;
};

// Everything that makes one track different from the others.
struct TrackDesign {
  const char* name;
  const char* description;
  std::vector<TrackPoint> controls;  // closed loop through these, in driving direction
  int lineControl;                   // control point at the start line (on a straight)
  double halfWidth;                  // metres from centreline to road edge
  double verge;                      // grass between road edge and barrier on straights, metres
  uint32_t seed;
  double baseLevel;     // metres: mean height of the plain
  double hillHeight;    // metres: amplitude of the rolling hills
  double hillPeriod;    // metres: size of the hills
  double mountainHeight;  // metres: height of the ring of mountains at the map's edge
  double ridgeHeight;   // metres: sharp rocky ridges on top of the hills
  double waterLevel;    // metres
  std::vector<Basin> lakes;
  double treeDensity;   // 0..1
  double maxGrade;      // steepest road slope
  int palette;          // 0 meadow, 1 red sandstone, 2 alpine
  double sunAzimuth;    // degrees, direction of the sun seen from above: 0 = +y, 90 = -x
  double sunElevation;  // degrees above the horizon
  double cloudCover;    // 0..1
  uint32_t skyTop, skyMiddle;  // sky colours high up and half way down
  // Optional land forms, off unless set.
  double seaNx = 0, seaNy = 0;  // towards the sea; a cliff-top coast when set
  double seaOffset = 0;         // where the coast runs: x * seaNx + y * seaNy
  double canyonDepth = 0;       // metres the land beyond the circuit rises: a canyon
  double tiltX = 0;             // metres the land rises per metre towards -x
  uint32_t tint = 0xffffff;     // light colour the whole land is seen in
  uint32_t glow = 0xfff4d8;     // sun and its glow in the sky
  double farHills = 1;          // height of the far hills in the sky's haze
  double ambient = 0.5;         // light on faces turned away from the sun
  double treeLine = 1e9;        // metres: no trees above
  bool standInside = false;     // grandstand on the inside of the loop
};

Image makeSky(const TrackDesign& design, uint32_t seed);

// Colour helpers on 0x00RRGGBB.
uint32_t trackMix(uint32_t a, uint32_t b, double t);
uint32_t trackShade(uint32_t c, double f);
