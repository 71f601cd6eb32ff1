// ravolt-tool render: one race-view frame of a track, drawn by the game's
// own renderer, written as PNG or binary PPM.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "screens/screens.h"
#include "terrain/ghost.h"
#include "terrain/render_state.h"
#include "terrain/renderer.h"
#include "terrain/track_info.h"
#include "terrain/voxel.h"
#include "tools/generate/content.h"
#include "tools/render_map.h"
#include "tools/tool.h"
#include "tools/track_loader.h"
#include "window/game_window.h"

namespace {

// Draws one frame of a prepared track into memory and saves it as a picture. The options are
// parsed and range-checked before the track is loaded; then the camera goes into the world store,
// a GameWindow is pointed at a plain pixel vector instead of a screen, and renderFrame fills it.
// The PNG or PPM writer reads that vector once the window and track are gone. With --map the work
// goes to renderTrackMap instead.
int runRender(int argc, char** argv);
RAVOLT_SUBCOMMAND(render, "render", "FILE TRACK OUT [options]",
                  "render one race-view frame of track TRACK (from 1) to OUT (.png or .ppm); options:\n"
                  "             --camera X,Y,Z,ANGLE,PITCH,ROLL  --quality 1..4  --distance 1..4\n"
                  "             --no-filter  --plain-sky  --interlace PHASE  --car  --no-car-view\n"
                  "             --ghost X,Y,Z,ANGLE (the ghost car there, as the camera block holds a place)\n"
                  "             --size WxH (320x240 to 3840x2160, drawn as at a window of those pixels)\n"
                  "             --map: the track from above instead (PNG), one pixel a cell, rows along\n"
                  "             camX: road, kerbs, the start, the lap box and the numbered gates",
                  runRender);

bool parseInt(const char* text, long* value) {
  if (!text || !*text) return false;
  char* end;
  // strtol reports overflow through errno but never clears it, so a value left from an earlier
  // call would reject a good number.
  errno = 0;
  *value = strtol(text, &end, 10);
  // The whole text must be used up, so 12x fails. The int32 bounds let callers cast the long to
  // int32 without loss.
  return !*end && errno == 0 && *value >= INT32_MIN && *value <= INT32_MAX;
}

bool endsWith(const std::string& s, const char* suffix) {
  size_t n = strlen(suffix);
  if (s.size() < n) return false;
  // Only the text's own letters are lowered: OUT.PNG matches .png, but the suffix must be passed
  // in lower case.
  for (size_t i = 0; i < n; i++)
    if (tolower((unsigned char)s[s.size() - n + i]) != suffix[i]) return false;
  return true;
}

bool writePpm(const char* path, const std::vector<uint32>& frame, int32 W, int32 H) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  fprintf(f, "P6\n%d %d\n255\n", W, H);
  std::vector<uint8> row((size_t)W * 3);
  bool ok = true;
  for (int32 y = 0; y < H && ok; y++) {
    for (int32 x = 0; x < W; x++) {
      uint32 p = frame[(size_t)y * W + x];
      // PPM wants the bytes red, green, blue: a pixel 0x00123456 is written as 12 34 56 in hex,
      // and the top byte is dropped.
      row[3 * x] = (p >> 16) & 0xFF;
      row[3 * x + 1] = (p >> 8) & 0xFF;
      row[3 * x + 2] = p & 0xFF;
    }
    ok = fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  // fclose comes first in the test so that the file is closed even after a failed write; it also
  // flushes, so a full disk may show only here.
  return fclose(f) == 0 && ok;
}

// Through the generator's own encoder: rows top to bottom, 0x00RRGGBB.
bool writePng(const char* path, std::vector<uint32>& frame, int32 W, int32 H) {
  Image image(W, H);
  for (size_t i = 0; i < image.pixels.size(); i++) image.pixels[i] = frame[i] & 0xFFFFFF;
  std::vector<uint8_t> bytes;
  try {
    bytes = encodePng(image);
  } catch (const std::exception&) {
    return false;
  }
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

// count integers separated by commas, nothing else.
bool parseIntList(const char* text, long* values, int count) {
  std::string list = text;
  size_t at = 0;
  for (int n = 0; n < count; n++) {
    size_t comma = list.find(',', at);
    // The comma must be missing at the last number and nowhere else. With count 4, 1,2,3 fails at
    // n = 2 for want of a comma, and 1,2,3,4,5 fails at n = 3 for having one.
    if ((comma == std::string::npos) != (n == count - 1)) return false;
    std::string part = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (!parseInt(part.c_str(), &values[n])) return false;
    at = comma + 1;
  }
  return true;
}

// "WxH": two whole numbers and an x between, nothing else.
bool parseSize(const char* text, long* W, long* H) {
  const char* x = strchr(text, 'x');
  // Turns down a missing x, an empty width and an empty height.
  if (!x || x == text || !x[1]) return false;
  std::string first(text, x);
  for (char ch : first)
    if (ch < '0' || ch > '9') return false;
  // parseInt alone would accept a sign or leading blanks, so both halves are held to digits first;
  // this also stops a second x, as in 640x480x2.
  for (const char* p = x + 1; *p; p++)
    if (*p < '0' || *p > '9') return false;
  return parseInt(first.c_str(), W) && parseInt(x + 1, H);
}

int runRender(int argc, char** argv) {
  const Subcommand& self = render_command;
  if (argc < 4) return usageError(self);
  const char* file = argv[1];
  long track;
  if (!parseInt(argv[2], &track) || track < 1) {
    fprintf(stderr, "ravolt-tool render: TRACK must be a number from 1, not '%s'\n", argv[2]);
    return 2;
  }
  std::string out = argv[3];
  bool png = endsWith(out, ".png"), ppm = endsWith(out, ".ppm");
  if (!png && !ppm) {
    fprintf(stderr, "ravolt-tool render: OUT must end in .png or .ppm: '%s'\n", out.c_str());
    return 2;
  }

  // Searched for ahead of the option loop, which does not know --map. An argc of 5 means that it
  // is the only option.
  for (int i = 4; i < argc; i++)
    if (!strcmp(argv[i], "--map")) {
      if (argc != 5 || !png) {
        fprintf(stderr, "ravolt-tool render: --map takes no other option and writes a .png\n");
        return 2;
      }
      return renderTrackMap(file, (int)track, out);
    }

  bool haveCamera = false, car = false, noCarView = false, noFilter = false, plainSky = false;
  long camera[6] = {0, 0, 0, 0, 0, 0};
  // A phase of -1 stands for no --interlace, since the option itself takes only 0 or 1.
  long q = 1, d = 1, phase = -1;
  bool haveGhost = false;
  long ghost[4] = {0, 0, 0, 0};
  long W = 640, H = 480;
  bool haveSize = false;
  for (int i = 4; i < argc; i++) {
    std::string a = argv[i];
    // Null for the last argument, so an option that lacks its value matches none of the value
    // branches and ends up in the final else as incomplete.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--size" && value) {
      if (!parseSize(value, &W, &H) || W < 320 || W > 3840 || H < 240 || H > 2160) {
        fprintf(stderr, "ravolt-tool render: --size takes WxH from 320x240 to 3840x2160, not '%s'\n", value);
        return usageError(self);
      }
      haveSize = true;
      i++;
    } else if (a == "--ghost" && value) {
      // Angles count 2880 steps to a full turn, so 2879 is the last one before 0 comes round
      // again.
      if (!parseIntList(value, ghost, 4) || ghost[3] < 0 || ghost[3] > 2879) {
        fprintf(stderr, "ravolt-tool render: --ghost takes four integers X,Y,Z,ANGLE (ANGLE 0..2879), not '%s'\n",
                value);
        return 2;
      }
      haveGhost = true;
      i++;
    } else if (a == "--camera" && value) {
      std::string list = value;
      int n = 0;
      size_t at = 0;
      bool ok = true;
      while (ok && n < 6) {
        size_t comma = list.find(',', at);
        std::string part = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        ok = parseInt(part.c_str(), &camera[n++]);
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
      if (!ok || n != 6 || list.find(',', at) != std::string::npos) {
        fprintf(stderr, "ravolt-tool render: --camera takes six integers X,Y,Z,ANGLE,PITCH,ROLL, not '%s'\n", value);
        return 2;
      }
      haveCamera = true;
      i++;
    } else if ((a == "--quality" || a == "--distance") && value) {
      long v;
      if (!parseInt(value, &v) || v < 1 || v > 4) {
        fprintf(stderr, "ravolt-tool render: %s takes 1 to 4, not '%s'\n", a.c_str(), value);
        return 2;
      }
      (a == "--quality" ? q : d) = v;
      i++;
    } else if (a == "--interlace" && value) {
      if (!parseInt(value, &phase) || phase < 0 || phase > 1) {
        fprintf(stderr, "ravolt-tool render: --interlace takes the phase 0 or 1, not '%s'\n", value);
        return 2;
      }
      i++;
    } else if (a == "--no-filter") {
      noFilter = true;
    } else if (a == "--plain-sky") {
      plainSky = true;
    } else if (a == "--car") {
      car = true;
    } else if (a == "--no-car-view") {
      noCarView = true;
    } else {
      fprintf(stderr, "ravolt-tool render: unknown or incomplete option '%s'\n", a.c_str());
      return usageError(self);
    }
  }
  if (car && noCarView) {
    fprintf(stderr, "ravolt-tool render: --car and --no-car-view exclude each other\n");
    return 2;
  }
  if (haveCamera) {
    if (camera[3] < 0 || camera[3] > 2879 || camera[4] < 0 || camera[4] > 2879) {
      fprintf(stderr, "ravolt-tool render: camera ANGLE and PITCH must lie within 0..2879 (got %ld, %ld)\n",
              camera[3], camera[4]);
      return 1;
    }
    // The range reaches 719 steps to either side of 1440, which stops one step short of a quarter
    // turn (720) each way.
    if (camera[5] < 721 || camera[5] > 2159) {
      fprintf(stderr, "ravolt-tool render: camera ROLL must lie within 721..2159 (got %ld)\n", camera[5]);
      return 1;
    }
  }

  std::string error;
  PreparedTrack prepared;
  // From here on the world and info array belong to this function until releaseTrack.
  if (!prepareTrack(file, (int)track, &prepared, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  voxel* world = prepared.world;
  const TrackInfo info{prepared.info};
  int32 cam[6];
  for (int k = 0; k < 6; k++) cam[k] = haveCamera ? (int32)camera[k] : info.startCamera(k);
  // A camera given by option has passed these limits already; here they guard the start camera
  // stored in the track file, which is equally able to hold an angle outside them.
  if (!haveCamera && (cam[3] < 0 || cam[3] > 2879 || cam[4] < 0 || cam[4] > 2879 || cam[5] < 721 || cam[5] > 2159)) {
    fprintf(stderr, "%s: track %ld: start camera angle %d, pitch %d, roll %d cannot be drawn "
            "(angle and pitch 0..2879, roll 721..2159)\n", file, track, cam[3], cam[4], cam[5]);
    releaseTrack(&prepared);
    return 1;
  }
  world->camX = cam[0];
  world->camY = cam[1];
  world->camZ = cam[2];
  world->camAngle = cam[3];
  world->camPitch = cam[4];
  world->camRoll = cam[5];

  // The window keeps a raw pointer into this vector, so it must not be resized while the window
  // lives.
  std::vector<uint32> frame((size_t)W * H, 0);
  GameWindow* window = new GameWindow(world, nullptr);
  applyApplicationSettings(window, 2147, 100.0);
  // The options count from 1 to 4, these settings from 0 to 3.
  applyQuality(window, (int)q - 1);
  applyDistance(window, (int)d - 1);
  // The single switches follow the quality and distance settings so that they have the last word.
  if (noFilter) window->bilinear = false;
  if (plainSky) window->plainSky = true;
  if (noCarView) window->carView = false;
  if (car) window->carView = true;
  if (phase >= 0) {
    window->columnStep = 2;
    window->interlacePhase = (int32)phase;
  }
  window->menuMode = false;
  // Follows the option and not the numbers: --size 640x480 sets this flag, while leaving --size
  // out keeps the same W and H without it.
  window->atWindowPixels = haveSize;
  window->fbBits = reinterpret_cast<uint8*>(frame.data());
  // Four bytes a pixel and no padding between rows, which is the layout the writers rely on when
  // they index y * W + x.
  window->fbBytesPerRow = (int32)W * 4;
  window->fbPixelFormat = B_RGB32;
  window->fbLeft = window->fbTop = 0;
  // The right and bottom edges are inclusive: a width of 640 gives 0 to 639.
  window->fbRight = (int32)W - 1;
  window->fbBottom = (int32)H - 1;
  window->connected = true;
  if (!sizeOverlay(window)) {
    fprintf(stderr, "ravolt-tool render: out of memory\n");
    return 1;
  }
  // Has to follow sizeOverlay, whose success means there is an overlay to copy into.
  if (car) memcpy(window->overlay, world->carImage, sizeof world->carImage);
  if (haveGhost) {
    // The ghost's picture is looked for beside the track file: data/game2.dat leads to
    // data/ghost.png, and a bare game2.dat to ./ghost.png.
    std::string dir = file;
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    if (!loadGhostSprite(dir + "/ghost.png", &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      delete window;
      releaseTrack(&prepared);
      return 1;
    }
    window->worldWidth = td.worldWidth;
    window->eyeHeight = td.eyeHeight;
    ghostPose = GhostPose{true, (int32)ghost[0], (int32)ghost[1], (int32)ghost[2], (int32)ghost[3]};
  }
  renderFrame(window);
  // The pose lives outside the window and would outlast it, so it is hidden again once the frame
  // is drawn.
  ghostPose.shown = false;
  // The window goes before the world it was built on. The pixels are in frame, so the picture can
  // still be written afterwards.
  delete window;
  releaseTrack(&prepared);

  bool ok = png ? writePng(out.c_str(), frame, (int32)W, (int32)H) : writePpm(out.c_str(), frame, (int32)W, (int32)H);
  if (!ok) {
    fprintf(stderr, "%s: cannot write the picture%s%s\n", out.c_str(), png ? ": " : "",
            errno ? strerror(errno) : "");
    return 1;
  }
  return 0;
}

}  // namespace
