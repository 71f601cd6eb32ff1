// The bitmap text writer: the only way the game draws text.
#pragma once
#include "shell/platform/be_types.h"
class voxel;

// 75 glyph characters and a terminating zero; glyph number = position.
extern char chars[76];
// Start-up's edit of the table: entries 62..71 become ! " £ $ % ^ & * ( ).
void prepareCharTable();

// Writes text into the overlay (640 words per row, row 0 at the bottom), the
// bottom-left of the first glyph at (x, y). Ink is colour + 0x01000000; other
// pixels of a glyph cell get background unless it is 0xFFFFFFFF. scale 1 draws
// 23 x 36 glyphs, 2 half size.
void drawString(voxel* world, const char* text, uint32* overlay, int32 x, int32 y,
                uint32 colour, uint32 background, int32 scale);
