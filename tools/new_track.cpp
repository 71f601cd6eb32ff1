// ravolt-tool new-track LINE OUT.dat: a resource file holding one track of
// its own, built from a centre line (tools/new_track.h).
#include "tools/new_track.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/safe_file.h"
#include "terrain/resource_check.h"
#include "terrain/resource_format.h"
#include "terrain/track_info.h"
#include "tools/generate/content.h"
#include "tools/generate/track_shapes.h"
#include "tools/grey_picture.h"
#include "tools/tool.h"
#include "tools/track_sense.h"

namespace fs = std::filesystem;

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
  d.controls = line.points;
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
  // Other parts of the loop: never crossing, their edges far enough apart for
  // a barrier each and some verge.
  for (int i = 0; i < n; i++)
    for (int j = i + 2; j < n; j++) {
      if (std::min(j - i, n - (j - i)) < 2) continue;
      if (segmentsCross(s.centreline[i], s.centreline[(i + 1) % n], s.centreline[j], s.centreline[(j + 1) % n])) {
        *error = lineText(name, nearestLine(i)) + "the road crosses itself (its part near line " +
                 std::to_string(nearestLine(j)) + ")";
        return false;
      }
    }
  for (int i = 0; i < n; i++)
    for (int j = i + 2; j < n; j++) {
      double clear = half[i] + half[j] + 10;
      if (std::min(j - i, n - (j - i)) < 1.6 * clear + 2) continue;
      double dist = std::hypot(s.centreline[i].x - s.centreline[j].x, s.centreline[i].y - s.centreline[j].y);
      if (dist < clear) {
        *error = lineText(name, nearestLine(i)) + "the road comes within " + cells(dist) + " cells of its part near line " +
                 std::to_string(nearestLine(j)) + " (centres need " + cells(clear) + " apart)";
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
  // The autopilot drives well but not at the limit: its lap is silver, gold
  // asks 5% more, and the qualifying time (bronze) leaves 5% to spare.
  medals[0] = pilotTenths * 95 / 100;
  medals[1] = pilotTenths;
  medals[2] = (pilotTenths * 105 + 99) / 100;
  *qualifying = medals[2];
}

namespace {

int newTrack(int argc, char** argv);

const char* newTrackHelp =
    "LINE is a text file of points 'X Y [WIDTH]', one a line, in map cells: X along camX >> 8\n"
    "(the pictures' rows), Y along camY >> 8 (their columns), 60 to 1939; WIDTH the road's\n"
    "width in cells (8 to 30, default 14); '#' starts a comment. The points make a closed\n"
    "loop in driving order; the start and the lap box lie at the first point, facing the\n"
    "second. A smooth road is laid through them with kerbs, verge, barriers, trees and a\n"
    "stand, gates about every 100 m (at least 6) from barrier to barrier, and the medals\n"
    "(MEDL) and qualifying time from an autopilot lap. A line that crosses itself or comes\n"
    "too near itself, a point off the map or a corner too tight for its width is refused,\n"
    "naming the line of LINE.\n"
    "  --name TEXT      the track's name (at most 64 bytes; default LINE's file name)\n"
    "  --height PICTURE an 8- or 16-bit greyscale PNG of any size as the land (scaled to\n"
    "                   the map, rows along X; black 0 m, white 200 m; no water), the road\n"
    "                   levelled into it\n"
    "  --style S        green (default), canyon, snow or coast: land, colours and sky\n"
    "  --seed N         the land's and trees' random seed (default 1)\n"
    "OUT holds the header pictures and the one track: play it with\n"
    "ravolt --data DIR (OUT as DIR/game2.dat, beside music, screech.wav, thump.wav).";

RAVOLT_SUBCOMMAND(new_track, "new-track", "LINE OUT.dat [--name TEXT] [--height PICTURE] [--style S] [--seed N]",
                  "build a resource file of one track from a centre line", newTrack);

void put32(std::vector<uint8_t>& out, int32_t v) {
  for (int k = 0; k < 4; k++) out.push_back((uint8_t)((uint32_t)v >> (8 * k)));
}

std::vector<uint8_t> infoBytes(const std::vector<int32_t>& info) {
  std::vector<uint8_t> b;
  for (int32_t v : info) put32(b, v);
  return b;
}

int newTrack(int argc, char** argv) {
  static bool helpSet = (new_track_command.help = newTrackHelp, true);
  (void)helpSet;
  if (argc < 3) return usageError(new_track_command);
  const std::string linePath = argv[1], outPath = argv[2];
  NewTrackOptions options;
  options.name = fs::path(linePath).stem().string();
  for (int i = 3; i < argc; i++) {
    std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!value) return usageError(new_track_command);
    i++;
    if (a == "--name") {
      options.name = value;
    } else if (a == "--height") {
      options.heightPath = value;
    } else if (a == "--style") {
      options.style = value;
    } else if (a == "--seed") {
      char* end = nullptr;
      unsigned long v = strtoul(value, &end, 10);
      if (*end || !*value || v > 0xFFFFFFFFul) {
        fprintf(stderr, "new-track: --seed: '%s' is not a whole number from 0 to 4294967295\n", value);
        return 2;
      }
      options.seed = (uint32_t)v;
    } else {
      return usageError(new_track_command);
    }
  }
  if (options.name.empty() || options.name.size() > (size_t)MAX_NAME_BYTES) {
    fprintf(stderr, "new-track: --name: %zu bytes; give 1 to %d\n", options.name.size(), MAX_NAME_BYTES);
    return 2;
  }
  std::string error;
  std::vector<uint8_t> text;
  if (!readRegularFile(linePath, 1 << 20, &text, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  CentreLine line;
  if (!parseCentreLine(std::string(text.begin(), text.end()), linePath, &line, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  fprintf(stderr, "new-track: laying %s (%zu points, %s)\n", options.name.c_str(), line.points.size(),
          options.style.c_str());
  TrackContent track;
  TrackShape shape;
  // A placeholder qualifying time until the autopilot has driven the track.
  if (!buildNewTrack(line, options, linePath, 9999, &track, &error, &shape)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  fprintf(stderr, "new-track: encoding the pictures\n");
  ResourceContent content;
  content.header[0] = encodePng(makeSplash());
  content.header[1] = encodePng(makeSetup());
  content.header[2] = encodePng(makeSetupHelp());
  content.header[3] = encodePng(makeFontStrip());
  content.header[4] = encodePng(makeCar());
  ResourceTrackContent entry;
  entry.record = track.record;
  entry.pictures[2] = encodePng(track.colourMap);
  entry.pictures[3] = encodePng(track.heightMap);
  entry.pictures[4] = encodePng(track.sky);
  track.colourMap = track.heightMap = track.sky = Image();
  entry.pictures[0] = encodePng(makeFront(track.art));
  entry.pictures[1] = encodePng(makeFrontHelp(track.art));
  entry.info = infoBytes(track.info);
  content.tracks.push_back(entry);

  // The autopilot drives a scratch copy; its lap sets the times.
  std::string scratch = (fs::temp_directory_path() / "ravolt-new-track-XXXXXX").string();
  int fd = mkstemp(scratch.data());
  if (fd < 0) {
    fprintf(stderr, "new-track: cannot make a scratch file: %s\n", strerror(errno));
    return 1;
  }
  close(fd);
  std::vector<uint8_t> bytes = serializeResource(content);
  if (!writeFileAtomically(scratch, bytes.data(), bytes.size(), &error)) {
    unlink(scratch.c_str());
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  fprintf(stderr, "new-track: an autopilot lap\n");
  PilotLap lap;
  std::vector<SenseFinding> found = trackSense(scratch.c_str(), 1, &lap);
  unlink(scratch.c_str());
  int errors = 0;
  const TrackInfo built{track.info.data(), (int32)(track.info.size() * 4)};
  for (const SenseFinding& f : found) {
    if (!f.error || f.item == "qualifying") continue;
    // Named by the line of LINE nearest to the item.
    int lineNumber = line.lineNumbers[0];
    int gate = 0;
    if (sscanf(f.item.c_str(), "gate %d", &gate) == 1 && gate >= 1 && gate <= built.gateCount()) {
      const int32* b = built.gateBox(gate - 1);
      lineNumber = lineNearCell(line, shape, (b[0] + b[1]) / 2.0, (b[2] + b[3]) / 2.0);
    }
    fprintf(stderr, "%s: line %d: %s: %s\n", linePath.c_str(), lineNumber, f.item.c_str(), f.text.c_str());
    errors++;
  }
  if (errors || !lap.counted) {
    if (!errors) fprintf(stderr, "%s: the autopilot's lap was not counted\n", linePath.c_str());
    fprintf(stderr, "new-track: %s not written\n", outPath.c_str());
    return 1;
  }
  uint32_t qualifying, medals[3];
  newTrackTimes(lap.tenths, &qualifying, medals);
  track.info[INFO_QUALIFYING] = (int32_t)qualifying;
  track.art.qualifyingTenths = (int32_t)qualifying;
  // The block in the order pack writes it: gates, medals, name.
  {
    int32 n = 0;
    const TrackInfo built{track.info.data(), (int32)(track.info.size() * 4)};
    const int32* g = built.section(SECTION_GATE, &n);
    std::vector<int32_t> gates(g, g + n);
    std::vector<int32_t> info(track.info.begin(), track.info.begin() + INFO_BASE_ENTRIES);
    addInfoSection(&info, SECTION_GATE, gates);
    addInfoSection(&info, SECTION_MEDALS, {(int32_t)medals[0], (int32_t)medals[1], (int32_t)medals[2]});
    addInfoSection(&info, SECTION_NAME, nameEntries(options.name));
    track.info = info;
  }
  content.tracks[0].info = infoBytes(track.info);
  content.tracks[0].pictures[1] = encodePng(makeFrontHelp(track.art));
  bytes = serializeResource(content);
  try {
    writeToolFile(outPath, bytes.data(), bytes.size());
  } catch (const std::exception& e) {
    fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  if (!checkResourceLayout(outPath.c_str(), &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const TrackInfo written{track.info.data(), (int32)(track.info.size() * 4)};
  printf("wrote %s: %s, %d gates, autopilot lap %u.%us, qualifying %u.%us, medals %u %u %u\n", outPath.c_str(),
         options.name.c_str(), written.gateCount(), lap.tenths / 10,
         lap.tenths % 10, qualifying / 10, qualifying % 10, medals[0], medals[1], medals[2]);
  return 0;
}

}  // namespace
