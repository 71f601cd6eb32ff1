// Terrain preparation and the pieces of the resource file readers that the
// tools and tests reach directly: lighting and smoothing (a fast version and
// the plain one it must equal bit for bit), and picture record reading.
#pragma once
#include <cstdint>
#include "terrain/voxel.h"

class BFile;
class BBitmap;

// Bakes light into the colour planes from the slopes of heightMap; nothing
// happens when normalSpan <= 0. Sets loadProgress to 30 + x / 58 after row x.
void lightTerrain(voxel* world, double lightY, double lightX, double lightZ, int ambient,
                  int normalSpan);
// Weighted box filter over the colour planes, in place, writing one row
// behind; nothing happens when smoothRadius <= 0. Progress 65 + x / 58.
void smoothTerrain(voxel* world, int smoothRadius, int smoothWeight);

// The same two steps written plainly, cell by cell (the tests' reference and
// the benchmark's baseline).
void lightTerrainStraightforward(voxel* world, double lightY, double lightX, double lightZ,
                                 int ambient, int normalSpan);
void smoothTerrainStraightforward(voxel* world, int smoothRadius, int smoothWeight);

// Light factor of one cell from its whole-cell height differences p (along y)
// and q (along x); 65536 = full brightness. Shared by both lightings so that
// the conversion of out-of-range products is the same.
int64_t lightFactorFromSlope(double S, double R, double lightY, double lightX, double lightZ,
                             int ambient);

// Called with every new loadProgress value (after it is stored), or null.
// The dump tool records the sequence through it.
extern void (*loadProgressObserver)(int32 value);
// Stores value into world->loadProgress (release order) when it changes.
void setLoadProgress(voxel* world, int32 value);

// Reads a picture record of `size` bytes at the file's position, capped at
// what is left in the file (a negative size reads nothing), and decodes it.
// Null when it does not decode or is not width x height.
BBitmap* readPictureRecord(BFile* file, int32 size, int32 width, int32 height);
// Reads `size` bytes (capped like above) into block; returns the count read.
int64_t readRecordBytes(BFile* file, int32 size, uint8_t** block);
// Decodes a block read by readRecordBytes; null unless it is width x height.
BBitmap* decodeRecord(const uint8_t* block, int64_t length, int32 width, int32 height);

// Reads up to five records of the given sizes back to back, then decodes
// them side by side; out[i] is null where record i is not dims[i].
void readPictureRecords(BFile* file, const int32* sizes, int count, const int32 (*dims)[2],
                        BBitmap** out);

// Picture storage rules: a decoded 640 x 480 picture into overlay layout
// (top row to row 479, top byte cleared; for the car a depth byte of 1 on
// every non-black word), and the font strip (blue byte, top row to row 35).
void storeScreenPicture(uint32* target, const BBitmap* bitmap, bool car);
void storeFontStrip(uint8* target, const BBitmap* bitmap);
