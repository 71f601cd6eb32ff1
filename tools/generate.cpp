// placeholder: replaced by the content generator
#include <cstdio>
#include <string>
#include "tools/tool.h"
static int generate(int argc, char** argv) {
  if (argc != 2) return 2;
  for (const char* name : {"game2.dat", "music", "screech.wav"}) {
    std::string path = std::string(argv[1]) + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (f) fclose(f);
  }
  return 0;
}
RAVOLT_SUBCOMMAND(generate, "generate", "DIR", "write the default game2.dat, music and screech.wav into DIR", generate);
