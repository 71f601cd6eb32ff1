// placeholder: replaced by the renderer benchmark
#include "tools/bench.h"
int benchRender(voxel*, int) { return 0; }
