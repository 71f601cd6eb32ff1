// Load and terrain preparation figures of `ravolt-tool bench`.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "shell/platform/be_storage.h"
#include "terrain/prepare.h"
#include "terrain/resource_format.h"
#include "tools/bench.h"

namespace {

// Only differences between two calls mean anything, since the clock's zero point is arbitrary. It
// is a steady clock, so setting the system time cannot disturb a measurement.
double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Sorts its own copy, so the caller's list keeps its order. The list must not be empty; an even
// count gives the mean of the middle two.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A store opened as the game opens it, at the front part of track `track`
// (the terrain of earlier tracks skipped).
std::unique_ptr<voxel> openAt(const char* file, int track, _trackData* record) {
  resourceFileName = file;
  char* info = nullptr;
  std::unique_ptr<voxel> world(new voxel(record, &info));
  // The constructor has already read track 1's front part, so track 3 takes two rounds. Each seek
  // uses the sizes from the front part just read, and the cast keeps their sum from overflowing 32
  // bits. loadFront's result is not looked at, so the caller must have checked that the track
  // exists.
  for (int k = 1; k < track; k++) {
    world->resourceFile->Seek((off_t)world->recordSize[2] + world->recordSize[3] + world->recordSize[4], SEEK_CUR);
    delete[] info;
    info = nullptr;
    world->loadFront(record, &info);
  }
  delete[] info;
  return world;
}

// Lighting and smoothing change the colour planes in place, so each timed run needs the same
// starting colours put back. save() must come before restore(), which copies MAP_CELLS bytes from
// each vector.
struct Planes {
  std::vector<uint8> red, green, blue;
  void save(const voxel& w) {
    red.assign(w.redPlane, w.redPlane + MAP_CELLS);
    green.assign(w.greenPlane, w.greenPlane + MAP_CELLS);
    blue.assign(w.bluePlane, w.bluePlane + MAP_CELLS);
  }
  void restore(voxel& w) const {
    memcpy(w.redPlane, red.data(), MAP_CELLS);
    memcpy(w.greenPlane, green.data(), MAP_CELLS);
    memcpy(w.bluePlane, blue.data(), MAP_CELLS);
  }
};

}  // namespace

// Times the file check, the full load, decoding alone and the preparation steps, then compares the
// planes of both preparation variants. Returns 0 only when they match byte for byte.
int benchLoad(const char* file, int track) {
  std::string error;
  double t0 = seconds();
  ResourceInspection inspection;
  if (!inspectResourceFile(file, &inspection, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  double checkSeconds = seconds() - t0;
  if (track < 1 || (size_t)track > inspection.layout.tracks.size()) {
    fprintf(stderr, "%s: track %d: the file holds %zu tracks\n", file, track, inspection.layout.tracks.size());
    return 1;
  }
  _trackData r{};
  const int runs = 5;

  // The whole load as the game runs it, decoding included.
  std::vector<double> load;
  for (int i = 0; i < runs; i++) {
    // load() moves the file position on, so every run needs a freshly opened store. Opening it
    // stays outside the timed part.
    auto world = openAt(file, track, &r);
    double start = seconds();
    world->load(r.lightY, r.lightX, r.lightZ, r.smoothRadius, r.smoothWeight, r.ambient, r.normalSpan);
    load.push_back(seconds() - start);
  }

  // Decoding alone, which also leaves the unlit colours to prepare from.
  std::vector<double> decode;
  std::unique_ptr<voxel> world;
  for (int i = 0; i < runs; i++) {
    world = openAt(file, track, &r);
    double start = seconds();
    // A zero radius and a zero span turn smoothing and lighting off.
    world->load(r.lightY, r.lightX, r.lightZ, 0, 0, r.ambient, 0);
    decode.push_back(seconds() - start);
  }
  Planes unlit;
  unlit.save(*world);

  std::vector<double> prepare, plain, light, smooth;
  for (int i = 0; i < runs; i++) {
    unlit.restore(*world);
    double start = seconds();
    lightTerrain(world.get(), r.lightY, r.lightX, r.lightZ, r.ambient, r.normalSpan);
    // This one reading splits the run, so within a run light and smooth add up to prepare. Their
    // printed medians need not, as they can come from different runs.
    double lit = seconds();
    smoothTerrain(world.get(), r.smoothRadius, r.smoothWeight);
    double end = seconds();
    prepare.push_back(end - start);
    light.push_back(lit - start);
    smooth.push_back(end - lit);
  }
  Planes fast;
  // Must be taken before the next loop, which overwrites the same planes.
  fast.save(*world);
  for (int i = 0; i < 3; i++) {
    unlit.restore(*world);
    double start = seconds();
    lightTerrainStraightforward(world.get(), r.lightY, r.lightX, r.lightZ, r.ambient, r.normalSpan);
    smoothTerrainStraightforward(world.get(), r.smoothRadius, r.smoothWeight);
    plain.push_back(seconds() - start);
  }
  bool same = !memcmp(fast.red.data(), world->redPlane, MAP_CELLS) &&
              !memcmp(fast.green.data(), world->greenPlane, MAP_CELLS) &&
              !memcmp(fast.blue.data(), world->bluePlane, MAP_CELLS);

  printf("track: %d\n", track);
  printf("normal_span: %d\nsmooth_radius: %d\nsmooth_weight: %d\n", r.normalSpan, r.smoothRadius, r.smoothWeight);
  printf("check_seconds: %.4f\n", checkSeconds);
  printf("load_seconds: %.4f\n", median(load));
  printf("decode_seconds: %.4f\n", median(decode));
  printf("light_seconds: %.4f\n", median(light));
  printf("smooth_seconds: %.4f\n", median(smooth));
  printf("prepare_seconds: %.4f\n", median(prepare));
  printf("prepare_seconds_straightforward: %.4f\n", median(plain));
  // The lower bound keeps the division defined if the measured time is zero.
  printf("prepare_speedup: %.1f\n", median(plain) / std::max(median(prepare), 1e-9));
  printf("prepare_matches_straightforward: %s\n", same ? "yes" : "no");
  return same ? 0 : 1;
}
