// The world store and the readers of the resource file's header and of each
// track's front part. The file position is the only cursor; the readers trust
// the file's structure (the game checks it before opening its window) but
// never read past a buffer or allocate more than the file still holds.
#include <cstring>
#include <memory>
#include <new>
#include "shell/platform/be_kernel.h"
#include "shell/platform/be_storage.h"
#include "terrain/picture_header.h"
#include "terrain/prepare.h"
#include "terrain/track_info.h"
#include "terrain/voxel.h"

_trackData td;                            // the current track's record, read by loadFront
const char* resourceFileName = "game2.dat";  // resource file opened by the world store
int32 firstTrackIndex = 0;

void (*loadProgressObserver)(int32 value) = nullptr;

void setLoadProgress(voxel* world, int32 value) {
  if (world->loadProgress.load(std::memory_order_relaxed) == value) return;
  world->loadProgress.store(value, std::memory_order_release);
  if (loadProgressObserver) loadProgressObserver(value);
}

// Bytes between the file position and its end (0 when unknown).
static int64_t bytesLeft(BFile* file) {
  off_t size = 0, at = file->Position();
  if (file->GetSize(&size) != B_OK || at < 0 || size < at) return 0;
  return (int64_t)(size - at);
}

int64_t readRecordBytes(BFile* file, int32 size, uint8_t** block) {
  *block = nullptr;
  if (!file || size <= 0) return 0;
  int64_t want = size;
  int64_t left = bytesLeft(file);
  if (want > left) want = left;
  if (want <= 0) return 0;
  uint8_t* b = new uint8_t[(size_t)want];
  int64_t got = 0;
  while (got < want) {
    ssize_t n = file->Read(b + got, (size_t)(want - got));
    if (n <= 0) break;
    got += n;
  }
  *block = b;
  return got;
}

BBitmap* decodeRecord(const uint8_t* block, int64_t length, int32 width, int32 height) {
  if (!block || length <= 0) return nullptr;
  // Sized from its own header first: a picture that is not exactly the size
  // its record holds, or that ends early, is never given to a decoder.
  PictureHeader header = readPictureHeader(block, (size_t)length);
  if (!header.whole || header.width != width || header.height != height) return nullptr;
  BMemoryIO stream(block, (size_t)length);
  BBitmap* bitmap = BTranslationUtils::GetBitmap(&stream, nullptr);
  if (bitmap && (bitmap->Width() != width || bitmap->Height() != height)) {
    delete bitmap;
    bitmap = nullptr;
  }
  return bitmap;
}

BBitmap* readPictureRecord(BFile* file, int32 size, int32 width, int32 height) {
  uint8_t* block;
  int64_t length = readRecordBytes(file, size, &block);
  BBitmap* bitmap = decodeRecord(block, length, width, height);
  delete[] block;
  return bitmap;
}

void storeScreenPicture(uint32* target, const BBitmap* bitmap, bool car) {
  if (!bitmap) return;
  const uint32* bits = (const uint32*)bitmap->Bits();
  for (int32 r = 0; r < SCREEN_H; r++) {
    const uint32* from = bits + (size_t)r * SCREEN_W;
    uint32* to = target + (size_t)(SCREEN_H - 1 - r) * SCREEN_W;
    for (int32 c = 0; c < SCREEN_W; c++) {
      uint32 word = from[c] & 0x00FFFFFF;
      if (car && word != 0) word |= 0x01000000;  // in front of all terrain
      to[c] = word;
    }
  }
}

void storeFontStrip(uint8* target, const BBitmap* bitmap) {
  if (!bitmap) return;
  const uint32* bits = (const uint32*)bitmap->Bits();
  for (int32 r = 0; r < FONT_H; r++)
    for (int32 c = 0; c < FONT_W; c++)
      target[(size_t)(FONT_H - 1 - r) * FONT_W + c] = (uint8)bits[(size_t)r * FONT_W + c];
}

// Reads and decodes `count` records of the given sizes one after the other on
// this thread, each record's bytes released before the next is read.
void readPictureRecords(BFile* file, const int32* sizes, int count, const int32 (*dims)[2],
                        BBitmap** out) {
  for (int i = 0; i < count; i++) out[i] = readPictureRecord(file, sizes[i], dims[i][0], dims[i][1]);
}

// Reads one little-endian int32; 0 when the file ends first.
static int32 readWord(BFile* file) {
  int32 v = 0;
  if (file->Read(&v, 4) != 4) v = 0;
  return v;
}

static void clearStore(voxel* w) {
  memset(w->heightMap, 0, sizeof w->heightMap);
  memset(w->redPlane, 0, sizeof w->redPlane);
  memset(w->greenPlane, 0, sizeof w->greenPlane);
  memset(w->bluePlane, 0, sizeof w->bluePlane);
  memset(w->skyImage, 0, sizeof w->skyImage);
  memset(w->frontImage, 0, sizeof w->frontImage);
  memset(w->frontHelpImage, 0, sizeof w->frontHelpImage);
  memset(w->setupImage, 0, sizeof w->setupImage);
  memset(w->setupHelpImage, 0, sizeof w->setupHelpImage);
  memset(w->splashImage, 0, sizeof w->splashImage);
  memset(w->carImage, 0, sizeof w->carImage);
  memset(w->fontBitmap, 0, sizeof w->fontBitmap);
  memset(w->columnTop, 0, sizeof w->columnTop);
  w->camX = w->camY = w->camZ = w->camAngle = 0;
  w->camPitch = w->camRoll = 1440;
  memset(w->recordSize, 0, sizeof w->recordSize);
}

void* voxel::operator new(size_t bytes) {
  void* block = allocateLarge(bytes);
  if (!block) throw std::bad_alloc();
  return block;
}

void voxel::operator delete(void* block, size_t bytes) { freeLarge(block, bytes); }

voxel::voxel() : resourceFile(nullptr), resourcePath(nullptr), loadProgress(0), infoBytes(0), trackIndex(-1) {
  clearStore(this);
}

voxel::voxel(_trackData* record, char** info)
    : resourceFile(nullptr), resourcePath(resourceFileName), loadProgress(0), infoBytes(0), trackIndex(-1) {
  clearStore(this);
  resourceFile = new BFile(resourceFileName, B_READ_ONLY);
  int32 sizes[5];
  for (int i = 0; i < 5; i++) sizes[i] = readWord(resourceFile);
  static const int32 dims[5][2] = {{SCREEN_W, SCREEN_H}, {SCREEN_W, SCREEN_H}, {SCREEN_W, SCREEN_H},
                                   {FONT_W, FONT_H}, {SCREEN_W, SCREEN_H}};
  BBitmap* pictures[5];
  readPictureRecords(resourceFile, sizes, 5, dims, pictures);
  storeScreenPicture(splashImage, pictures[0], false);
  storeScreenPicture(setupImage, pictures[1], false);
  storeScreenPicture(setupHelpImage, pictures[2], false);
  storeFontStrip(fontBitmap, pictures[3]);
  storeScreenPicture(carImage, pictures[4], true);
  for (BBitmap* b : pictures) delete b;
  // A later first track is reached by seeking; one the file lacks leaves track 1.
  if (firstTrackIndex > 0) seekTrack(firstTrackIndex);
  loadFront(record, info);
}

voxel::~voxel() { delete resourceFile; }

bool voxel::openTrackFile(const char* path) {
  BFile* file = new BFile(path, B_READ_ONLY);
  if (file->InitCheck() != B_OK) {
    delete file;
    return false;
  }
  delete resourceFile;
  resourceFile = file;
  resourcePath = path;
  return true;
}

bool voxel::loadFront(_trackData* record, char** info) {
  setLoadProgress(this, 0);
  if (!resourceFile) return false;
  _trackData read;
  ssize_t got = resourceFile->Read(&read, sizeof read);
  if (got <= 0) return false;
  // A short record (a cut file) keeps the old values past what was read.
  memcpy(record, &read, (size_t)got);
  int32 n = readWord(resourceFile);
  // The game reads the first 11 entries whatever the file says, so the
  // block always has them; what is read is capped at what the file holds.
  int64_t want = n > 0 ? n : 0;
  int64_t left = bytesLeft(resourceFile);
  if (want > left) want = left;
  size_t blockSize = want < TRACK_INFO_MIN_BYTES ? (size_t)TRACK_INFO_MIN_BYTES : (size_t)want;
  char* block = new char[blockSize]();
  int64_t have = 0;
  while (have < want) {
    ssize_t r = resourceFile->Read(block + have, (size_t)(want - have));
    if (r <= 0) break;
    have += r;
  }
  *info = block;
  infoBytes = (int32)have;
  trackIndex++;
  for (int i = 0; i < 5; i++) recordSize[i] = readWord(resourceFile);
  static const int32 dims[2][2] = {{SCREEN_W, SCREEN_H}, {SCREEN_W, SCREEN_H}};
  BBitmap* pictures[2];
  readPictureRecords(resourceFile, recordSize, 2, dims, pictures);
  storeScreenPicture(frontImage, pictures[0], false);
  storeScreenPicture(frontHelpImage, pictures[1], false);
  delete pictures[0];
  delete pictures[1];
  return true;
}

bool voxel::seekTrack(int32 index) {
  if (!resourceFile || index < 0) return false;
  off_t size = 0;
  if (resourceFile->GetSize(&size) != B_OK) return false;
  off_t back = resourceFile->Position();
  // Every part's length is in the file ahead of it: the header's five size
  // words, then per track its record, N, N bytes and five more size words.
  auto fail = [&] {
    resourceFile->Seek(back, SEEK_SET);
    return false;
  };
  auto skipRecords = [&](off_t at) -> off_t {
    int64_t total = 0;
    for (int i = 0; i < 5; i++) {
      int32 n = 0;
      if (resourceFile->Read(&n, 4) != 4 || n < 0) return -1;
      total += n;
    }
    at += 20 + total;
    return at <= size ? at : -1;
  };
  if (resourceFile->Seek(0, SEEK_SET) != 0) return fail();
  off_t at = skipRecords(0);
  for (int32 t = 0; at >= 0 && t < index; t++) {
    int32 n = 0;
    if (resourceFile->Seek(at + (off_t)sizeof(_trackData), SEEK_SET) < 0 || resourceFile->Read(&n, 4) != 4 ||
        n < 0)
      return fail();
    at += (off_t)sizeof(_trackData) + 4 + n;
    if (at > size || resourceFile->Seek(at, SEEK_SET) != at) return fail();
    at = skipRecords(at);
  }
  // A track begins here only when a whole record follows.
  if (at < 0 || at + (off_t)sizeof(_trackData) > size || resourceFile->Seek(at, SEEK_SET) != at) return fail();
  trackIndex = index - 1;
  return true;
}
