// Files and pictures: a read-only file, a memory stream, and picture decoding
// (by content: PNG, JPEG, BMP, ...) to 32-bit blue, green, red, fourth-byte
// pixels with rows from top to bottom. Backed by stdio and SDL2_image.
#pragma once
#include <cstdio>
#include "shell/platform/be_types.h"

enum : uint32 { B_READ_ONLY = 0x0000 };

class BPositionIO {
public:
  virtual ~BPositionIO() = default;
  virtual ssize_t Read(void* buffer, size_t size) = 0;
  virtual off_t Seek(off_t position, uint32 seekMode) = 0;  // seekMode: SEEK_SET, SEEK_CUR, SEEK_END
  virtual off_t Position() const = 0;
};

class BFile : public BPositionIO {
public:
  BFile() = default;
  BFile(const char* path, uint32 openMode);
  ~BFile() override;
  BFile(const BFile&) = delete;
  BFile& operator=(const BFile&) = delete;
  status_t InitCheck() const;
  // Reads up to size bytes at the current position; returns the count read,
  // 0 at the end of the file, negative on error.
  ssize_t Read(void* buffer, size_t size) override;
  off_t Seek(off_t position, uint32 seekMode) override;
  off_t Position() const override;
  status_t GetSize(off_t* size) const;
private:
  FILE* file = nullptr;
};

// A read-only stream over a block of memory that it does not own.
class BMemoryIO : public BPositionIO {
public:
  BMemoryIO(const void* buffer, size_t length);
  ssize_t Read(void* buffer, size_t size) override;
  off_t Seek(off_t position, uint32 seekMode) override;
  off_t Position() const override;
  const uint8* Buffer() const { return data; }
  size_t BufferLength() const { return length; }
private:
  const uint8* data;
  size_t length;
  size_t position = 0;
};

// A decoded picture: Width() x Height() pixels of 4 bytes (B_RGB32 layout),
// rows top to bottom, each exactly BytesPerRow() = 4 x width bytes.
class BBitmap {
public:
  BBitmap(int32 width, int32 height);
  ~BBitmap();
  BBitmap(const BBitmap&) = delete;
  BBitmap& operator=(const BBitmap&) = delete;
  BRect Bounds() const { return BRect(0, 0, (float)(width - 1), (float)(height - 1)); }
  int32 Width() const { return width; }
  int32 Height() const { return height; }
  void* Bits() const { return bits; }
  int32 BytesPerRow() const { return width * 4; }
  int32 BitsLength() const { return width * height * 4; }
  color_space ColorSpace() const { return B_RGB32; }
private:
  int32 width, height;
  uint32* bits;
};

class BTranslatorRoster;
// Makes freed blocks of a megabyte or more go back to the system at once
// (decode buffers would otherwise stay in the heap). Called once at start-up
// and by the first decode; later calls do nothing.
void returnLargeBlocksToTheSystem();

struct BTranslationUtils {
  // Decodes the whole stream on the calling thread; null when it is not a
  // PNG, JPEG or BMP picture the decoder can read. Check the picture's header
  // first (terrain/picture_header.h): the decoder allocates for the size it says.
  static BBitmap* GetBitmap(BPositionIO* stream, BTranslatorRoster* roster = nullptr);
};

// ---- writing files ------------------------------------------------------------
// The steps of every file the game writes, each checked, so that a full or
// failing disk is found where it happens (tests can make them fail, see
// headless::failWrites).
//
// Makes a temporary from pattern (ending in "XXXXXX", replaced in place)
// with O_CREAT|O_EXCL and takes an exclusive lock on it while it is open: a
// later start tells a temporary whose writer was killed (nobody holds it)
// from one being written now. -1 with errno set.
int create_temporary(char* pattern);
// Writes all size bytes; false with errno set (ENOSPC, EIO, ...).
bool write_whole(int fd, const void* data, size_t size);
// fsync; false with errno set.
bool sync_file(int fd);
// Removes from folder the temporaries that `ours` accepts (by name) and
// whose writer is gone: a regular file nobody holds locked (see
// create_temporary) and older than a couple of seconds (one made that very
// moment is not locked yet). Nothing else is touched. Returns how many.
int remove_dead_temporaries(const char* folder, bool (*ours)(const char* name));
