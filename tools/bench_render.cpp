// Renderer benchmark: the race view from a fixed set of cameras along the
// circuit, with the application's default settings and the car in the
// overlay, for the game's renderer, the straightforward one, and the game's
// renderer with its columns spread over a pool of threads. Every variant's
// frames are checked against the straightforward renderer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "race/game_state.h"
#include "race/race.h"
#include "shell/platform/headless.h"
#include "terrain/reference_renderer.h"
#include "terrain/render_state.h"
#include "terrain/renderer.h"
#include "terrain/voxel.h"
#include "tools/bench.h"
#include "tools/autopilot.h"
#include "tools/column_pool.h"
#include "tools/drive.h"
#include "tools/track_loader.h"
#include "window/game_window.h"

namespace {

struct Camera {
  int32 x, y, z, angle, pitch, roll;
};

int32 groundAt(voxel* v, int32 cx, int32 cy) {
  return v->heightMap[std::clamp(cx, 0, 1999) * MAP_SIZE + std::clamp(cy, 0, 1999)] & 0x3FFF;
}

// The start, then points on the road (surface code 0) spread over the map in
// scan order, or a grid across the map when no road stands out.
std::vector<Camera> chooseCameras(voxel* v) {
  Camera start = {1000 << 8, 1000 << 8, 0, 0, 1440, 1440};
  int32 eye = 2 << 8;  // 8.8 cells above the ground
  if (lastTrackInfo && lastTrackInfoCount >= 6) {
    const int32* info = lastTrackInfo;
    start = {info[0], info[1], info[2], info[3], info[4], info[5]};
    start.angle = ((start.angle % 2880) + 2880) % 2880;
    start.pitch = std::clamp(start.pitch, 1090, 1800);
    start.roll = std::clamp(start.roll, 721, 2159);
    eye = std::max(64, start.z - 32 * groundAt(v, start.x >> 8, start.y >> 8));
  }
  start.z = 32 * groundAt(v, start.x >> 8, start.y >> 8) + eye;
  std::vector<Camera> cameras = {start};

  std::vector<std::pair<int32, int32>> road;
  int64 samples = 0;
  for (int32 x = 8; x < MAP_SIZE; x += 16)
    for (int32 y = 8; y < MAP_SIZE; y += 16, samples++)
      if ((v->heightMap[x * MAP_SIZE + y] >> 14) == 0) road.push_back({x, y});
  const int wanted = 7;
  std::vector<std::pair<int32, int32>> spots;
  if (!road.empty() && (int64)road.size() * 2 < samples) {
    for (int k = 0; k < wanted; k++) spots.push_back(road[(road.size() * (2 * k + 1)) / (2 * wanted)]);
  } else {
    for (int k = 0; k < wanted; k++) spots.push_back({250 + 250 * (k % 4) + 125 * (k / 4), 300 + 200 * k});
  }
  for (int k = 0; k < (int)spots.size(); k++) {
    Camera c = start;
    c.x = spots[k].first << 8 | 128;
    c.y = spots[k].second << 8 | 128;
    c.z = 32 * groundAt(v, spots[k].first, spots[k].second) + eye;
    c.angle = (start.angle + 2880 * (k + 1) / 8) % 2880;
    cameras.push_back(c);
  }
  return cameras;
}

void place(voxel* v, const Camera& c) {
  v->camX = c.x;
  v->camY = c.y;
  v->camZ = c.z;
  v->camAngle = c.angle;
  v->camPitch = c.pitch;
  v->camRoll = c.roll;
}

double seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A window drawing the race view into frame (640 x 480, or W x H at a
// window's own pixels), as the game's settings and its car view have it;
// null (said) without memory.
GameWindow* raceWindow(voxel* world, std::vector<uint32>* frame, int32 W = 640, int32 H = 480) {
  GameWindow* w = new GameWindow(world, nullptr);
  applyApplicationSettings(w, 2147, 100.0);
  w->menuMode = false;
  w->atWindowPixels = W != 640 || H != 480;
  frame->assign((size_t)W * H, 0);
  w->fbBits = reinterpret_cast<uint8*>(frame->data());
  w->fbBytesPerRow = W * 4;
  w->fbPixelFormat = B_RGB32;
  w->fbLeft = w->fbTop = 0;
  w->fbRight = W - 1;
  w->fbBottom = H - 1;
  w->connected = true;
  if (!sizeOverlay(w)) {
    fprintf(stderr, "bench: out of memory\n");
    delete w;
    return nullptr;
  }
  memcpy(w->overlay, world->carImage, sizeof world->carImage);
  // As in the game: the race reads only the overlay's marked parts, found
  // from the car picture by the first frame.
  w->overlayMarked = true;
  return w;
}

}  // namespace

std::vector<DrivenPose> drivenLap(const char* file, int track) {
  std::vector<DrivenPose> poses;
  DriveRun run;
  std::string error;
  if (!openDriveRun(file, track, &run, &error)) {
    fprintf(stderr, "bench: %s\n", error.c_str());
    closeDriveRun(&run);
    return poses;
  }
  Autopilot pilot(run.window);
  const int32 rate = 100;
  std::vector<DrivenPose> all;
  // One lap from the first crossing of the line, or two minutes at most.
  for (long step = 1; step <= rate * 120 && lapNo < 2 && !run.window->menuMode; step++) {
    uint8 states[16] = {};
    pilot.decide(states);
    headless::advanceClock(DRIVE_CLOCK_START + step * 1000000 / rate - system_time());
    run.window->frameRate = rate;
    headless::setKeyStates(states);
    update(run.window);
    const voxel* v = run.world;
    if (lapNo >= 1) all.push_back({v->camX, v->camY, v->camZ, v->camAngle, v->camPitch, v->camRoll});
  }
  closeDriveRun(&run);
  resetGameState();
  const size_t wanted = 250;
  for (size_t i = 0; i < std::min(wanted, all.size()); i++) poses.push_back(all[i * all.size() / std::min(wanted, all.size())]);
  return poses;
}

int racePeakMemory(const char* file, int track) {
  PreparedTrack prepared;
  std::string error;
  if (!prepareTrack(file, track, &prepared, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<uint32> frame(640 * 480, 0);
  GameWindow* w = raceWindow(prepared.world, &frame);
  if (!w) return 1;
  // Along the cameras, as a lap would take the renderer over the map.
  const std::vector<Camera> cameras = chooseCameras(prepared.world);
  for (int i = 0; i < 1000; i++) {
    place(prepared.world, cameras[(size_t)i * cameras.size() / 1000]);
    renderFrame(w);
  }
  delete w;
  releaseTrack(&prepared);
  return 0;
}

int benchRender(voxel* world, int track, const std::vector<DrivenPose>& driven) {
  (void)track;
  std::vector<uint32> frame(640 * 480, 0), expected;
  GameWindow* w = raceWindow(world, &frame);
  if (!w) return 1;

  const std::vector<Camera> cameras = chooseCameras(world);
  int threadCount = (int)std::max(1u, std::thread::hardware_concurrency());
  ColumnPool pool(threadCount);

  // The straightforward frame of every camera, and each variant checked against it.
  std::vector<std::vector<uint32>> reference;
  int mismatches = 0;
  auto check = [&](size_t k, const char* variant) {
    if (frame != reference[k]) {
      mismatches++;
      size_t differing = 0;
      for (size_t i = 0; i < frame.size(); i++) differing += frame[i] != reference[k][i];
      fprintf(stderr, "bench: %s frame of camera %zu differs from the straightforward renderer in %zu pixels\n",
              variant, k, differing);
    }
  };
  for (size_t k = 0; k < cameras.size(); k++) {
    place(world, cameras[k]);
    std::fill(frame.begin(), frame.end(), 0);
    renderFrameStraightforward(w);
    reference.push_back(frame);
  }

  // One pass over the cameras: frames per second.
  auto timeRound = [&](auto draw, int framesPerCamera, const char* variant) {
    double spent = 0;
    int frames = 0;
    for (size_t k = 0; k < cameras.size(); k++) {
      place(world, cameras[k]);
      std::fill(frame.begin(), frame.end(), 0);
      draw();  // also the warm-up of this camera
      check(k, variant);
      double t0 = seconds();
      for (int i = 0; i < framesPerCamera; i++) draw();
      spent += seconds() - t0;
      frames += framesPerCamera;
      check(k, variant);
    }
    return frames / spent;
  };
  // The variants take turns, round by round, so that a host whose speed
  // drifts from second to second slows them alike; the speedup is the
  // median of each round's own ratio.
  std::vector<double> fastRates, plainRates, ratios, threadedRates;
  for (int round = 0; round < 9; round++) {
    fastRates.push_back(timeRound([&] { renderFrame(w); }, 40, "renderFrame"));
    plainRates.push_back(timeRound([&] { renderFrameStraightforward(w); }, 4, "straightforward"));
    ratios.push_back(fastRates.back() / plainRates.back());
    threadedRates.push_back(timeRound([&] { pool.render(w); }, 100, "threaded"));
  }
  const double fast = median(fastRates), plain = median(plainRates), threaded = median(threadedRates);

  // As the game draws: a frame, then most of its 10 ms period asleep, so
  // that it starts with the caches others have used meanwhile.
  std::vector<double> paced;
  {
    for (size_t k = 0; k < cameras.size(); k++) {
      place(world, cameras[k]);
      for (int i = 0; i < 30; i++) {
        std::this_thread::sleep_for(std::chrono::microseconds(8000));
        double t0 = seconds();
        renderFrame(w);
        paced.push_back(seconds() - t0);
      }
    }
  }
  // At the window's own pixels: one thread, the same cameras, each frame
  // checked against the straightforward renderer once.
  const struct { int32 W, H; const char* name; } sizes[] = {{1280, 960, "render_fps_1280x960"},
                                                           {1920, 1080, "render_fps_1920x1080"}};
  double sizedRates[2] = {};
  int sizedMismatches = 0;
  for (int s = 0; s < 2; s++) {
    std::vector<uint32> big, bigExpected;
    GameWindow* b = raceWindow(world, &big, sizes[s].W, sizes[s].H);
    if (!b) return 1;
    std::vector<double> rates;
    for (int round = 0; round < 3; round++) {
      double spent = 0;
      int frames = 0;
      for (size_t k = 0; k < cameras.size(); k++) {
        place(world, cameras[k]);
        renderFrame(b);
        if (round == 0) {
          bigExpected = big;
          renderFrameStraightforward(b);
          if (big != bigExpected) {
            sizedMismatches++;
            fprintf(stderr, "bench: %d x %d frame of camera %zu differs from the straightforward renderer\n",
                    sizes[s].W, sizes[s].H, k);
          }
        }
        double t0 = seconds();
        for (int i = 0; i < 20; i++) renderFrame(b);
        spent += seconds() - t0;
        frames += 20;
      }
      rates.push_back(frames / spent);
    }
    sizedRates[s] = median(rates);
    delete b;
  }

  // Along the autopilot's lap, each frame after an 8 ms pause as in the game.
  std::vector<double> drivenMs;
  for (const DrivenPose& p : driven) {
    place(world, {p.x, p.y, p.z, p.angle, p.pitch, p.roll});
    std::this_thread::sleep_for(std::chrono::microseconds(8000));
    double t0 = seconds();
    renderFrame(w);
    drivenMs.push_back((seconds() - t0) * 1000);
  }

  // The same frames each drawn again at once: what they cost without the
  // pause, apart from what the pause costs.
  std::vector<double> drivenHotMs;
  for (const DrivenPose& p : driven) {
    place(world, {p.x, p.y, p.z, p.angle, p.pitch, p.roll});
    renderFrame(w);
    double t0 = seconds();
    renderFrame(w);
    drivenHotMs.push_back((seconds() - t0) * 1000);
  }

  printf("render_fps: %.1f\n", fast);
  printf("render_fps_straightforward: %.1f\n", plain);
  printf("render_speedup: %.2f\n", median(ratios));
  printf("render_fps_threads: %.1f\n", threaded);
  printf("render_threads: %d\n", threadCount);
  printf("render_matches_straightforward: %s\n", mismatches ? "no" : "yes");
  printf("render_ms_paced: %.3f\n", median(paced) * 1000);
  for (int s = 0; s < 2; s++) printf("%s: %.1f\n", sizes[s].name, sizedRates[s]);
  printf("render_matches_straightforward_sized: %s\n", sizedMismatches ? "no" : "yes");
  if (!drivenMs.empty()) printf("render_ms_driven: %.3f\n", median(drivenMs));
  printf("render_driven_frames: %zu\n", drivenMs.size());
  if (!drivenHotMs.empty()) printf("render_ms_driven_hot: %.3f\n", median(drivenHotMs));
  // The hot frame time of render_fps, and render_ms_driven against it.
  printf("render_ms: %.3f\n", 1000 / fast);
  if (!drivenMs.empty()) printf("render_driven_ratio: %.2f\n", median(drivenMs) * fast / 1000);
  delete w;
  return mismatches || sizedMismatches ? 1 : 0;
}
