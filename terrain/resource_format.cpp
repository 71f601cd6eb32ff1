// Structural walk, reader and writer of the resource file.
#include "terrain/resource_format.h"
#include "terrain/track_info.h"
#include <cerrno>
#include <cstring>
#include "shell/platform/be_storage.h"

// The file is one run of blocks without gaps: five size words and five pictures, then for each
// track a fixed record, an info array with its size, five more size words and five pictures. The
// walk follows those sizes from offset 0 and notes where each block lies without reading picture
// bytes. The reader runs that walk first and then fetches the pictures at the noted offsets, so it
// works only with ranges that fitted the file. The writer puts the same blocks back in the same
// order, taking the sizes from the data it holds. The index 0 to 4 of a picture means the same in
// these tables, in the size words and in the layout.
const char* const headerPictureNames[5] = {"splash", "setup", "setup help", "font", "car"};
const char* const trackPictureNames[5] = {"front page", "front page help", "colour map", "height map",
                                          "sky"};
// Each pair is width, then height. The walk doesn't look at these sizes; they are for checks on
// the pictures themselves.
const int32 headerPictureSize[5][2] = {{SCREEN_W, SCREEN_H}, {SCREEN_W, SCREEN_H}, {SCREEN_W, SCREEN_H},
                                       {FONT_W, FONT_H}, {SCREEN_W, SCREEN_H}};
const int32 trackPictureSize[5][2] = {{SCREEN_W, SCREEN_H}, {SCREEN_W, SCREEN_H}, {MAP_SIZE, MAP_SIZE},
                                      {MAP_SIZE, MAP_SIZE}, {SKY_W, SKY_H}};

namespace {

// A cursor over the open file. Its helpers return false through fail, so a caller can pass the
// result straight on, and the cursor moves only past a block that fitted.
struct Walker {
  BFile file;
  std::string name;
  int64_t size = 0;
  // Offset of the next block, kept between 0 and size, so size - at is the number of bytes left
  // and can't go negative.
  int64_t at = 0;
  std::string* error;
  std::string shortInfo;  // the first too-short info array, where it was found

  Walker(const char* path, std::string* e) : file(path, B_READ_ONLY), name(path), error(e) {}

  // A structure broken after a too-short info array is most likely broken by
  // it (the reader lost its place there), so that is the fault to name.
  bool fail(const std::string& where, const std::string& what) {
    if (error) *error = name + ": " + (shortInfo.empty() ? where + ": " + what : shortInfo);
    return false;
  }
  // Reads exactly n bytes or says how far the file got.
  bool read(void* to, int64_t n, const std::string& where, const char* what) {
    if (size - at < n)
      return fail(where, std::string(what) + ": the file ends " + std::to_string(size - at) + " bytes into its " +
                             std::to_string(n) + " bytes");
    // The seek is needed each time: record moves the cursor past a picture without touching the
    // file's own position.
    if (file.Seek(at, SEEK_SET) != at || file.Read(to, (size_t)n) != (ssize_t)n)
      return fail(where, std::string(what) + ": read error");
    at += n;
    return true;
  }
  // Notes a picture's place and steps over it. With header sizes 100 and 50 the first picture lies
  // at 20, the second at 120, and the cursor ends at 170. Size 0 passes here and leaves the cursor
  // where it was.
  bool record(ResourceRecord* r, int32 sizeWord, const std::string& where, const char* what) {
    r->offset = at;
    r->size = sizeWord;
    if (sizeWord < 0) return fail(where, std::string(what) + ": size " + std::to_string(sizeWord) + " is negative");
    if (sizeWord > size - at)
      return fail(where, std::string(what) + ": record of " + std::to_string(sizeWord) + " bytes at offset " +
                             std::to_string(at) + " runs past the end of the file (" + std::to_string(size - at) +
                             " bytes left)");
    at += sizeWord;
    return true;
  }
};

// The bytes 10 27 00 00 (hex) give 10000; FF FF FF FF gives -1, which the callers refuse as
// negative.
int32 le32(const uint8_t* b) {
  return (int32)((uint32)b[0] | (uint32)b[1] << 8 | (uint32)b[2] << 16 | (uint32)b[3] << 24);
}

}  // namespace

// The layout is cleared first and filled on the way, so after a failure it holds the part walked
// so far.
bool walkResourceFile(const char* path, ResourceLayout* layout, std::string* error) {
  *layout = ResourceLayout();
  Walker w(path, error);
  if (w.file.InitCheck() != B_OK) {
    if (error) *error = std::string(path) + ": cannot open: " + strerror(errno ? errno : ENOENT);
    return false;
  }
  off_t size = 0;
  if (w.file.GetSize(&size) != B_OK) return w.fail("header", "cannot find the file's size");
  w.size = layout->fileSize = size;
  uint8_t words[20];
  if (!w.read(words, 20, "header", "size words")) return false;
  for (int i = 0; i < 5; i++)
    if (!w.record(&layout->header[i], le32(words + 4 * i), "header", headerPictureNames[i])) return false;
  // A file ending right after the header passes with no tracks; a single byte more starts a track
  // and fails at its record.
  for (int n = 1; w.at < w.size; n++) {
    std::string where = "track " + std::to_string(n);
    ResourceTrack t;
    t.offset = w.at;
    if (!w.read(&t.record, sizeof t.record, where, "track record")) return false;
    uint8_t b[4];
    if (!w.read(b, 4, where, "info size")) return false;
    t.infoSize = le32(b);
    // Both bounds must be tested before the resize below: a negative size would turn into a huge
    // size_t, and an oversized one would allocate more than the file can fill.
    if (t.infoSize < 0) return w.fail(where, "info array: size " + std::to_string(t.infoSize) + " is negative");
    if (t.infoSize > w.size - w.at)
      return w.fail(where, "info array: size " + std::to_string(t.infoSize) + " runs past the end of the file (" +
                               std::to_string(w.size - w.at) + " bytes left)");
    // Too short is only remembered, not refused: if the rest of the walk holds together, the
    // result is true and the caller has to test infoSize itself.
    if (t.infoSize < TRACK_INFO_MIN_BYTES && w.shortInfo.empty())
      w.shortInfo = where + ": info array: " + std::to_string(t.infoSize) + " bytes, expected at least " +
                    std::to_string(TRACK_INFO_MIN_BYTES);
    t.info.resize((size_t)t.infoSize);
    if (!w.read(t.info.data(), t.infoSize, where, "info array")) return false;
    t.sizesOffset = w.at;
    if (!w.read(words, 20, where, "size words")) return false;
    // Stored before its pictures are walked, so a track with a bad picture size still shows in the
    // layout, with end not yet set.
    layout->tracks.push_back(t);
    ResourceTrack& added = layout->tracks.back();
    for (int i = 0; i < 5; i++)
      if (!w.record(&added.pictures[i], le32(words + 4 * i), where, trackPictureNames[i])) return false;
    added.end = w.at;
  }
  return true;
}

static bool readBytes(BFile& file, int64_t offset, int32 size, std::vector<uint8_t>* out) {
  out->resize((size_t)size);
  if (size == 0) return true;
  return file.Seek(offset, SEEK_SET) == offset && file.Read(out->data(), (size_t)size) == size;
}

// A failed walk leaves content untouched; a later read error leaves it partly filled, so it is
// usable only when the result is true.
bool readResourceContent(const char* path, ResourceContent* content, std::string* error) {
  ResourceLayout layout;
  if (!walkResourceFile(path, &layout, error)) return false;
  *content = ResourceContent();
  BFile file(path, B_READ_ONLY);
  bool ok = file.InitCheck() == B_OK;
  for (int i = 0; ok && i < 5; i++) ok = readBytes(file, layout.header[i].offset, layout.header[i].size, &content->header[i]);
  // After a read error this still adds the remaining tracks, but ok stops further reads and their
  // pictures stay empty.
  for (const ResourceTrack& t : layout.tracks) {
    ResourceTrackContent c;
    c.record = t.record;
    c.info = t.info;
    for (int i = 0; ok && i < 5; i++) ok = readBytes(file, t.pictures[i].offset, t.pictures[i].size, &c.pictures[i]);
    content->tracks.push_back(std::move(c));
  }
  if (!ok && error) *error = std::string(path) + ": read error";
  return ok;
}

static void putWord(std::vector<uint8_t>& out, int32 v) {
  // The cast to unsigned makes the shift bring in zeros, lowest byte first, which is the order
  // le32 expects.
  for (int i = 0; i < 4; i++) out.push_back((uint8_t)((uint32)v >> (8 * i)));
}

std::vector<uint8_t> serializeResource(const ResourceContent& content) {
  std::vector<uint8_t> out;
  // All five sizes go ahead of the first picture, because the walk reads them as one 20-byte
  // block.
  for (int i = 0; i < 5; i++) putWord(out, (int32)content.header[i].size());
  for (int i = 0; i < 5; i++) out.insert(out.end(), content.header[i].begin(), content.header[i].end());
  for (const ResourceTrackContent& t : content.tracks) {
    const uint8_t* r = (const uint8_t*)&t.record;  // same layout as in the file
    out.insert(out.end(), r, r + sizeof t.record);
    putWord(out, (int32)t.info.size());
    out.insert(out.end(), t.info.begin(), t.info.end());
    for (int i = 0; i < 5; i++) putWord(out, (int32)t.pictures[i].size());
    for (int i = 0; i < 5; i++) out.insert(out.end(), t.pictures[i].begin(), t.pictures[i].end());
  }
  return out;
}
