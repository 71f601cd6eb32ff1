// ravolt-tool bench FILE TRACK: load and preparation figures, then the
// renderer's, for one track, as `name: value` lines.
#include <cstdio>
#include <string>
#include "tools/bench.h"
#include "tools/tool.h"
#include "tools/tool_track.h"
#include "tools/track_loader.h"

static int bench(int argc, char** argv);
RAVOLT_SUBCOMMAND(bench, "bench", "FILE TRACK",
                  "measure loading, terrain preparation and rendering of track TRACK (from 1); prints "
                  "name: value lines (medians of several runs)", bench);

static int bench(int argc, char** argv) {
  int track;
  if (argc != 3 || !parseTrackArgument(argv[2], &track)) return usageError(bench_command);
  int status = benchLoad(argv[1], track);
  if (status != 0) return status;
  PreparedTrack prepared;
  std::string error;
  if (!prepareTrack(argv[1], track, &prepared, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  status = benchRender(prepared.world, track);
  if (status == 0) status = benchReplay(prepared.world, argv[1]);
  releaseTrack(&prepared);
  return status;
}
