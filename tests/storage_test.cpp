/*
 * Checks picture decoding and the memory and file streams against bytes built in each test. The
 * picture tests go through decode(), which reads a byte vector as a stream and hands back an owned
 * bitmap, or null when the picture is refused. The last test runs that helper on four spawned
 * threads that share one PNG, while each counts its successes in a job record of its own.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <thread>
#include "shell/platform/be_kernel.h"
#include "shell/platform/be_storage.h"
#include "tests/fixture_file.h"

// The stream is gone once this returns, so the bitmap has to hold its own pixels.
static std::unique_ptr<BBitmap> decode(const std::vector<uint8_t>& bytes) {
  BMemoryIO io(bytes.data(), bytes.size());
  return std::unique_ptr<BBitmap>(BTranslationUtils::GetBitmap(&io));
}

TEST(Storage, DecodesPngAndBmpToBlueGreenRedWordsTopRowFirst) {
  for (auto encoding : {FixturePicture::PNG, FixturePicture::BMP}) {
    for (bool alpha : {false, true}) {
      FixturePicture p = FixturePicture::pattern(5, 3, [](int c, int r) {
        // Every channel differs, so a swapped channel or flipped row shows up: column 2, row 1
        // gives 0x80010207.
        return 0x80000000u | (uint32_t)(r << 16 | c << 8 | (r * 5 + c));
      });
      p.encoding = encoding;
      p.alpha = alpha;
      auto bitmap = decode(encodePicture(p));
      ASSERT_TRUE(bitmap) << encoding << alpha;
      EXPECT_EQ(bitmap->Width(), 5);
      EXPECT_EQ(bitmap->Height(), 3);
      EXPECT_EQ(bitmap->BytesPerRow(), 20);
      const uint8_t* b = (const uint8_t*)bitmap->Bits();
      // Row 1, column 2: blue first in memory.
      const uint8_t* px = b + 1 * 20 + 2 * 4;
      EXPECT_EQ(px[0], 7);
      EXPECT_EQ(px[1], 2);
      EXPECT_EQ(px[2], 1);
      // Without alpha the pattern's 0x80 is not kept and the pixel comes out opaque.
      EXPECT_EQ(px[3], alpha ? 0x80 : 0xFF);
    }
  }
}

TEST(Storage, GarbageAndEmptyStreamsGiveNoBitmap) {
  std::vector<uint8_t> junk = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(decode(junk), nullptr);
  EXPECT_EQ(decode({}), nullptr);
  // A PNG cut in half.
  auto png = encodePicture(FixturePicture::pattern(64, 64, [](int c, int r) { return (uint32_t)(c * 977 + r * 131); }));
  // The start of the file is still a valid PNG, so a partly decoded picture must count as a
  // failure.
  png.resize(png.size() / 2);
  EXPECT_EQ(decode(png), nullptr);
  // A picture without a raster signature, such as a vector drawing, is refused.
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><rect width=\"4\" height=\"4\"/></svg>";
  EXPECT_EQ(decode(std::vector<uint8_t>(svg.begin(), svg.end())), nullptr);
}

TEST(Storage, MemoryStreamNeverReadsPastItsBlock) {
  const char block[] = "abcdef";
  BMemoryIO io(block, 6);
  char out[16] = {};
  EXPECT_EQ(io.Read(out, 4), 4);
  // Four of the six bytes are gone, so a request for 16 returns the remaining two.
  EXPECT_EQ(io.Read(out, 16), 2);
  EXPECT_EQ(memcmp(out, "ef", 2), 0);
  EXPECT_EQ(io.Read(out, 16), 0);
  EXPECT_EQ(io.Seek(1, SEEK_SET), 1);
  // Position 1 moved back by 5 would be -4, which is refused.
  EXPECT_EQ(io.Seek(-5, SEEK_CUR), B_BAD_VALUE);
  EXPECT_EQ(io.Seek(100, SEEK_SET), 100);
  EXPECT_EQ(io.Read(out, 16), 0);
}

TEST(Storage, FileReadsShortAtTheEndAndZeroAfter) {
  std::string path = writeFixture("storage_file.bin", {1, 2, 3, 4, 5});
  BFile f(path.c_str(), B_READ_ONLY);
  ASSERT_EQ(f.InitCheck(), B_OK);
  off_t size = 0;
  EXPECT_EQ(f.GetSize(&size), B_OK);
  EXPECT_EQ(size, 5);
  uint8_t buf[8];
  EXPECT_EQ(f.Read(buf, 3), 3);
  EXPECT_EQ(f.Position(), 3);
  EXPECT_EQ(f.Read(buf, 8), 2);
  EXPECT_EQ(buf[1], 5);
  EXPECT_EQ(f.Read(buf, 8), 0);
  BFile missing((path + ".missing").c_str(), B_READ_ONLY);
  EXPECT_NE(missing.InitCheck(), B_OK);
  // A file that failed to open gives a negative result, distinct from the zero at the end of a
  // file.
  EXPECT_LT(missing.Read(buf, 8), 0);
}

// Decoding runs on the calling thread; the game's threads (spawn_thread)
// release SDL's per-thread state when they end, so these are game threads too.
struct DecodeJob {
  const std::vector<uint8_t>* png;
  int ok = 0;
};
static int32 decodeFiveTimes(void* data) {
  DecodeJob* job = (DecodeJob*)data;
  for (int i = 0; i < 5; i++) {
    auto b = decode(*job->png);
    // Row 1, column 5 holds 5 * 3 + 7000 = 7015; the pattern leaves the top byte zero, so 0xFF
    // comes from decoding.
    if (b && b->Width() == 200 && ((uint32_t*)b->Bits())[200 * 1 + 5] == (0xFF000000u | (5 * 3 + 7000))) job->ok++;
  }
  return 0;
}

TEST(ThreadsStorage, DecodesOnSeveralThreadsAtOnce) {
  auto png = encodePicture(FixturePicture::pattern(200, 100, [](int c, int r) { return (uint32_t)(c * 3 + r * 7000); }));
  DecodeJob jobs[4];
  thread_id ids[4];
  for (int t = 0; t < 4; t++) {
    jobs[t].png = &png;
    ids[t] = spawn_thread(decodeFiveTimes, "decoder", B_NORMAL_PRIORITY, &jobs[t]);
    ASSERT_GT(ids[t], 0);
    resume_thread(ids[t]);
  }
  for (int t = 0; t < 4; t++) {
    status_t exitValue;
    // The count is a plain int, so it is read only after its thread has ended.
    wait_for_thread(ids[t], &exitValue);
    EXPECT_EQ(jobs[t].ok, 5);
  }
}
