// The default circuits: their designs and their centrelines. Header-only,
// so that tests and other tools can walk the same centrelines.
#pragma once
#include <cmath>
#include <stdexcept>

#include "tools/generate/track_internal.h"

namespace track_detail {

inline std::vector<TrackDesign> makeDesigns() {
  std::vector<TrackDesign> d(3);

  // Easy: a flowing park circuit on a green plain by a lake, wide road,
  // long straights and open corners.
  TrackDesign& a = d[0];
  a.name = "Greenvale Park";
  a.description = "Open bends and long straights by the lake";
  a.controls = {{760, 800},  {760, 880},  {760, 960},  {760, 1040}, {772, 1118}, {820, 1160},
                {890, 1166}, {950, 1140}, {1010, 1150}, {1060, 1186}, {1120, 1180},
                {1160, 1130}, {1164, 1040}, {1150, 960}, {1110, 910}, {1080, 850},
                {1090, 780}, {1060, 720}, {990, 700}, {900, 700}, {820, 716}, {775, 750}};
  a.lineControl = 1;
  a.halfWidth = 7;
  a.verge = 10;
  a.seed = 1101;
  a.baseLevel = 40;
  a.hillHeight = 22;
  a.hillPeriod = 700;
  a.mountainHeight = 260;
  a.ridgeHeight = 0;
  a.waterLevel = 34;
  a.lakes = {{1000, 1420, 190, 22}, {1320, 900, 120, 16}};
  a.treeDensity = 0.45;
  a.maxGrade = 0.035;
  a.palette = 0;
  a.sunAzimuth = 35;
  a.sunElevation = 42;
  a.cloudCover = 0.5;
  a.skyTop = 0x2f6fc8;
  a.skyMiddle = 0x79a8de;

  // Medium: hills of red sandstone around two lakes, climbs and drops,
  // a hairpin and a chicane.
  TrackDesign& b = d[1];
  b.name = "Redcliff Lakes";
  b.description = "Climbs, a hairpin and a chicane among red cliffs";
  b.controls = {{1180, 720},  {1180, 800},  {1180, 880},  {1180, 960},  {1172, 1040}, {1140, 1100},
                {1080, 1120}, {1030, 1090}, {1000, 1040}, {960, 1020},  {920, 1060},
                {900, 1130},  {860, 1190},  {800, 1200},  {770, 1160},  {790, 1110},
                {780, 1050},  {760, 980},   {770, 900},   {800, 860},   {830, 830},
                {850, 790},   {880, 760},   {950, 740},   {1030, 700},  {1110, 680},
                {1160, 690}};
  b.lineControl = 2;
  b.halfWidth = 6;
  b.verge = 8;
  b.seed = 2202;
  b.baseLevel = 60;
  b.hillHeight = 55;
  b.hillPeriod = 520;
  b.mountainHeight = 330;
  b.ridgeHeight = 40;
  b.waterLevel = 42;
  b.lakes = {{1400, 1050, 170, 40}, {620, 700, 150, 35}};
  b.treeDensity = 0.3;
  b.maxGrade = 0.06;
  b.palette = 1;
  b.sunAzimuth = 200;
  b.sunElevation = 35;
  b.cloudCover = 0.5;
  b.skyTop = 0x3a68b0;
  b.skyMiddle = 0x8fb0d8;

  // Hard: a narrow road through a granite mountain pass, tight corners,
  // steep grades and rock close to the kerbs.
  TrackDesign& c = d[2];
  c.name = "Granite Pass";
  c.description = "Narrow, steep and tight through the mountains";
  c.controls = {{1000, 700},  {1000, 780},  {1000, 860},  {1000, 940},  {985, 1010},  {940, 1050},
                {880, 1060},  {840, 1100},  {830, 1170},  {860, 1230},  {920, 1250},
                {980, 1230},  {1030, 1250}, {1060, 1300}, {1120, 1310}, {1170, 1270},
                {1180, 1200}, {1150, 1140}, {1160, 1080}, {1200, 1030}, {1210, 960},
                {1180, 900},  {1190, 840},  {1220, 780},  {1210, 710},  {1160, 660},
                {1090, 640},  {1030, 660}};
  c.lineControl = 2;
  c.halfWidth = 5;
  c.verge = 5;
  c.seed = 3303;
  c.baseLevel = 180;
  c.hillHeight = 90;
  c.hillPeriod = 420;
  c.mountainHeight = 520;
  c.ridgeHeight = 160;
  c.waterLevel = 150;
  c.lakes = {{700, 1150, 140, 50}};
  c.treeDensity = 0.55;
  c.maxGrade = 0.08;
  c.palette = 2;
  c.sunAzimuth = 120;
  c.sunElevation = 30;
  c.cloudCover = 0.42;
  c.skyTop = 0x1f4fa8;
  c.skyMiddle = 0x6d98d8;
  // The sketches above are drawn large; laps of under a minute need them smaller.
  const double scale[3] = {0.6, 0.56, 0.5};
  for (int i = 0; i < 3; i++)
    for (TrackPoint& p : d[i].controls) p = {1000 + (p.x - 1000) * scale[i], 1000 + (p.y - 1000) * scale[i]};
  return d;
}

inline const std::vector<TrackDesign>& designs() {
  static const std::vector<TrackDesign> list = makeDesigns();
  return list;
}

// Closed centripetal Catmull-Rom spline through the points, densely sampled.
inline std::vector<TrackPoint> spline(const std::vector<TrackPoint>& p, int perSegment) {
  size_t n = p.size();
  std::vector<TrackPoint> out;
  auto knot = [](TrackPoint a, TrackPoint b) {
    double d = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
    return std::sqrt(d < 1e-9 ? 1e-9 : d);
  };
  for (size_t i = 0; i < n; i++) {
    TrackPoint p0 = p[(i + n - 1) % n], p1 = p[i], p2 = p[(i + 1) % n], p3 = p[(i + 2) % n];
    double t0 = 0, t1 = t0 + knot(p0, p1), t2 = t1 + knot(p1, p2), t3 = t2 + knot(p2, p3);
    for (int k = 0; k < perSegment; k++) {
      double t = t1 + (t2 - t1) * k / perSegment;
      auto lerpPt = [](TrackPoint a, TrackPoint b, double ta, double tb, double t) {
        double u = (t - ta) / (tb - ta);
        return TrackPoint{a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u};
      };
      TrackPoint a1 = lerpPt(p0, p1, t0, t1, t), a2 = lerpPt(p1, p2, t1, t2, t), a3 = lerpPt(p2, p3, t2, t3, t);
      TrackPoint b1 = lerpPt(a1, a2, t0, t2, t), b2 = lerpPt(a2, a3, t1, t3, t);
      out.push_back(lerpPt(b1, b2, t1, t2, t));
    }
  }
  return out;
}

// The loop resampled to n points evenly spaced along its length.
inline std::vector<TrackPoint> resample(const std::vector<TrackPoint>& p, double spacing, double* length) {
  size_t n = p.size();
  std::vector<double> cum(n + 1, 0);
  for (size_t i = 0; i < n; i++) {
    TrackPoint a = p[i], b = p[(i + 1) % n];
    cum[i + 1] = cum[i] + std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
  }
  double total = cum[n];
  int count = (int)std::lround(total / spacing);
  std::vector<TrackPoint> out(count);
  size_t j = 0;
  for (int k = 0; k < count; k++) {
    double s = total * k / count;
    while (cum[j + 1] < s) j++;
    double u = (s - cum[j]) / (cum[j + 1] - cum[j]);
    TrackPoint a = p[j], b = p[(j + 1) % n];
    out[k] = {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u};
  }
  if (length) *length = total;
  return out;
}

}  // namespace track_detail

inline const TrackDesign& trackDesign(int index) { return track_detail::designs().at(index); }

inline int trackCount() { return (int)track_detail::designs().size(); }

inline std::vector<double> curvatures(const std::vector<TrackPoint>& line, int window) {
  int n = (int)line.size();
  std::vector<double> raw(n), out(n);
  const int k = 3;  // points each side for the turning angle
  for (int i = 0; i < n; i++) {
    // Curvature of the circle through three points (4 x area / product of
    // the sides): square roots only, so every machine gets the same value.
    TrackPoint a = line[(i - k + n) % n], b = line[i], c = line[(i + k) % n];
    double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y, wx = c.x - a.x, wy = c.y - a.y;
    // Left of direction (tx, ty) is (-ty, tx); a left turn has a positive cross.
    double cross = ux * vy - uy * vx;
    double sides = std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy) * (wx * wx + wy * wy));
    raw[i] = sides > 0 ? 2 * cross / sides : 0;
  }
  for (int i = 0; i < n; i++) {
    double sum = 0;
    for (int j = -window; j <= window; j++) sum += raw[(i + j + n) % n];
    out[i] = sum / (2 * window + 1);
  }
  return out;
}

inline TrackShape buildShape(const TrackDesign& design) {
  std::vector<TrackPoint> dense = track_detail::spline(design.controls, 64);
  std::vector<TrackPoint> line = track_detail::resample(dense, 1.0, nullptr);
  // Relax the spline's uneven bends; straights stay straight.
  int n = (int)line.size();
  for (int pass = 0; pass < 40; pass++) {
    std::vector<TrackPoint> next(n);
    for (int i = 0; i < n; i++) {
      TrackPoint a = line[(i + n - 1) % n], b = line[i], c = line[(i + 1) % n];
      next[i] = {b.x + 0.5 * ((a.x + c.x) * 0.5 - b.x), b.y + 0.5 * ((a.y + c.y) * 0.5 - b.y)};
    }
    line.swap(next);
  }
  double length;
  line = track_detail::resample(line, 1.0, &length);
  n = (int)line.size();
  // The line sits at the point nearest to its control point.
  TrackPoint lc = design.controls.at(design.lineControl);
  int best = 0;
  double bestD = 1e30;
  for (int i = 0; i < n; i++) {
    double d = (line[i].x - lc.x) * (line[i].x - lc.x) + (line[i].y - lc.y) * (line[i].y - lc.y);
    if (d < bestD) bestD = d, best = i;
  }
  const int startBack = 12;  // the car starts this many points before the line
  TrackShape shape;
  shape.name = design.name;
  shape.description = design.description;
  shape.halfWidth = design.halfWidth;
  shape.lineOffset = startBack * length / n;
  shape.centreline.resize(n);
  for (int i = 0; i < n; i++) shape.centreline[i] = line[(best - startBack + i + n) % n];
  return shape;
}

inline TrackShape trackShape(int index) {
  if (index < 0 || index >= trackCount()) throw std::out_of_range("no such track");
  return buildShape(trackDesign(index));
}
