// ravolt-tool generate DIR: writes the default game2.dat, music,
// screech.wav, thump.wav and ghost.png. Every byte follows from the code: seeded generators, no clock,
// no locale. Each file goes to a temporary name first and is renamed into
// place only when it is complete.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tools/generate/content.h"
#include "tools/generate/ghost_art.h"
#include "tools/generate/track_shapes.h"
#include "tools/tool.h"

namespace {

// Builds the whole resource file in memory and writes it out with the sounds and the ghost
// picture. Worker threads draw and encode the tracks while the main thread makes the shared
// pictures and sounds. After all workers have joined, the main thread alone appends the tracks in
// number order, so thread timing cannot change the bytes. Failures on either side are kept as text
// and thrown again only after the join.
const int GENERATE_TRACKS_AT_ONCE = 2;

void putInt(std::vector<uint8_t>& out, int32_t v) {
  // Shifting the unsigned value gives little-endian bytes on any machine: 1725 becomes BD 06 00
  // 00.
  uint32_t u = (uint32_t)v;
  for (int i = 0; i < 4; i++) out.push_back((uint8_t)(u >> (8 * i)));
}

void putDouble(std::vector<uint8_t>& out, double v) {
  uint64_t u;
  // Copying the bits keeps the double exact, with no rounding through text. 1.0 is stored as six
  // zero bytes, then F0 3F.
  memcpy(&u, &v, 8);
  for (int i = 0; i < 8; i++) out.push_back((uint8_t)(u >> (8 * i)));
}

void putBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void checkSize(const Image& image, int w, int h, const char* what) {
  // The pixel count is tested as well as the sides, since an image could claim a size its data
  // does not fill.
  if (image.width != w || image.height != h || image.pixels.size() != (size_t)w * h)
    throw std::runtime_error(std::string(what) + " is " + std::to_string(image.width) + " x " +
                             std::to_string(image.height) + ", not " + std::to_string(w) + " x " +
                             std::to_string(h));
}

std::vector<uint8_t> encodeChecked(const Image& image, int w, int h, const char* what) {
  checkSize(image, w, h, what);
  return encodePng(image);
}

// The encoded parts of one track entry, made on a worker thread.
struct EncodedTrack {
  // Each worker fills a whole entry by itself, and the main thread reads it only after the join. A
  // non-empty error means the other fields may be incomplete.
  TrackContent content;
  std::vector<uint8_t> colour, height, sky;
  std::string error;
};

// Exceptions are turned into text here because one that left a thread's function would end the
// program.
void buildTrack(int index, EncodedTrack* out) {
  try {
    out->content = makeTrack(index);
    out->colour = encodeChecked(out->content.colourMap, 2000, 2000, "colour map");
    out->height = encodeChecked(out->content.heightMap, 2000, 2000, "height map");
    out->sky = encodeChecked(out->content.sky, 2560, 480, "sky");
    // The maps are large; only the art and the record are needed from here on.
    out->content.colourMap = Image();
    out->content.heightMap = Image();
    out->content.sky = Image();
  } catch (const std::exception& e) {
    out->error = e.what();
  }
}


int generate(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: ravolt-tool generate DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    fprintf(stderr, "ravolt-tool generate: %s: not a folder\n", dir.c_str());
    return 1;
  }
  try {
    int count = trackCount();
    fprintf(stderr, "generate: building %d tracks\n", count);
    // The vector gets its full size before any thread starts and is never resized, so the pointers
    // handed to the workers stay valid.
    std::vector<EncodedTrack> tracks(count);
    // Two tracks at a time: each holds some 130 MB of maps while it is laid,
    // and all at once would take the peak near a gigabyte.
    std::atomic<int> nextTrack{0};
    auto work = [&] {
      // fetch_add gives each index to exactly one worker, so the entries need no lock. With 3
      // tracks, the workers share out 0, 1 and 2 and stop on 3 and 4.
      for (int i; (i = nextTrack.fetch_add(1)) < count;) buildTrack(i, &tracks[i]);
    };
    std::vector<std::thread> workers;
    // hardware_concurrency may return 0 when the number is unknown; the outer max still leaves one
    // worker.
    const int parallel = std::max(1, std::min(GENERATE_TRACKS_AT_ONCE, (int)std::thread::hardware_concurrency()));
    for (int w = 0; w < parallel; w++) workers.emplace_back(work);

    // The shared pictures and sounds, meanwhile, on this thread.
    std::vector<std::vector<uint8_t>> header;
    std::vector<uint8_t> music, screech, thump;
    // An exception must not pass the running threads, because destroying a thread that was not
    // joined ends the program. The text waits here until after the join.
    std::string failed;
    try {
      fprintf(stderr, "generate: screen pictures, font and car\n");
      header.push_back(encodeChecked(makeSplash(), 640, 480, "splash picture"));
      header.push_back(encodeChecked(makeSetup(), 640, 480, "car set-up picture"));
      header.push_back(encodeChecked(makeSetupHelp(), 640, 480, "car set-up help picture"));
      header.push_back(encodeChecked(makeFontStrip(), 1725, 36, "font strip"));
      header.push_back(encodeChecked(makeCar(), 640, 480, "car picture"));
      fprintf(stderr, "generate: music and tyre squeal\n");
      music = makeMusic();
      screech = makeScreech();
      thump = makeThump();
    } catch (const std::exception& e) {
      failed = e.what();
    }
    for (auto& w : workers) w.join();
    if (!failed.empty()) throw std::runtime_error(failed);
    std::vector<uint8_t> file;
    // The five header sizes come first, 20 bytes in all, then the five pictures in the same order.
    // A reader can find each picture only if both loops keep that order.
    for (auto& h : header) putInt(file, (int32_t)h.size());
    for (auto& h : header) putBytes(file, h);
    for (int i = 0; i < count; i++) {
      EncodedTrack& t = tracks[i];
      // Errors surface in track order, so the lowest failing number is the one reported, whichever
      // worker failed first.
      if (!t.error.empty()) throw std::runtime_error("track " + std::to_string(i + 1) + ": " + t.error);
      fprintf(stderr, "generate: track %d, %s\n", i + 1, t.content.art.name.c_str());
      // The front pages are drawn from the art that buildTrack kept when it dropped the large
      // maps.
      std::vector<uint8_t> front = encodeChecked(makeFront(t.content.art), 640, 480, "front page");
      std::vector<uint8_t> help = encodeChecked(makeFrontHelp(t.content.art), 640, 480, "front page help");
      const _trackData& r = t.content.record;
      // The record is a fixed sequence without names or padding: five doubles and four integers,
      // 56 bytes. Changing the order or a width would shift everything a reader finds after it.
      putDouble(file, r.worldWidth);
      putDouble(file, r.eyeHeight);
      putDouble(file, r.lightY);
      putDouble(file, r.lightX);
      putDouble(file, r.lightZ);
      putInt(file, r.smoothRadius);
      putInt(file, r.smoothWeight);
      putInt(file, r.ambient);
      putInt(file, r.normalSpan);
      // The length is in bytes, not entries: 100 values are announced as 400.
      putInt(file, (int32_t)(t.content.info.size() * 4));
      for (int32_t v : t.content.info) putInt(file, v);
      // As in the header, all five sizes precede the data, and both lists must name the parts in
      // the same order.
      for (const auto* part : {&front, &help, &t.colour, &t.height, &t.sky}) putInt(file, (int32_t)part->size());
      for (const auto* part : {&front, &help, &t.colour, &t.height, &t.sky}) putBytes(file, *part);
      // In the file now: the track's own copies go.
      for (auto* part : {&t.colour, &t.height, &t.sky}) std::vector<uint8_t>().swap(*part);
    }
    // Writing starts only once every track is in the buffer, so a failed track leaves the folder's
    // files as they were.
    writeToolFile(dir + "/game2.dat", file.data(), file.size());
    writeToolFile(dir + "/music", music.data(), music.size());
    writeToolFile(dir + "/screech.wav", screech.data(), screech.size());
    writeToolFile(dir + "/thump.wav", thump.data(), thump.size());
    std::vector<uint8_t> ghost = makeGhostPng();
    writeToolFile(dir + "/ghost.png", ghost.data(), ghost.size());
    fprintf(stderr, "generate: wrote %s/game2.dat (%zu bytes), music, screech.wav, thump.wav, ghost.png\n",
            dir.c_str(), file.size());
  } catch (const std::exception& e) {
    fprintf(stderr, "ravolt-tool generate: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

RAVOLT_SUBCOMMAND(generate, "generate", "DIR", "write the default game2.dat, music, screech.wav, thump.wav and ghost.png into DIR", generate);
