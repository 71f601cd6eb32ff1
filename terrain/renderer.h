// The race view and the screens' presentation, drawn into the window's
// frame buffer with drawLock held.
#pragma once
class GameWindow;

// One whole frame: keeps the overlay sized to the window, then presents the
// overlay alone (menu mode) or draws terrain, sky and overlay.
void renderFrame(GameWindow* window);
// The terrain of one race frame, band by band in distance.
void drawTerrain(GameWindow* window);
// Everything above the terrain in the columns of this frame.
void drawSky(GameWindow* window);
