// The race view and the screens' presentation, drawn into the window's
// frame buffer with drawLock held.
#pragma once
#include "shell/platform/be_types.h"
class GameWindow;

// One whole frame: keeps the overlay sized to the window, then presents the
// overlay alone (menu mode) or draws terrain, sky and overlay.
void renderFrame(GameWindow* window);

// Frees the renderer's per-window tables (the window's destructor).
void releaseRenderCache(GameWindow* window);
// Frees the overlay, whichever way it was made (the window's destructor).
void releaseOverlay(GameWindow* window);

// The pieces of renderFrame, for drawing one race frame's columns on several
// threads: prepare once (false: nothing to draw, or menu mode presented),
// then any split of [0, W) into ranges over renderColumns, then finish.
// A menu-mode frame also sizes the renderer's tables and the calling
// thread's scratch once (a track is loaded while the screens show), so the
// race frames that follow on that thread allocate nothing.
bool renderFramePrepare(GameWindow* window);
void renderColumns(GameWindow* window, int32 first, int32 end);
void renderFrameFinish(GameWindow* window);

// The renderer keeps a coarse table of the highest terrain per map block to
// skip samples that cannot show. It is rebuilt after any menu-mode frame (the
// only time a track is loaded); whoever rewrites the terrain while the race
// view is drawn must call this.
void invalidateTerrainCache(GameWindow* window);
