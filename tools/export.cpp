// ravolt-tool export GAME2.DAT N OUT.dat: track N as a resource file of its
// own, the header pictures and that one track's bytes as they are.
#include <cstdio>
#include <string>

#include "terrain/resource_check.h"
#include "terrain/resource_format.h"
#include "tools/tool.h"
#include "tools/tool_track.h"

namespace {

int exportTrack(int argc, char** argv);
RAVOLT_SUBCOMMAND(export_cmd, "export", "GAME2.DAT N OUT.dat",
                  "write track N (from 1) with the header pictures as a file of its own", exportTrack);

int exportTrack(int argc, char** argv) {
  int track = 0;
  if (argc != 4 || !parseTrackArgument(argv[2], &track)) return usageError(export_cmd_command);
  std::string error;
  // Only a sound file is taken apart: its track then plays as it did.
  ResourceContent content;
  if (!checkResourceFile(argv[1], &error) || !readResourceContent(argv[1], &content, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (track > (int)content.tracks.size()) {
    fprintf(stderr, "%s: there is no track %d (the file has %zu)\n", argv[1], track, content.tracks.size());
    return 1;
  }
  ResourceContent one;
  for (int i = 0; i < 5; i++) one.header[i] = std::move(content.header[i]);
  one.tracks.push_back(std::move(content.tracks[(size_t)track - 1]));
  std::vector<uint8_t> bytes = serializeResource(one);
  try {
    writeToolFile(argv[3], bytes.data(), bytes.size());
  } catch (const std::exception& e) {
    fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  printf("wrote %s: track %d of %s, %zu bytes\n", argv[3], track, argv[1], bytes.size());
  return 0;
}

}  // namespace
