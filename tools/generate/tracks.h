// The generated tracks: their circuit shape for tools and tests, and the
// complete content of each track entry of the resource file.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "terrain/voxel.h"
#include "tools/generate/content.h"

// A point of a track's centreline in cell coordinates: x is the height map's
// slow index (picture row), y the fast index (picture column).
struct TrackPoint {
  double x, y;
};

struct TrackShape {
  std::string name;
  std::string description;
  // Closed loop, about one cell apart, in driving direction; point 0 is the
  // start position (just before the line), the last point joins point 0.
  std::vector<TrackPoint> centreline;
  double halfWidth;   // cells from the centreline to the road's edge
  std::vector<double> halfWidths;  // per centreline point where the width varies; empty: halfWidth all round
  double lineOffset;  // cells along the centreline from the start to the line
};

// Defined in track_shapes.h (header-only): trackCount(), trackShape(index),
// which throws std::out_of_range for an unknown index.

// Everything of one track entry, pictures still unencoded.
struct TrackContent {
  _trackData record;
  std::vector<int32_t> info;  // 11 entries, then the extension block (gates, name)
  Image colourMap;            // 2000 x 2000, pixel (column y, row x) is cell (x, y)
  Image heightMap;            // 2000 x 2000, 0x00GGBB: height + 16384 * surface code
  Image sky;                  // 2560 x 480, seamless, fog grey at the bottom
  TrackArt art;               // for the front page and its help
};

TrackContent makeTrack(int index);

struct TrackDesign;
// How buildTrack lays one circuit beyond its design and shape.
struct TrackBuild {
  int number = 0;                 // on the front page; 0 for a track of its own
  int32_t qualifyingTenths = 0;
  int32_t autopilotBest = 0;      // tenths, for the medals (MEDL); 0: no MEDL section
  int gates = 0;                  // gates a lap takes; 0: the campaign's rule (8 to 12)
  const std::vector<float>* landscape = nullptr;  // metres per cell (x * 2000 + y) in place of the design's
  bool coarseLand = false;        // the design's land at every second cell, those between halfway
};
// A track from a design and its centreline (makeTrack's work for any circuit).
TrackContent buildTrack(const TrackDesign& design, const TrackShape& shape, const TrackBuild& build);

// A circuit that cannot be laid, with the centreline point where it failed.
struct TrackBuildError : std::runtime_error {
  int point;
  TrackBuildError(const std::string& what, int point) : std::runtime_error(what), point(point) {}
};

// Surface codes of the height map's top two bits.
const int SURFACE_ROAD = 0, SURFACE_GRASS = 1, SURFACE_KERB = 2, SURFACE_GRAVEL = 3;
