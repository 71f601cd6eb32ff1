// The default circuits: their designs and their centrelines. Header-only,
// so that tests and other tools can walk the same centrelines.
#pragma once
#include <cmath>
#include <stdexcept>

#include "tools/generate/track_internal.h"

namespace track_detail {

// The later circuits, drawn at their true size (one unit is a metre).
inline void addLaterDesigns(std::vector<TrackDesign>& d) {
  // A cliff-top circuit above the sea at evening, the sun low over the water:
  // a long straight along the edge and a fast, blind run inland.
  TrackDesign e{};
  e.name = "Saltspray Cliffs";
  e.description = "Along the cliff edge into the sunset, then a fast run inland";
  e.controls = {{800, 1150},  {880, 1172}, {960, 1180}, {1040, 1180}, {1110, 1166}, {1160, 1130},
                {1176, 1075}, {1152, 1030}, {1110, 1012}, {1080, 972},  {1090, 920},  {1122, 880},
                {1132, 830},  {1102, 790},  {1040, 790},  {992, 830},   {962, 880},   {920, 902},
                {872, 884},   {830, 902},   {792, 950},   {772, 1020},  {776, 1090}};
  e.lineControl = 2;
  e.halfWidth = 6.5;
  e.verge = 9;
  e.seed = 4404;
  e.baseLevel = 48;
  e.hillHeight = 14;
  e.hillPeriod = 600;
  e.mountainHeight = 120;
  e.ridgeHeight = 0;
  e.waterLevel = 6;
  e.treeDensity = 0.18;
  e.maxGrade = 0.04;
  e.palette = 3;
  e.sunAzimuth = 8;
  e.sunElevation = 19;
  e.cloudCover = 0.38;
  e.skyTop = 0x30407c;
  e.skyMiddle = 0xe89a6a;
  e.seaNx = 0, e.seaNy = 1, e.seaOffset = 1190;
  e.standInside = true;  // the sea side stays open
  e.tint = 0xffe2c0;
  e.glow = 0xffc070;
  e.farHills = 0.5;
  for (TrackPoint& p : e.controls) p = {1000 + (p.x - 1000) * 0.8, 1000 + (p.y - 1000) * 0.8};
  d.push_back(e);

  // A desert canyon: long fast sweepers between terraced walls and one tight
  // chicane that punishes a late brake.
  TrackDesign f{};
  f.name = "Ochre Canyon";
  f.description = "Long fast sweepers between canyon walls and one tight chicane";
  f.controls = {{1000, 740},  {1000, 840}, {1000, 940},  {992, 1040}, {965, 1130}, {910, 1200},
                {830, 1228},  {756, 1200}, {722, 1130},  {742, 1060}, {795, 1010}, {822, 955},
                {822, 915},   {846, 888},  {846, 850},   {858, 800},  {900, 745},  {945, 712}};
  f.lineControl = 2;
  f.halfWidth = 7;
  f.verge = 9;
  f.seed = 5505;
  f.baseLevel = 70;
  f.hillHeight = 20;
  f.hillPeriod = 500;
  f.mountainHeight = 200;
  f.ridgeHeight = 30;
  f.waterLevel = 20;
  f.treeDensity = 0.06;
  f.maxGrade = 0.05;
  f.palette = 4;
  f.sunAzimuth = 250;
  f.sunElevation = 58;
  f.cloudCover = 0.12;
  f.skyTop = 0x3c78c8;
  f.skyMiddle = 0xb8cce0;
  f.canyonDepth = 46;
  f.tint = 0xfff6e8;
  d.push_back(f);

  // A winter pass: a long climb up the valley, then three hairpins down
  // through the pines on snow.
  TrackDesign g{};
  g.name = "Frostpeak Hairpins";
  g.description = "A long climb on snow, then three hairpins down through the pines";
  g.controls = {{1200, 800},  {1150, 760}, {1080, 745}, {1010, 750}, {960, 790},  {950, 860},
                {960, 960},   {962, 1060}, {975, 1120}, {1010, 1135}, {1030, 1100}, {1025, 1000},
                {1025, 900},  {1040, 860}, {1075, 850},  {1092, 890}, {1090, 990},  {1092, 1090},
                {1106, 1130}, {1142, 1140}, {1160, 1100}, {1158, 1000}, {1160, 900}, {1182, 855}};
  g.lineControl = 2;
  g.halfWidth = 5.5;
  g.verge = 6;
  g.seed = 6606;
  g.baseLevel = 150;
  g.hillHeight = 30;
  g.hillPeriod = 450;
  g.mountainHeight = 480;
  g.ridgeHeight = 90;
  g.waterLevel = 130;
  g.lakes = {{1300, 1300, 90, 8}};
  g.treeDensity = 0.6;
  g.maxGrade = 0.09;
  g.palette = 5;
  g.sunAzimuth = 150;
  g.sunElevation = 28;
  g.cloudCover = 0.3;
  g.skyTop = 0x1c4a9c;
  g.skyMiddle = 0x9cc0e8;
  g.tiltX = 0.12;
  g.ambient = 0.62;  // snow throws light into the shadows
  g.treeLine = 230;
  g.tint = 0xeef4ff;
  // Shorter legs, the same room between them.
  for (TrackPoint& p : g.controls) p.y = 950 + (p.y - 950) * 0.7;
  d.push_back(g);
}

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
  addLaterDesigns(d);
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
