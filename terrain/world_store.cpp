// placeholder: replaced by the world store's implementation
#include "terrain/voxel.h"
_trackData td;
const char* resourceFileName = "game2.dat";
voxel::voxel() : resourceFile(nullptr), loadProgress(0) {}
voxel::voxel(_trackData*, char**) : resourceFile(nullptr), loadProgress(0) {}
voxel::~voxel() {}
bool voxel::loadFront(_trackData*, char**) { return false; }
void voxel::load(double, double, double, int, int, int, int) {}
