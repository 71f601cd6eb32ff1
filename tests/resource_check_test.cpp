/*
 * Builds small resource files from a recipe, damages them, and checks that the checker refuses
 * each with the exact message naming track, record and reason. Damage is done in two ways: the
 * recipe is changed and encoded again, or finished bytes are edited at offsets that
 * makeResourceFile reported in a FixtureLayout. The resulting bytes go to disk through
 * writeFixture, because the checks take a path. The full check, the quick layout check and the
 * cancellable picture check are compared with one another on the same file. Other tests cover
 * special files, format sniffing and a byte-exact read and rewrite.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include "terrain/picture_header.h"
#include "terrain/resource_check.h"
#include "terrain/resource_format.h"
#include "tests/fixture_file.h"

// The inspection is held against the offsets noted while the file was built, so a reader that
// drifts by a few bytes in an earlier track shows up in track 3.
TEST(ResourceCheck, SoundFileIsAcceptedAndItsPartsFound) {
  FixtureLayout lay;
  FixtureRecipe recipe = validFixture(3);
  // An info array longer than the 11 required entries: 30 entries of 4 bytes give the 120 bytes
  // expected below, and the records after it move accordingly.
  recipe.tracks[1].info.resize(30);
  recipe.tracks[2].sky.encoding = FixturePicture::BMP;
  std::string path = writeFixture("rc_good.dat", makeResourceFile(recipe, &lay));
  std::string error = "untouched";
  EXPECT_TRUE(checkResourceFile(path.c_str(), &error)) << error;
  ResourceInspection in;
  ASSERT_TRUE(inspectResourceFile(path.c_str(), &in, &error)) << error;
  ASSERT_EQ(in.layout.tracks.size(), 3u);
  EXPECT_EQ(in.layout.tracks[1].infoSize, 120);
  EXPECT_EQ(in.layout.tracks[2].offset, (int64_t)lay.tracks[2].record);
  EXPECT_EQ(in.layout.tracks[2].pictures[3].offset, (int64_t)lay.tracks[2].pictures[3]);
  // Picture 4 of a track is the sky, the one picture this recipe stores as BMP. Finding PNG here
  // would mean that the format was assumed and not read from the record.
  EXPECT_STREQ(in.tracks[2][4].encoding, "BMP");
  EXPECT_STREQ(in.header[3].encoding, "PNG");
  EXPECT_EQ(in.header[3].width, FONT_W);
  EXPECT_EQ(in.tracks[0][2].height, MAP_SIZE);
}

// Each case starts from the same sound two-track file and carries one fault, so the message can be
// checked for the right place as well as the right reason. Messages count tracks from 1, while the
// recipe and layout count from 0: damage to tracks[1] is reported as track 2.
TEST(ResourceCheck, EachFaultIsNamedWithItsTrackAndRecord) {
  FixtureLayout lay;
  FixtureRecipe recipe = validFixture(2);
  std::vector<uint8_t> good = makeResourceFile(recipe, &lay);
  using Damage = std::function<void(FixtureRecipe&, std::vector<uint8_t>&)>;
  // Wraps a recipe change as a Damage: the changed recipe is encoded afresh and replaces the
  // bytes. Size words and offsets then agree with the new content, so the checker meets the
  // intended fault and not a misplaced record. The offsets in lay describe the undamaged file and
  // serve just the cases that edit bytes directly.
  auto rebuild = [](std::function<void(FixtureRecipe&)> change) {
    return [change](FixtureRecipe& s, std::vector<uint8_t>& b) { change(s); b = makeResourceFile(s); };
  };
  // Sizes in the messages follow from the damage. Ten info entries make 40 bytes, one entry short
  // of 44; cutting the file at record + 20 leaves 20 of the 56 record bytes; a size word at sizes
  // + 8 is the third, which belongs to the colour map.
  struct Case {
    Damage damage;
    const char* message;  // after "NAME: "
    bool inPicture = false;  // only decoding the pictures finds it
  } cases[] = {
      {rebuild([](FixtureRecipe& s) { s.tracks[1].height = FixturePicture::solid(1999, 2000, 0); }),
       "track 2: height map: wrong size: 1999 × 2000, expected 2000 × 2000 (PNG, ", true},
      {rebuild([](FixtureRecipe& s) { s.font = FixturePicture::raw({1, 2, 3, 4}); }),
       "header: font: does not decode (unknown, 4 bytes): not a picture (no PNG, JPEG or BMP header)", true},
      {rebuild([](FixtureRecipe& s) { s.tracks[0].frontHelp = FixturePicture::raw({}); }),
       "track 1: front page help: empty record", true},
      {rebuild([](FixtureRecipe& s) { s.tracks[1].info.resize(10); }),
       "track 2: info array: 40 bytes, expected at least 44"},
      {rebuild([](FixtureRecipe& s) { s.tracks[0].record.smoothWeight = -2; }),
       "track 1: track record: smoothWeight -2, expected 0 or more"},
      {rebuild([](FixtureRecipe& s) { s.tracks.clear(); }), "no track after the header"},
      {[&](FixtureRecipe&, std::vector<uint8_t>& b) { b.resize(lay.tracks[1].record + 20); },
       "track 2: track record: the file ends 20 bytes into its 56 bytes"},
      {[&](FixtureRecipe&, std::vector<uint8_t>& b) { b.resize(lay.tracks[1].pictures[4]); },
       "track 2: sky: record of"},
      {[&](FixtureRecipe&, std::vector<uint8_t>& b) { b.resize(lay.tracks[0].sizes + 8); },
       "track 1: size words: the file ends 8 bytes into its 20 bytes"},
      {[&](FixtureRecipe&, std::vector<uint8_t>& b) { putInt32(b, lay.tracks[0].infoSize, 0x7FFFFFFF); },
       "track 1: info array: size 2147483647 runs past the end of the file"},
      // A size word that cuts the info array short throws the reader off.
      {[&](FixtureRecipe&, std::vector<uint8_t>& b) { putInt32(b, lay.tracks[0].infoSize, 8); },
       "track 1: info array: 8 bytes, expected at least 44"},
      {[&](FixtureRecipe&, std::vector<uint8_t>& b) { putInt32(b, lay.tracks[1].sizes + 8, -5); },
       "track 2: colour map: size -5 is negative"},
      {[&](FixtureRecipe&, std::vector<uint8_t>& b) { putInt32(b, lay.headerSizes, 1 << 30); },
       "header: splash: record of 1073741824 bytes at offset 20 runs past the end of the file"},
      {[&](FixtureRecipe&, std::vector<uint8_t>& b) { b.resize(7); },
       "header: size words: the file ends 7 bytes into its 20 bytes"},
      {[&](FixtureRecipe&, std::vector<uint8_t>& b) {
         // The first 40 bytes stay intact because a PNG's signature and IHDR chunk end at byte 33.
         // Format and size still read correctly, and the fault appears when the pixels are
         // decoded.
         for (size_t i = lay.tracks[0].pictures[2] + 40; i < lay.tracks[0].pictures[3]; i++) b[i] ^= 0x33;
       },
       "track 1: colour map: does not decode (PNG, ", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Fresh copies for each case keep one case's damage from reaching the next.
    FixtureRecipe s = recipe;
    std::vector<uint8_t> bytes = good;
    c.damage(s, bytes);
    std::string path = writeFixture("rc_bad" + std::to_string(n++) + ".dat", bytes);
    std::string error;
    EXPECT_FALSE(checkResourceFile(path.c_str(), &error)) << c.message;
    // rfind with position 0 is a prefix test. The table can therefore stop before text that
    // depends on the encoder, such as the byte count after "(PNG, ".
    EXPECT_EQ(error.rfind(path + ": " + c.message, 0), 0u) << error;
    // The game's two halves: the quick one before the window finds every
    // fault but the pictures', the one on the loading thread all of them,
    // in the same words.
    std::string quick;
    // The layout check must succeed exactly when the fault lies inside a picture, hence the
    // comparison with inPicture instead of a plain expectation of failure.
    EXPECT_EQ(checkResourceLayout(path.c_str(), &quick), c.inPicture) << c.message << ": " << quick;
    if (!c.inPicture) {
      EXPECT_EQ(quick, error);
    }
    std::atomic<bool> cancel{false};
    std::string slow;
    // The picture check is expected to fail for layout faults too, with the same text, so it does
    // not rely on the quick check having run first.
    EXPECT_FALSE(checkResourcePictures(path.c_str(), &slow, &cancel));
    EXPECT_EQ(slow, error);
  }
  std::string error;
  EXPECT_FALSE(checkResourceFile("/nonexistent/game2.dat", &error));
  EXPECT_EQ(error, "/nonexistent/game2.dat: not found");
}

// A cancelled check returns false just as a failed one does. The caller tells them apart by its
// own flag, or by the error text having been left alone.
TEST(ResourceCheck, PicturesCheckEndsWhenCancelled) {
  FixtureRecipe recipe = validFixture(2);
  recipe.tracks[1].colour = FixturePicture::raw({1, 2, 3});
  std::string path = writeFixture("rc_cancel.dat", makeResourceFile(recipe));
  std::atomic<bool> cancel{true};
  std::string error = "untouched";
  EXPECT_FALSE(checkResourcePictures(path.c_str(), &error, &cancel));
  EXPECT_EQ(error, "untouched") << "a cancelled check reports nothing";
  // The same file with the flag cleared shows that there was a fault to find, so the silence above
  // came from the cancellation.
  cancel = false;
  EXPECT_FALSE(checkResourcePictures(path.c_str(), &error, &cancel));
  EXPECT_EQ(error.rfind(path + ": track 2: colour map: does not decode", 0), 0u) << error;
  // Three bytes that are no picture still form a well-placed record, so the layout check accepts
  // this file.
  EXPECT_TRUE(checkResourceLayout(path.c_str(), &error));
}

TEST(ResourceCheck, SerializingReadContentGivesTheSameBytes) {
  FixtureRecipe recipe = validFixture(2);
  // Thirteen entries, two beyond the required 11, must survive the round trip. Entry 5 is 6, far
  // below the 721 that the full check demands, so reading content has to succeed without applying
  // those range checks.
  recipe.tracks[0].info = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  // Negative zero compares equal to zero, so a lost sign bit would escape a comparison of values;
  // comparing the bytes catches it.
  recipe.tracks[1].record.lightX = -0.0;
  std::vector<uint8_t> bytes = makeResourceFile(recipe);
  std::string path = writeFixture("rc_roundtrip.dat", bytes);
  ResourceContent content;
  std::string error;
  ASSERT_TRUE(readResourceContent(path.c_str(), &content, &error)) << error;
  EXPECT_EQ(serializeResource(content), bytes);
}

namespace {

// Bitwise CRC-32 as PNG uses it: reflected polynomial, all ones at the start, inverted at the end.
// pngClaiming needs it because a decoder could otherwise refuse the altered header for its
// checksum before looking at the size.
uint32_t crc(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) {
    c ^= p[i];
    for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}
// Overwrites four bytes, highest first, as PNG stores numbers: 30000 is 0x7530 and becomes 00 00
// 75 30. The vector must already reach at + 4, since the indexing is unchecked and nothing grows.
void putBE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (24 - 8 * i));
}
// The lowest byte goes first, as BMP stores numbers: 30000 becomes 30 75 00 00. The same
// precondition on the length holds as for putBE32.
void putLE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}

// A small PNG whose IHDR (CRC mended) claims w x h.
std::vector<uint8_t> pngClaiming(uint32_t w, uint32_t h) {
  std::vector<uint8_t> b = encodePicture(FixturePicture::solid(16, 16, 0x102030));
  // After the 8-byte signature and the 4-byte chunk length, the chunk type stands at 12, the width
  // at 16 and the height at 20. The checksum covers type and data, 4 + 13 = 17 bytes from 12, and
  // is stored at 29; it must be computed after both sizes are written.
  putBE32(b, 16, w);
  putBE32(b, 20, h);
  putBE32(b, 29, crc(b.data() + 12, 17));
  return b;
}
// The 118-byte header of a 24-bit BMP that claims w x h, and no pixels.
std::vector<uint8_t> bmpClaiming(int32_t w, int32_t h) {
  std::vector<uint8_t> b(118, 0);
  b[0] = 'B';
  b[1] = 'M';
  putLE32(b, 2, 118);
  putLE32(b, 10, 118);
  putLE32(b, 14, 40);
  putLE32(b, 18, (uint32_t)w);
  // A negative height marks a BMP stored top row first. The cast keeps its two's complement bits,
  // and the check is expected to report -30000 as 30000.
  putLE32(b, 22, (uint32_t)h);
  b[26] = 1;
  b[28] = 24;
  return b;
}
// A small JPEG whose frame header claims w x h.
std::vector<uint8_t> jpegClaiming(uint16_t w, uint16_t h) {
  FixturePicture p = FixturePicture::solid(16, 16, 0x102030);
  p.encoding = FixturePicture::JPEG;
  std::vector<uint8_t> b = encodePicture(p);
  // Starts after the two-byte start marker and looks for a baseline, extended or progressive frame
  // header. Marker, length and precision take five bytes, so the height is at i + 5 and the width
  // at i + 7, both high byte first. The loop bound keeps i + 8 inside the data.
  for (size_t i = 2; i + 9 < b.size(); i++)
    if (b[i] == 0xFF && b[i + 1] >= 0xC0 && b[i + 1] <= 0xC2) {
      b[i + 5] = (uint8_t)(h >> 8), b[i + 6] = (uint8_t)h;
      b[i + 7] = (uint8_t)(w >> 8), b[i + 8] = (uint8_t)w;
      break;
    }
  return b;
}
std::vector<uint8_t> encoded(int w, int h, FixturePicture::Encoding e) {
  // Multiplying by 0x10101 repeats a value below 256 in all three colour bytes: c = 1 and r = 1
  // give 20, or 0x141414. Larger values carry into the neighbouring bytes, which merely varies the
  // colours.
  FixturePicture p = FixturePicture::pattern(w, h, [](int c, int r) { return (uint32_t)(c * 7 + r * 13) * 0x10101u; });
  p.encoding = e;
  return encodePicture(p);
}

}  // namespace

// Hostile records: size bombs, pictures cut short or damaged, formats whose
// headers are not read, and values the race cannot take. Each is refused
// with its own message, and none costs the check a large allocation (the
// ASan build would report one of the bombs' gigabytes).
TEST(ResourceCheck, HostileFilesAreRefusedWithTheirReason) {
  using Change = std::function<void(FixtureRecipe&)>;
  std::vector<uint8_t> png = encoded(2000, 2000, FixturePicture::PNG);
  std::vector<uint8_t> jpeg = encoded(2000, 2000, FixturePicture::JPEG);
  std::vector<uint8_t> bmp = encodePicture(FixturePicture::solid(2000, 2000, 0x405060));
  {
    FixturePicture b = FixturePicture::solid(2000, 2000, 0x405060);
    b.encoding = FixturePicture::BMP;
    bmp = encodePicture(b);
  }
  auto colour = [](std::vector<uint8_t> bytes) {
    return Change([bytes](FixtureRecipe& s) { s.tracks[0].colour = FixturePicture::raw(bytes); });
  };
  auto info = [](int entry, int32_t value) {
    return Change([=](FixtureRecipe& s) { s.tracks[1].info[entry] = value; });
  };
  // An IEND chunk is 12 bytes long, so this removes exactly the end marker and leaves the pixel
  // data whole.
  std::vector<uint8_t> pngNoEnd(png.begin(), png.end() - 12);
  std::vector<uint8_t> pngBadCrc = png;
  // Byte 60 lies past the IHDR chunk, so the size still reads as 2000 × 2000 and the refusal has
  // to come from decoding.
  pngBadCrc[60] ^= 0x40;
  std::vector<uint8_t> jpegHalf(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
  std::vector<uint8_t> bmpShort(bmp.begin(), bmp.end() - 1);
  // An 18-byte header and 2 × 2 pixels of 3 bytes make the 30 bytes named in the message.
  std::vector<uint8_t> tga(18 + 12, 0);
  tga[2] = 2;
  tga[12] = 2, tga[14] = 2, tga[16] = 24;
  // The bytes 0x30 0x75 are 30000 in little-endian order, for width and height alike. The expected
  // message speaks of the format and not of that size.
  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0x30, 0x75, 0x30, 0x75, 0, 0, 0};
  struct Case {
    Change change;
    const char* message;  // after "NAME: track 1: "
  } cases[] = {
      {colour(pngClaiming(30000, 30000)), "track 1: colour map: wrong size: 30000 × 30000, expected 2000 × 2000 (PNG, "},
      {colour(bmpClaiming(30000, -30000)), "track 1: colour map: wrong size: 30000 × 30000, expected 2000 × 2000 (BMP, 118 bytes)"},
      {colour(jpegClaiming(30000, 30000)), "track 1: colour map: wrong size: 30000 × 30000, expected 2000 × 2000 (JPEG, "},
      {colour(bmpClaiming(2000, 2000)), "track 1: colour map: does not decode (BMP, 118 bytes): BMP shorter than its pixel array"},
      {colour(bmpShort), "track 1: colour map: does not decode (BMP, "},
      {colour(pngNoEnd), "track 1: colour map: does not decode (PNG, "},
      {colour(pngBadCrc), "track 1: colour map: does not decode (PNG, "},
      {colour(jpegHalf), "track 1: colour map: does not decode (JPEG, "},
      {colour(tga), "track 1: colour map: does not decode (TGA, 30 bytes): TGA is not read"},
      {colour(gif), "track 1: colour map: does not decode (GIF, 13 bytes): GIF is not read"},
      {info(0, INT_MIN), "track 2: info entry 0 (start camX): -2147483648, expected 0 to 511999"},
      {info(1, 2000 * 256), "track 2: info entry 1 (start camY): 512000, expected 0 to 511999"},
      {info(2, INT_MAX), "track 2: info entry 2 (start camZ): 2147483647, expected 0 to 1048576"},
      {info(3, 2880), "track 2: info entry 3 (start camAngle): 2880"},
      {info(5, 720), "track 2: info entry 5 (camRoll): 720, expected 721 to 2159"},
      {info(5, 2160), "track 2: info entry 5 (camRoll): 2160"},
      {info(6, 2001), "track 2: info entry 6 (lap box x upper bound): 2001"},
      {info(7, 1009), "track 2: info entries 6 to 9 (lap box): x 1009 to 1010, y 990 to 1010 is inverted or empty"},
      {info(8, 1020), "track 2: info entries 6 to 9 (lap box)"},
      {[](FixtureRecipe& s) { s.tracks[1].record.worldWidth = 0; }, "track 2: track record: worldWidth 0, expected 100 to 100000"},
      {[](FixtureRecipe& s) { s.tracks[1].record.worldWidth = 1e-300; }, "track 2: track record: worldWidth 1e-300, expected 100 to 100000"},
      {[](FixtureRecipe& s) { s.tracks[1].record.eyeHeight = NAN; }, "track 2: track record: eyeHeight is not a finite number"},
      {[](FixtureRecipe& s) { s.tracks[1].record.eyeHeight = 1e9; }, "track 2: track record: eyeHeight 1000000000"},
      {[](FixtureRecipe& s) { s.tracks[1].record.lightZ = INFINITY; }, "track 2: track record: lightZ is not a finite number"},
      {[](FixtureRecipe& s) { s.tracks[1].record.ambient = INT_MIN; }, "track 2: track record: ambient -2147483648"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    FixtureRecipe s = validFixture(2);
    c.change(s);
    std::string path = writeFixture("rc_hostile" + std::to_string(n++) + ".dat", makeResourceFile(s));
    std::string error;
    EXPECT_FALSE(checkResourceFile(path.c_str(), &error));
    EXPECT_EQ(error.rfind(path + ": " + c.message, 0), 0u) << error;
  }
  // The same pictures whole and of the right size are accepted, JPEG included.
  FixtureRecipe s = validFixture(1);
  s.tracks[0].colour = FixturePicture::raw(jpeg);
  s.tracks[0].height = FixturePicture::raw(bmp);
  // Both values sit on the accepted edge: 720 is refused above and 721 passes. With an upper x
  // bound of 1010, a lower bound of 1009 is refused and 1008 passes.
  s.tracks[0].info[5] = 721;
  s.tracks[0].info[7] = 1008;
  std::string path = writeFixture("rc_hostile_good.dat", makeResourceFile(s));
  std::string error;
  EXPECT_TRUE(checkResourceFile(path.c_str(), &error)) << error;
}

// Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero has no end, so a
// check that opened or read these plainly would hang the test. The exact messages also show that
// links are followed: the link to /dev/zero is named as a device.
TEST(ResourceCheck, SpecialFilesAreNamedAndNeverWaitedOn) {
  std::string folder = std::string(RAVOLT_TEST_TMP) + "/rc_special";
  // Leftovers of an earlier run have to go first, because mkfifo and symlink fail on a name that
  // exists.
  ASSERT_EQ(system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "/dir'").c_str()), 0);
  ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("loop", (folder + "/loop").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", (folder + "/zero").c_str()), 0);
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {{"dir", "is a directory"},
               {"fifo", "is a FIFO (named pipe)"},
               {"loop", "is a symlink loop"},
               {"zero", "is a character device"},
               {"missing", "not found"}};
  for (const Case& c : cases) {
    std::string path = folder + "/" + c.name, error;
    EXPECT_FALSE(checkResourceFile(path.c_str(), &error));
    EXPECT_EQ(error, path + ": " + c.message);
  }
}

TEST(PictureFormat, IsSniffedFromTheFirstBytes) {
  auto png = encodePicture(FixturePicture::solid(4, 4, 0));
  FixturePicture bmp = FixturePicture::solid(4, 4, 0);
  bmp.encoding = FixturePicture::BMP;
  auto bmpBytes = encodePicture(bmp);
  EXPECT_STREQ(pictureFormat(png.data(), png.size()), "PNG");
  EXPECT_STREQ(pictureFormat(bmpBytes.data(), bmpBytes.size()), "BMP");
  const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0};
  EXPECT_STREQ(pictureFormat(jpeg, 4), "JPEG");
  // The two-byte start marker alone is not enough to be called JPEG, and the given length must be
  // respected although more bytes follow in the array. Likewise a null pointer with length 0 must
  // not be read.
  EXPECT_STREQ(pictureFormat(jpeg, 2), "unknown");
  EXPECT_STREQ(pictureFormat(nullptr, 0), "unknown");
}
