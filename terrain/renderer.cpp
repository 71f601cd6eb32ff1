// placeholder: replaced by the terrain renderer
#include "terrain/renderer.h"
void drawTerrain(GameWindow*) {}
