// The renderer written plainly from its rules, one column after another in
// each distance band, with no shortcut: the oracle that the fast renderer
// must match bit for bit, and the benchmark's baseline.
#pragma once
class GameWindow;

// The same frame as renderFrame: overlay sizing, menu-mode presentation, or
// terrain then sky, then the interlace phase advanced.
void renderFrameStraightforward(GameWindow* window);
void drawTerrainStraightforward(GameWindow* window);
void drawSkyStraightforward(GameWindow* window);
