// new-track's builder: a track of its own from a centre line, laid with the
// generator's road, kerbs, verge, barriers, trees and stands.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/generate/track_internal.h"
#include "tools/generate/tracks.h"

// The points of LINE: "X Y [WIDTH]" a line in map cells (X along camX >> 8,
// the pictures' rows; Y along camY >> 8, their columns), '#' comments, a
// closed loop in driving order.
struct CentreLine {
  std::vector<TrackPoint> points;
  std::vector<double> widths;     // the road's width in cells at each point
  std::vector<int> lineNumbers;   // of each point in LINE, from 1
};

const double DEFAULT_ROAD_WIDTH = 14;
const double MIN_ROAD_WIDTH = 8, MAX_ROAD_WIDTH = 30;
// Points keep this many cells from the map's edge: the land around the road
// is shaped that far out.
const int MAP_MARGIN = 60;

// Reads LINE's text; false with error "NAME: line K: ..." at the first fault.
bool parseCentreLine(const std::string& text, const std::string& name, CentreLine* out, std::string* error);

struct NewTrackOptions {
  std::string name;          // the track's name (NAME section, front pages)
  std::string heightPath;    // an 8- or 16-bit grey PNG for the land; "" for the style's own
  std::string style = "green";  // green, canyon, snow or coast
  uint32_t seed = 1;
};

// Black to white of a --height picture, in metres.
const double HEIGHT_PICTURE_METRES = 200;

// The design and smoothed centreline for LINE, refusing a line that crosses
// or comes too near itself, or a corner too tight for its width; the error
// names the line of LINE ("NAME: line K: ...").
bool layoutCentreLine(const CentreLine& line, const NewTrackOptions& options, const std::string& name,
                      TrackDesign* design, TrackShape* shape, std::string* error);

// Gates a lap of `points` centreline points takes: about one per 100 m, at least 6.
int newTrackGateCount(int points);

// The whole track: maps, sky, gates, start and lap box, art (qualifying
// `qualifyingTenths`); false with error naming LINE's line or the height picture.
bool buildNewTrack(const CentreLine& line, const NewTrackOptions& options, const std::string& name,
                   int32_t qualifyingTenths, TrackContent* out, std::string* error, TrackShape* shape = nullptr);
// The line of LINE nearest along the loop to cell (x, y), for messages.
int lineNearCell(const CentreLine& line, const TrackShape& shape, double x, double y);

// The qualifying time and medals from the autopilot's best lap (tenths):
// the qualifying time 8 % above it (the bronze), gold the lap itself.
void newTrackTimes(uint32_t pilotTenths, uint32_t* qualifying, uint32_t medals[3]);
