#include "tools/generate/closeup.h"

#include <algorithm>
#include <cmath>

#include "tools/generate/noise.h"
#include "tools/generate/track_internal.h"

using noise::clamp01;
using noise::smoothstep;

namespace {

// Grain that keeps some body through the game's smoothing: one part from
// the cell itself, one from a lattice of three cells, so neighbours agree a
// little instead of averaging each other away.
double grain(int x, int y, uint32_t seed) {
  return 0.6 * (noise::unit(x, y, seed) - 0.5) * 2 + 0.4 * noise::value(x, y, 3, seed + 1);
}

// Cover of a stripe of the given width centred at c, from the exact
// position v: 1 inside, 0 outside, blended across one cell at each edge.
double stripe(double v, double c, double width) {
  return clamp01(width * 0.5 + 0.5 - std::fabs(v - c));
}

}  // namespace

uint32_t roadSurface(const Palette& pal, int x, int y, uint32_t seed, double d, double hw) {
  // Fine aggregate and wide, soft patches of older and newer tarmac; no
  // hard-edged patches or seams across the road, which the near rows of the
  // view would stretch into bands.
  double f = 1.0 + 0.07 * grain(x, y, seed + 301) + 0.05 * noise::fbm(x, y, 36, 3, 0.5, seed + 303);
  if (noise::unit(x, y, seed + 305) > 0.94) f += 0.08;  // a pale stone
  // Rubber laid down on the racing line, fading out towards the edges.
  f -= 0.07 * (1 - smoothstep(1.0, 3.0, d));
  uint32_t col = trackShade(pal.asphalt, f);
  // White edge lines a little inside the edge, wide enough to stay white
  // after smoothing.
  double line = std::min(1.0, 1.2 * stripe(d, hw - 0.9, 1.2));
  if (line > 0) col = trackMix(col, trackShade(0xf4f4f0, 1.0 + 0.03 * grain(x, y, seed + 307)), line);
  return col;
}

uint32_t kerbColour(const Palette& pal, int x, int y, uint32_t seed, double along) {
  // Two-metre stripes whose ends are blended, so they keep their length at
  // any angle to the cells.
  double u = along / 2.0, t = u - std::floor(u);
  double red = smoothstep(0.0, 0.12, t) * (1 - smoothstep(0.5, 0.62, t));
  uint32_t col = trackMix(pal.kerbWhite, pal.kerbRed, red);
  return trackShade(col, 0.96 + 0.06 * grain(x, y, seed + 311));
}

uint32_t gravelColour(const Palette& pal, int x, int y, uint32_t seed) {
  // Coarse and loose: strong grain, dark and pale stones, no stripes.
  double f = 0.95 + 0.16 * grain(x, y, seed + 321) + 0.08 * noise::fbm(x, y, 14, 2, 0.5, seed + 323);
  double u = noise::unit(x, y, seed + 325);
  if (u > 0.9) f -= 0.16;
  else if (u < 0.08) f += 0.12;
  return trackShade(pal.gravel, f);
}

uint32_t vergeColour(const Palette& pal, int x, int y, uint32_t seed, double along, double d, double hw,
                     double toBarrier) {
  // Mowing stripes across the verge mark the distance travelled; tufts and
  // grain make the grass read as grass close up.
  int band = (int)std::floor(along / 5.0);
  double f = ((band & 1) ? 1.06 : 0.94) + 0.08 * grain(x, y, seed + 331) +
             0.06 * noise::fbm(x, y, 48, 3, 0.5, seed + 333) + 0.05 * noise::value(x, y, 2.5, seed + 335);
  uint32_t col = trackShade(pal.verge, f);
  // Worn earth where wheels drop off the edge, and the shadow at the
  // barrier's foot, so the wall stands on the ground.
  col = trackMix(col, pal.earth, 0.35 * (1 - smoothstep(hw + 0.4, hw + 1.8, d)));
  col = trackShade(col, 1.0 - 0.3 * (1 - smoothstep(0.0, 1.2, toBarrier)));
  return col;
}

Piece barrierPiece(const Palette& pal, int x, int y, uint32_t seed, double along, double depth) {
  // Two rows: the face and, a little higher behind it, a top rail, so the
  // wall shows a face with an edge at any distance.
  bool face = depth < 1.0;
  if (pal.tyres) {
    // Stacks of old tyres: near-black rubber, every fourth stack painted.
    int stack = (int)std::floor(along / 1.0);
    uint32_t col = (stack % 4 == 0) ? pal.barrierA : ((stack & 1) ? 0x2c2c2e : 0x1a1a1c);
    col = trackShade(col, 0.92 + 0.1 * grain(x, y, seed + 341));
    if (!face) col = trackShade(col, 0.6);  // the hole at the top of each stack
    return {face ? 9.0 / 8 : 10.0 / 8, col};
  }
  if (!face) return {11.0 / 8, trackShade(0x3a3a40, 0.95 + 0.08 * grain(x, y, seed + 343))};
  // Painted blocks two metres long, blended at their ends.
  double u = along / 2.0, t = u - std::floor(u);
  double a = smoothstep(0.0, 0.1, t) * (1 - smoothstep(0.5, 0.6, t));
  uint32_t col = trackMix(pal.barrierB, pal.barrierA, a);
  return {9.0 / 8, trackShade(col, 0.95 + 0.05 * grain(x, y, seed + 345))};
}

Piece standPiece(const Palette& pal, int x, int y, uint32_t seed, double along, double row) {
  const double tierDepth = 1.6, tierRise = 0.9, roofAt = 12.4;
  double roofHeight = 1.2 + std::floor(roofAt / tierDepth) * tierRise + 3.6;
  if (row >= roofAt) {
    // The roof seen from the track: its dark underside, then the fascia in
    // the stand's colours along the top.
    // One height for the whole roof, and deep: a ridge only a cell or two
    // wide stands up in teeth under the filter wherever it runs slantwise
    // to the cells.
    if (row < 14.8) return {roofHeight, trackShade(0x34343c, 0.95 + 0.06 * grain(x, y, seed + 353))};
    uint32_t col = (int)std::floor(along / 6.0) & 1 ? 0xf0f0f0 : pal.barrierA;
    return {roofHeight, col};
  }
  int tier = (int)std::floor(row / tierDepth);
  double h = 1.2 + tier * tierRise;
  if (std::fmod(row, tierDepth) < 0.55) return {h, trackShade(0x9a9aa0, 0.95 + 0.06 * grain(x, y, seed + 355))};
  // Seats in the stand's colour, most of them taken; the crowd in muted
  // clothes, so that from afar the tiers read as rows, not as a rainbow.
  static const uint32_t crowd[] = {0x2a2a34, 0x4a5a7a, 0xe4e0d8, 0xb03a30, 0xc8a888, 0x62646a, 0x3a4a3a};
  uint32_t seat = trackShade(pal.barrierA == 0xe0c020 ? 0x3060c0 : pal.barrierA, 0.8);
  uint32_t col = noise::unit(x, y, seed + 357) < 0.62 ? crowd[noise::hash(x, y, seed + 359) % 7] : seat;
  // Each tier a little darker at the back, under the one above.
  col = trackShade(col, 1.0 - 0.12 * clamp01((std::fmod(row, tierDepth) - 0.55) / 1.05));
  return {h, col};
}

Crown crownAt(const Tree& tree, bool conifer, double dx, double dy, const double sun[3]) {
  double r = std::sqrt(dx * dx + dy * dy) / tree.radius;
  // A ragged edge: the crown's outline wanders with the direction round the
  // trunk and a few rim cells are left open.
  double rim = 1.0 + 0.22 * noise::value(dx * 1.7 + 50, dy * 1.7 + 50, 1.3, tree.id);
  if (r >= rim) return {0, 0};
  double q = r / rim;
  double prof, nz, whorlShade = 0;
  if (conifer) {
    // Tiers of branches: a cone with a step at each whorl.
    double cone = 1 - q;
    double whorl = cone * 4 - std::floor(cone * 4);
    prof = cone - 0.2 * whorl;
    nz = 0.55;
    whorlShade = 0.35 * whorl;  // each tier's underside in its own shadow
  } else {
    prof = std::sqrt(std::max(0.0, 1 - q * q));
    nz = prof;
  }
  // Clumps of leaves raise and lower the surface a little.
  double clump = noise::value(dx + 80, dy + 80, 2.2, tree.id + 1);
  // and single twigs stick out, so the outline is never a clean curve.
  double twig = noise::unit((int)std::floor(dx * 2 + 100), (int)std::floor(dy * 2 + 100), tree.id + 2) - 0.5;
  double top = tree.tall * (0.35 + 0.65 * prof) * (1 + 0.16 * clump + 0.12 * twig);
  // Light from the direction the surface faces, and a darker core where the
  // crown is deep.
  double nx = dx / tree.radius, ny = dy / tree.radius;
  double nl = std::sqrt(nx * nx + ny * ny + nz * nz);
  double facing = nl > 0 ? (nx * sun[0] + ny * sun[1] + nz * sun[2]) / nl : sun[2];
  double light = clamp01(0.4 + 0.5 * facing + 0.35 * clump - whorlShade - 0.15 * (1 - prof));
  return {top, light};
}

uint32_t crownColour(const Palette& pal, int x, int y, uint32_t seed, const Crown& crown, bool snowy) {
  double l = clamp01(crown.light + 0.3 * (noise::unit(x, y, seed + 361) - 0.5));
  uint32_t col = l < 0.5 ? trackMix(pal.treeDark, pal.tree, l * 2) : trackMix(pal.tree, pal.treeLight, l * 2 - 1);
  if (snowy && noise::value(x, y, 1.7, seed + 363) + 0.8 * l > 0.5)
    col = trackMix(col, trackShade(pal.snow, 0.78 + 0.22 * l), 0.85);
  return col;
}
