// placeholder: replaced by sky, compositing and presentation
#include "terrain/renderer.h"
void renderFrame(GameWindow*) {}
void drawSky(GameWindow*) {}
