// The near field of a circuit: how road, kerbs, run-off, barriers, the
// grandstand and trees look from a car's eye a few metres away. The game
// smooths every colour with its neighbours and the renderer filters between
// cells, so detail here is sized in whole cells and its edges are blended
// from exact distances rather than switched cell by cell.
#pragma once
#include <cstdint>

struct Palette {
  uint32_t grass, grassDry, grassDark, verge, earth, rock, rockDark, sand, water, waterDeep, snow;
  uint32_t tree, treeDark, treeLight, asphalt, gravel, kerbRed, kerbWhite, barrierA, barrierB;
  bool conifers;
  bool tyres;  // tyre stacks instead of painted blocks
};

// A raised piece of the circuit's furniture: metres above the road and colour.
struct Piece {
  double height;
  uint32_t colour;
};

// d: metres from the centreline; hw: half the road's width; along: metres
// along the centreline.
uint32_t roadSurface(const Palette& pal, int x, int y, uint32_t seed, double d, double hw);
uint32_t kerbColour(const Palette& pal, int x, int y, uint32_t seed, double along);
uint32_t gravelColour(const Palette& pal, int x, int y, uint32_t seed);
// toBarrier: metres from the cell to the barrier's face.
uint32_t vergeColour(const Palette& pal, int x, int y, uint32_t seed, double along, double d, double hw,
                     double toBarrier);
// depth: metres behind the barrier's face (0 to 2).
Piece barrierPiece(const Palette& pal, int x, int y, uint32_t seed, double along, double depth);
// Stand depth in metres from its front (0 to STAND_DEPTH).
const double STAND_DEPTH = 16.0;
Piece standPiece(const Palette& pal, int x, int y, uint32_t seed, double along, double row);

// One tree's crown over the cell at offset (dx, dy) metres from its trunk.
struct Tree {
  double radius, tall;
  uint32_t id;  // seeds the crown's own noise
};
struct Crown {
  double top;    // metres above the ground; 0: no crown over this cell
  double light;  // 0 (deep shade) to 1 (sunlit)
};
// sun: unit vector towards the sun in (x, y, up).
Crown crownAt(const Tree& tree, bool conifer, double dx, double dy, const double sun[3]);
uint32_t crownColour(const Palette& pal, int x, int y, uint32_t seed, const Crown& crown, bool snowy);
