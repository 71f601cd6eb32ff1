// new-track's builder: LINE's points read and refused with their line
// numbers, a loop refused where it crosses or nears itself or turns too
// tightly, and a small circuit laid with its start, lap box and gates on and
// across the road.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "terrain/track_info.h"
#include "terrain/voxel.h"
#include "tools/generate/tracks.h"
#include "tools/new_track.h"

namespace {

// A rounded loop of about 1200 m, the start on its straight along +y.
const char* const SMALL_LOOP =
    "# a small loop\n"
    "800 900\n"
    "800 1050\n"
    "830 1170   # width given: the default\n"
    "950 1210 14\n"
    "1060 1150\n"
    "1080 1000\n"
    "1050 850\n"
    "930 770\n"
    "820 780\n";

struct Refusal {
  const char* text;
  const char* expected;  // in the message, with the line
};

TEST(NewTrack, LineTextRefusedNamingItsLine) {
  const Refusal cases[] = {
      {"800 800\n800 x\n", "loop.txt: line 2: expected X Y [WIDTH]"},
      {"800 800\n\n# gap\n800 900 14 3\n", "loop.txt: line 4: expected X Y [WIDTH]"},
      {"800 800\n800 2000\n", "loop.txt: line 2: point (800, 2000) lies off the map"},
      {"-1 800\n", "loop.txt: line 1: point (-1, 800) lies off the map"},
      {"800 800\n30 900\n", "loop.txt: line 2: point (30, 900) lies too near the map's edge"},
      {"800 800\n900 900 4\n", "loop.txt: line 2: width 4 outside 8 to 30"},
      {"800 800\n800 802\n", "loop.txt: line 2: less than 4 cells from the point before (line 1)"},
      {"800 800\n900 900\n800 900\n", "loop.txt: 3 points; a loop needs at least 4"},
      {"800 nan\n", "loop.txt: line 1: expected X Y [WIDTH]"},
  };
  for (const Refusal& c : cases) {
    CentreLine line;
    std::string error;
    EXPECT_FALSE(parseCentreLine(c.text, "loop.txt", &line, &error)) << c.text;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " gave: " << error;
  }
  CentreLine line;
  std::string error;
  ASSERT_TRUE(parseCentreLine(SMALL_LOOP, "loop.txt", &line, &error)) << error;
  ASSERT_EQ(line.points.size(), 9u);
  EXPECT_EQ(line.lineNumbers.front(), 2);
  EXPECT_EQ(line.lineNumbers.back(), 10);
  EXPECT_EQ(line.widths[1], DEFAULT_ROAD_WIDTH);
}

TEST(NewTrack, LoopRefusedWhereItCrossesNearsOrTurnsTooTightly) {
  const Refusal cases[] = {
      // A figure of eight: the fourth point's leg crosses the first's.
      {"800 800\n1200 1200\n1200 800\n800 1200\n", "loop.txt: line 1: the road from this point crosses itself (the leg from line 3)"},
      // A leg pinched in to 20 cells from the one across.
      {"800 700\n800 1400\n840 1440\n880 1400\n880 1150\n820 1100\n820 950\n880 900\n880 700\n840 660\n",
       "cells of the leg from line 6"},
      // A spike back on itself: its legs run side by side.
      {"800 800\n800 1300\n900 1300\n810 900\n900 800\n",
       "loop.txt: line 1: the road from this point comes within 24 cells of the leg from line 4"},
      // Wide points make the same bend too tight.
      {"800 800\n800 1000\n830 1030 30\n860 1000 30\n860 800\n", "too tight for a road"},
  };
  for (const Refusal& c : cases) {
    CentreLine line;
    std::string error;
    ASSERT_TRUE(parseCentreLine(c.text, "loop.txt", &line, &error)) << error;
    TrackDesign design;
    TrackShape shape;
    EXPECT_FALSE(layoutCentreLine(line, NewTrackOptions{}, "loop.txt", &design, &shape, &error)) << c.text;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " gave: " << error;
  }
  CentreLine line;
  std::string error;
  ASSERT_TRUE(parseCentreLine(SMALL_LOOP, "loop.txt", &line, &error));
  NewTrackOptions options;
  options.style = "desert";
  TrackDesign design;
  TrackShape shape;
  EXPECT_FALSE(layoutCentreLine(line, options, "loop.txt", &design, &shape, &error));
  EXPECT_NE(error.find("'desert' is none of green, canyon, snow, coast"), std::string::npos) << error;
}

bool roadAt(const Image& heights, int x, int y) {
  if (x < 0 || y < 0 || x >= MAP_SIZE || y >= MAP_SIZE) return false;
  int surface = (int)(heights.pixels[(size_t)x * MAP_SIZE + y] & 0xFFFF) >> 14;
  return surface == SURFACE_ROAD || surface == SURFACE_KERB;
}

// Road inside the box, and along one of its axes none just beyond either end.
bool acrossTheRoad(const Image& heights, const int32* b) {
  bool inside = false;
  for (int x = b[1] + 1; x < b[0]; x++)
    for (int y = b[2] + 1; y < b[3]; y++) inside |= roadAt(heights, x, y);
  bool besideX = false, besideY = false;
  for (int y = b[2] + 1; y < b[3]; y++) besideX |= roadAt(heights, b[1], y) || roadAt(heights, b[0], y);
  for (int x = b[1] + 1; x < b[0]; x++) besideY |= roadAt(heights, x, b[2]) || roadAt(heights, x, b[3]);
  return inside && (!besideX || !besideY);
}

TEST(NewTrack, SmallLoopLaidWithStartBoxAndGatesAcrossTheRoad) {
  CentreLine line;
  std::string error;
  ASSERT_TRUE(parseCentreLine(SMALL_LOOP, "loop.txt", &line, &error));
  NewTrackOptions options;
  options.name = "Small Loop";
  TrackContent track;
  TrackShape shape;
  ASSERT_TRUE(buildNewTrack(line, options, "loop.txt", 700, &track, &error, &shape)) << error;
  ASSERT_EQ(track.heightMap.width, MAP_SIZE);
  const TrackInfo info{track.info.data(), (int32)(track.info.size() * 4)};
  EXPECT_EQ(info.qualifyingTenths(), 700u);
  char name[MAX_NAME_BYTES + 1];
  info.name(name, sizeof name);
  EXPECT_STREQ(name, "Small Loop");
  EXPECT_EQ(checkExtensions(reinterpret_cast<const uint8_t*>(track.info.data()), (int32)(track.info.size() * 4)), "");

  // The start: on the road just before the first point, heading to the second (+y).
  int sx = info.startCamera(0) >> 8, sy = info.startCamera(1) >> 8;
  EXPECT_TRUE(roadAt(track.heightMap, sx, sy));
  EXPECT_NEAR(sx, 800, 3);
  EXPECT_LT(sy, 900);
  EXPECT_GT(sy, 870);
  int32 heading = info.startCamera(3);
  EXPECT_TRUE(heading < 60 || heading > 2880 - 60) << heading;
  // The lap box: across the road at the first point, ahead of the start.
  int32 lapBox[4];
  for (int k = 0; k < 4; k++) lapBox[k] = info.entry[INFO_LAP_X_HIGH + k];
  EXPECT_TRUE(acrossTheRoad(track.heightMap, lapBox));
  EXPECT_TRUE(info.insideLapBox(800, 901) || info.insideLapBox(800, 902)) << lapBox[2] << ".." << lapBox[3];
  EXPECT_FALSE(info.insideLapBox(sx, sy));

  // Gates: about one per 100 m, at least 6, each across the road, in order along it.
  int32 gates = info.gateCount();
  EXPECT_EQ(gates, newTrackGateCount((int)shape.centreline.size()));
  EXPECT_GE(gates, 6);
  EXPECT_NEAR(gates, shape.centreline.size() / 100.0, 1.0);
  double lastAlong = -1;
  for (int32 g = 0; g < gates; g++) {
    const int32* b = info.gateBox(g);
    EXPECT_TRUE(acrossTheRoad(track.heightMap, b)) << "gate " << g + 1;
    double cx = (b[0] + b[1]) / 2.0, cy = (b[2] + b[3]) / 2.0, best = 1e9;
    int at = 0;
    for (size_t i = 0; i < shape.centreline.size(); i++) {
      double d = std::hypot(shape.centreline[i].x - cx, shape.centreline[i].y - cy);
      if (d < best) best = d, at = (int)i;
    }
    EXPECT_GT(at, lastAlong) << "gate " << g + 1 << " out of driving order";
    lastAlong = at;
  }
  EXPECT_EQ(track.art.number, 0);
  EXPECT_EQ(track.art.name, "Small Loop");
}

TEST(NewTrack, TimesFromTheAutopilotsLap) {
  uint32_t qualifying, medals[3];
  newTrackTimes(600, &qualifying, medals);
  EXPECT_EQ(qualifying, 648u);  // 8 % above the autopilot: it qualifies
  EXPECT_EQ(medals[0], 600u);   // gold: the autopilot's lap
  EXPECT_EQ(medals[1], 624u);
  EXPECT_EQ(medals[2], qualifying);
  newTrackTimes(841, &qualifying, medals);
  EXPECT_EQ(qualifying, 909u);  // rounded up: never below 8 %
}

}  // namespace
