// placeholder: replaced by the file and picture services
#include "shell/be_storage.h"
// Gives callers of the file and picture services nothing to read: reads return 0 bytes and
// GetBitmap returns null, so both results must be handled.
BFile::BFile(const char*, uint32) {}
BFile::~BFile() {}
status_t BFile::InitCheck() const { return B_ERROR; }
ssize_t BFile::Read(void*, size_t) { return 0; }
off_t BFile::Seek(off_t, uint32) { return 0; }
off_t BFile::Position() const { return 0; }
status_t BFile::GetSize(off_t* s) const { *s = 0; return B_ERROR; }
// Keeps the caller's pointer without copying, so the bytes must outlive this object.
BMemoryIO::BMemoryIO(const void* b, size_t l) : data((const uint8*)b), length(l) {}
ssize_t BMemoryIO::Read(void*, size_t) { return 0; }
off_t BMemoryIO::Seek(off_t, uint32) { return 0; }
off_t BMemoryIO::Position() const { return 0; }
// The pixels start uninitialised; write them before reading.
BBitmap::BBitmap(int32 w, int32 h) : width(w), height(h), bits(new uint32[(size_t)w * h]) {}
BBitmap::~BBitmap() { delete[] bits; }
BBitmap* BTranslationUtils::GetBitmap(BPositionIO*, BTranslatorRoster*) { return nullptr; }
const char* BTranslationUtils::Encoding(const void*, size_t) { return "unknown"; }
