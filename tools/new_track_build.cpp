// new-track's builder: the centre line read, checked and laid (tools/new_track.h).
#include "tools/new_track.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "terrain/track_info.h"
#include "tools/generate/content.h"
#include "tools/generate/medals.h"
#include "tools/generate/track_shapes.h"
#include "tools/grey_picture.h"

namespace {

std::string lineText(const std::string& name, int number) { return name + ": line " + std::to_string(number) + ": "; }

std::string cells(double v) {
  char t[32];
  snprintf(t, sizeof t, "%.0f", v);
  return t;
}

// Segments a-b and c-d cross (touching ends count as crossing).
bool segmentsCross(TrackPoint a, TrackPoint b, TrackPoint c, TrackPoint d) {
  auto side = [](TrackPoint p, TrackPoint q, TrackPoint r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
  double d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
  return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

// Where each point of LINE lies on the smoothed loop: the nearest centreline
// index, searched forwards from the point before, so that points at one
// place (a crossing) keep their order.
std::vector<int> controlIndices(const CentreLine& line, const std::vector<TrackPoint>& loop) {
  const int n = (int)loop.size();
  std::vector<int> at(line.points.size());
  int from = 0;
  for (size_t k = 0; k < line.points.size(); k++) {
    TrackPoint c = line.points[k], before = line.points[(k + line.points.size() - 1) % line.points.size()];
    int reach = k == 0 ? n : (int)(3 * std::hypot(c.x - before.x, c.y - before.y)) + 20;
    double best = 1e300;
    int bestAt = from;
    for (int j = 0; j < std::min(reach, n); j++) {
      int i = (from + j) % n;
      double d = std::hypot(loop[i].x - c.x, loop[i].y - c.y);
      if (d < best) best = d, bestAt = i;
    }
    at[k] = bestAt;
    from = bestAt;
  }
  return at;
}

// The line of LINE whose leg holds centreline point i (its point the last at
// or before i along the loop).
int legOf(const CentreLine& line, const std::vector<int>& at, int n, int i) {
  size_t best = 0;
  int bestD = n;
  for (size_t k = 0; k < at.size(); k++) {
    int d = ((i - at[k]) % n + n) % n;
    if (d < bestD) bestD = d, best = k;
  }
  return line.lineNumbers[best];
}

// The line of LINE whose point lies nearest along the loop to centreline point i.
int lineOf(const CentreLine& line, const std::vector<int>& at, int n, int i) {
  size_t best = 0;
  int bestD = n;
  for (size_t k = 0; k < at.size(); k++) {
    int d = std::abs(at[k] - i);
    d = std::min(d, n - d);
    if (d < bestD) bestD = d, best = k;
  }
  return line.lineNumbers[best];
}

}  // namespace

bool parseCentreLine(const std::string& text, const std::string& name, CentreLine* out, std::string* error) {
  *out = CentreLine{};
  std::istringstream in(text);
  std::string row;
  int number = 0;
  while (std::getline(in, row)) {
    number++;
    size_t hash = row.find('#');
    if (hash != std::string::npos) row.resize(hash);
    std::istringstream words(row);
    std::vector<std::string> parts;
    for (std::string w; words >> w;) parts.push_back(w);
    if (parts.empty()) continue;
    double v[3] = {0, 0, DEFAULT_ROAD_WIDTH};
    bool ok = parts.size() == 2 || parts.size() == 3;
    for (size_t k = 0; ok && k < parts.size(); k++) {
      char* end = nullptr;
      v[k] = strtod(parts[k].c_str(), &end);
      ok = *end == 0 && std::isfinite(v[k]);
    }
    if (!ok) {
      *error = lineText(name, number) + "expected X Y [WIDTH] (numbers), not '" + row + "'";
      return false;
    }
    if (v[0] < 0 || v[0] >= MAP_SIZE || v[1] < 0 || v[1] >= MAP_SIZE) {
      *error = lineText(name, number) + "point (" + parts[0] + ", " + parts[1] + ") lies off the map (0 to " +
               std::to_string(MAP_SIZE - 1) + ")";
      return false;
    }
    if (v[0] < MAP_MARGIN || v[0] >= MAP_SIZE - MAP_MARGIN || v[1] < MAP_MARGIN || v[1] >= MAP_SIZE - MAP_MARGIN) {
      *error = lineText(name, number) + "point (" + parts[0] + ", " + parts[1] + ") lies too near the map's edge (" +
               std::to_string(MAP_MARGIN) + " to " + std::to_string(MAP_SIZE - MAP_MARGIN - 1) + ")";
      return false;
    }
    if (v[2] < MIN_ROAD_WIDTH || v[2] > MAX_ROAD_WIDTH) {
      *error = lineText(name, number) + "width " + parts[2] + " outside " + cells(MIN_ROAD_WIDTH) + " to " +
               cells(MAX_ROAD_WIDTH) + " cells";
      return false;
    }
    if (!out->points.empty()) {
      TrackPoint last = out->points.back();
      if (std::hypot(last.x - v[0], last.y - v[1]) < 4) {
        *error = lineText(name, number) + "less than 4 cells from the point before (line " +
                 std::to_string(out->lineNumbers.back()) + ")";
        return false;
      }
    }
    out->points.push_back({v[0], v[1]});
    out->widths.push_back(v[2]);
    out->lineNumbers.push_back(number);
  }
  if (out->points.size() < 4) {
    *error = name + ": " + std::to_string(out->points.size()) + " points; a loop needs at least 4";
    return false;
  }
  return true;
}

int newTrackGateCount(int points) { return std::clamp((int)std::lround(points / 100.0), 6, (int)MAX_GATES); }

bool layoutCentreLine(const CentreLine& line, const NewTrackOptions& options, const std::string& name,
                      TrackDesign* design, TrackShape* shape, std::string* error) {
  // Each style starts from the campaign's track of that country.
  int base = options.style == "green"    ? 0
             : options.style == "coast"  ? 3
             : options.style == "canyon" ? 4
             : options.style == "snow"   ? 5
                                         : -1;
  if (base < 0) {
    *error = "new-track: --style: '" + options.style + "' is none of green, canyon, snow, coast";
    return false;
  }
  TrackDesign d = trackDesign(base);
  d.name = "";
  d.description = "";
  // A long leg gets points 60 cells from its ends and at most 150 apart
  // between, so that the spline keeps it straight instead of bowing it out
  // between the corners (which keep the round the points give them).
  d.controls.clear();
  for (size_t k = 0; k < line.points.size(); k++) {
    TrackPoint a = line.points[k], b = line.points[(k + 1) % line.points.size()];
    double len = std::hypot(b.x - a.x, b.y - a.y);
    d.controls.push_back(a);
    if (len <= 150) continue;
    int pieces = (int)std::ceil((len - 120) / 150);
    for (int j = 0; j <= pieces; j++) {
      double t = (60 + (len - 120) * j / pieces) / len;
      d.controls.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    }
  }
  d.lineControl = 0;
  d.seed = options.seed;
  d.lakes.clear();  // the campaign's lakes lie where its own circuit leaves room
  double sum = 0;
  for (double w : line.widths) sum += w;
  d.halfWidth = sum / (double)line.widths.size() / 2;
  if (d.seaNx != 0 || d.seaNy != 0) {
    // The sea beyond the circuit's far side along the design's direction.
    double far = -1e9;
    for (TrackPoint p : line.points) far = std::max(far, p.x * d.seaNx + p.y * d.seaNy);
    d.seaOffset = far + 70;
  }
  TrackShape s = buildShape(d);
  const int n = (int)s.centreline.size();
  if (n < 300) {
    *error = name + ": the loop is " + std::to_string(n) + " cells long; a track needs at least 300";
    return false;
  }
  // The road's half width along the loop: each point's from the two nearest
  // points of LINE, weighted by nearness, then eased along the road.
  std::vector<double> half(n);
  for (int i = 0; i < n; i++) {
    TrackPoint p = s.centreline[i];
    double d1 = 1e300, d2 = 1e300;
    size_t k1 = 0, k2 = 0;
    for (size_t k = 0; k < line.points.size(); k++) {
      double dd = std::hypot(line.points[k].x - p.x, line.points[k].y - p.y);
      if (dd < d1) d2 = d1, k2 = k1, d1 = dd, k1 = k;
      else if (dd < d2) d2 = dd, k2 = k;
    }
    half[i] = (line.widths[k1] * d2 + line.widths[k2] * d1) / (d1 + d2 + 1e-9) / 2;
  }
  bool varies = false;
  for (double w : line.widths) varies |= w != line.widths[0];
  if (varies) {
    std::vector<double> eased(n);
    for (int i = 0; i < n; i++) {
      double acc = 0;
      for (int j = -20; j <= 20; j++) acc += half[(i + j + n) % n];
      eased[i] = acc / 41;
    }
    s.halfWidths = eased;
  } else {
    half.assign(n, d.halfWidth);
  }
  const std::vector<int> at = controlIndices(line, s.centreline);
  auto nearestLine = [&](int i) { return lineOf(line, at, n, i); };
  auto leg = [&](int i) { return legOf(line, at, n, i); };
  // Other parts of the loop: never crossing, their edges far enough apart for
  // a barrier each and some verge.
  for (int i = 0; i < n; i++)
    for (int j = i + 2; j < n; j++) {
      if (std::min(j - i, n - (j - i)) < 2) continue;
      if (segmentsCross(s.centreline[i], s.centreline[(i + 1) % n], s.centreline[j], s.centreline[(j + 1) % n])) {
        *error = lineText(name, leg(i)) + "the road from this point crosses itself (the leg from line " +
                 std::to_string(leg(j)) + ")";
        return false;
      }
    }
  for (int i = 0; i < n; i++)
    for (int j = i + 2; j < n; j++) {
      double clear = half[i] + half[j] + 10;
      if (std::min(j - i, n - (j - i)) < 1.6 * clear + 2) continue;
      double dist = std::hypot(s.centreline[i].x - s.centreline[j].x, s.centreline[i].y - s.centreline[j].y);
      if (dist < clear) {
        *error = lineText(name, leg(i)) + "the road from this point comes within " + cells(dist) +
                 " cells of the leg from line " + std::to_string(leg(j)) + " (centres need " + cells(clear) + " apart)";
        return false;
      }
    }
  // Corners: the radius must leave room for the road's inner half and a kerb.
  std::vector<double> curv = curvatures(s.centreline, 4);
  for (int i = 0; i < n; i++) {
    double need = 2 * half[i];
    if (std::fabs(curv[i]) * need > 1) {
      *error = lineText(name, nearestLine(i)) + "a corner of radius " + cells(1 / std::fabs(curv[i])) +
               " cells is too tight for a road " + cells(2 * half[i]) + " wide (at least " + cells(need) + ")";
      return false;
    }
  }
  *design = d;
  *shape = s;
  return true;
}

int lineNearCell(const CentreLine& line, const TrackShape& shape, double x, double y) {
  const int n = (int)shape.centreline.size();
  int best = 0;
  double bestD = 1e300;
  for (int i = 0; i < n; i++) {
    double d = std::hypot(shape.centreline[i].x - x, shape.centreline[i].y - y);
    if (d < bestD) bestD = d, best = i;
  }
  return lineOf(line, controlIndices(line, shape.centreline), n, best);
}

bool buildNewTrack(const CentreLine& line, const NewTrackOptions& options, const std::string& name,
                   int32_t qualifyingTenths, TrackContent* out, std::string* error, TrackShape* shapeOut) {
  TrackDesign design;
  TrackShape shape;
  if (!layoutCentreLine(line, options, name, &design, &shape, error)) return false;
  if (shapeOut) *shapeOut = shape;
  design.name = options.name.c_str();
  std::string description = "Built from a centre line, " + options.style + " country";
  design.description = description.c_str();
  TrackBuild build;
  build.number = 0;
  build.qualifyingTenths = qualifyingTenths;
  build.gates = newTrackGateCount((int)shape.centreline.size());
  build.coarseLand = true;
  std::vector<float> land;
  if (!options.heightPath.empty()) {
    GreyPicture picture;
    if (!readGreyPng(options.heightPath, &picture, error)) return false;
    // Scaled to the map, bilinear; picture rows run along x as the maps' do.
    land.resize((size_t)MAP_CELLS);
    float low = 1e9f;
    for (int x = 0; x < MAP_SIZE; x++) {
      double fy = (x + 0.5) * picture.height / MAP_SIZE - 0.5;
      int y0 = std::clamp((int)std::floor(fy), 0, picture.height - 1), y1 = std::min(y0 + 1, picture.height - 1);
      double ty = std::clamp(fy - y0, 0.0, 1.0);
      for (int y = 0; y < MAP_SIZE; y++) {
        double fx = (y + 0.5) * picture.width / MAP_SIZE - 0.5;
        int x0 = std::clamp((int)std::floor(fx), 0, picture.width - 1), x1 = std::min(x0 + 1, picture.width - 1);
        double tx = std::clamp(fx - x0, 0.0, 1.0);
        auto at = [&](int r, int c) { return (double)picture.value[(size_t)r * picture.width + c]; };
        double v = (at(y0, x0) * (1 - tx) + at(y0, x1) * tx) * (1 - ty) + (at(y1, x0) * (1 - tx) + at(y1, x1) * tx) * ty;
        float h = (float)(v * HEIGHT_PICTURE_METRES + 1);
        land[(size_t)x * MAP_SIZE + y] = h;
        low = std::min(low, h);
      }
    }
    // The picture is the land as it is: no water below it, no sea.
    design.waterLevel = low - 10;
    design.seaNx = design.seaNy = 0;
    build.landscape = &land;
  }
  try {
    *out = buildTrack(design, shape, build);
  } catch (const TrackBuildError& e) {
    *error = lineText(name, lineOf(line, controlIndices(line, shape.centreline), (int)shape.centreline.size(), e.point)) +
             e.what();
    return false;
  } catch (const std::exception& e) {
    *error = name + ": " + e.what();
    return false;
  }
  return true;
}

void newTrackTimes(uint32_t pilotTenths, uint32_t* qualifying, uint32_t medals[3]) {
  // As the campaign's tracks: the qualifying time 8 % above the autopilot's
  // lap (they stand 7 to 9.5 % above), gold that lap, bronze the pass mark.
  *qualifying = (pilotTenths * 108 + 99) / 100;
  std::vector<int32_t> m = medalEntries((int32_t)pilotTenths, (int32_t)*qualifying);
  for (int k = 0; k < 3; k++) medals[k] = (uint32_t)m[(size_t)k];
}

