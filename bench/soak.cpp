// Soak: the whole game, headless, for a long time. The default tracks are
// played in turn, the way a player goes through them: splash, front page,
// start, a run of one timed lap driven by the drive tool's autopilot with
// every frame drawn into a frame buffer, Escape, the report card, the next
// track's preparation on its loading thread, and after the last track the
// end page and a fresh game.
// Resident memory is sampled in the first race frame after every 10,000; leaks are LeakSanitizer's
// business at exit.
//   soak GAME2_DAT FRAMES
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "race/game_state.h"
#include "race/race.h"
#include "screens/text.h"
#include "shell/platform/headless.h"
#include "shell/startup.h"
#include "terrain/renderer.h"
#include "terrain/resource_check.h"
#include "terrain/voxel.h"
#include "tools/autopilot.h"
#include "window/game_window.h"

static long residentKb() {
  FILE* f = fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f) {
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: soak GAME2_DAT FRAMES\n");
    return 2;
  }
  const long wanted = atol(argv[2]);
  std::string error;
  if (!checkResourceFile(argv[1], &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  resourceFileName = argv[1];
  prepareCharTable();
  headless::useVirtualClock(1000000);
  std::vector<uint32> screen(640 * 480);
  std::vector<long> samples;  // resident kB after every 10,000 frames
  long nextSample = 10000;
  long frames = 0, games = 0, runs = 0, laps = 0, qualifiedRuns = 0;
  int maxTrack = 0;

  while (frames < wanted) {
    // A new game: program start.
    resetGameState();
    char* info = nullptr;
    voxel* world = new voxel(&td, &info);
    GameWindow* window = new GameWindow(world, update);
    window->trackInfo = reinterpret_cast<int32*>(info);
    window->worldWidth = td.worldWidth;
    window->eyeHeight = td.eyeHeight;
    applyApplicationSettings(window, 2147, 100.0);
    headless::connectMemory(window, screen.data(), 640 * 4, {0, 0, 639, 479});
    window->loadThread = spawn_thread(LoadingThread, "loading_thread", B_NORMAL_PRIORITY, window);
    resume_thread(window->loadThread);
    headless::forceFocus(1);
    Autopilot pilot(window);
    int track = 1;
    bool clicked = false;
    long sinceEnd = 0;
    while (frames < wanted && sinceEnd < 20) {
      window->drawLock->Lock();
      renderFrame(window);
      window->drawLock->Unlock();
      uint8 states[16] = {};
      if (!window->menuMode) {
        pilot.decide(states);
        // One timed lap per run, so that every track comes round often.
        if (lapNo >= 1) states[0] |= 0x80 >> 1;  // Escape, key code 1
      }
      headless::setKeyStates(states);
      // On the screens: start when the track is ready, go on from the report card.
      bool click = false;
      if (window->menuMode && !endPage && splashScreen == 0 && !clicked) {
        if (reportScreen) {
          runs++;
          laps += lapNo > 0 ? lapNo : 0;
          if (qualified) qualifiedRuns++;
          qualified = true;  // every track gets its turn
          click = true;
          track++;
        } else if (window->trackLoaded) {
          click = true;
        }
      }
      if (click) {
        headless::sendMouse(window, B_MOUSE_DOWN, B_PRIMARY_MOUSE_BUTTON, 604, 140);
        clicked = true;
      } else if (clicked) {
        headless::sendMouse(window, B_MOUSE_UP, 0, 604, 140);
        clicked = false;
      }
      headless::advanceClock(10000);
      window->frameRate = 100;
      update(window);
      if (track > maxTrack && !endPage) maxTrack = track;
      if (endPage) sinceEnd++;
      frames++;
      // Sampled in a race, so a track's preparation (with its decoded
      // pictures) is never caught half way.
      if (frames >= nextSample && !window->menuMode) {
        nextSample += 10000;
        samples.push_back(residentKb());
        fprintf(stderr, "soak: %ld frames, game %ld, track %d, rss %ld kB\n", frames, games + 1,
                track, samples.back());
      }
    }
    int32* last = window->trackInfo;
    delete window;  // waits for the loading thread
    delete[] reinterpret_cast<char*>(last);
    delete world;
    games++;
  }
  headless::forceFocus(-1);
  headless::clearKeys();

  // Least-squares slope of the samples after the first game's warm-up.
  size_t first = samples.size() > 4 ? 2 : 0;
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = first; i < samples.size(); i++) {
    n++;
    sx += i;
    sy += samples[i];
    sxx += (double)i * i;
    sxy += (double)i * samples[i];
  }
  double slope = n > 1 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0.0;
  printf("frames: %ld\n", frames);
  printf("games: %ld\n", games);
  printf("runs: %ld\n", runs);
  printf("runs_qualified_by_autopilot: %ld\n", qualifiedRuns);
  printf("laps: %ld\n", laps);
  printf("tracks_played: %d\n", maxTrack);
  printf("rss_first_kb: %ld\n", samples.empty() ? residentKb() : samples.front());
  printf("rss_last_kb: %ld\n", residentKb());
  printf("rss_slope_kb_per_10k_frames: %.1f\n", slope);
  return 0;
}
