// ravolt-tool bench FILE TRACK: load and preparation figures, then the
// renderer's, for one track, as `name: value` lines.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include "tools/bench.h"
#include "tools/tool.h"
#include "tools/tool_track.h"
#include "tools/track_loader.h"

static int bench(int argc, char** argv);
RAVOLT_SUBCOMMAND(bench, "bench", "FILE TRACK",
                  "measure loading, terrain preparation and rendering of track TRACK (from 1); prints "
                  "name: value lines (medians of several runs; peak_rss_mb: the peak resident size of a check, "
                  "load and 1,000 race frames)", bench);

// Peak resident megabytes of racePeakMemory in a child process, started
// before this one has threads or buffers of its own; -1 when it failed.
static long peakRssMegabytes(const char* file, int track) {
  fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) _exit(racePeakMemory(file, track));
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return (usage.ru_maxrss + 512) / 1024;  // kilobytes on Linux
}

static int bench(int argc, char** argv) {
  int track;
  if (argc != 3 || !parseTrackArgument(argv[2], &track)) return usageError(bench_command);
  long peak = peakRssMegabytes(argv[1], track);
  if (peak < 0) {
    fprintf(stderr, "bench: the memory run of %s track %d failed\n", argv[1], track);
    return 1;
  }
  int status = benchLoad(argv[1], track);
  if (status != 0) return status;
  PreparedTrack prepared;
  std::string error;
  if (!prepareTrack(argv[1], track, &prepared, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // As the game's player drives track 1 (after the track's own store is
  // made, so that it lies where it did before this figure was added).
  const std::vector<DrivenPose> driven = drivenLap(argv[1], 1);
  status = benchRender(prepared.world, track, driven);
  if (status == 0) status = benchReplay(prepared.world, argv[1]);
  releaseTrack(&prepared);
  printf("peak_rss_mb: %ld\n", peak);
  return status;
}
