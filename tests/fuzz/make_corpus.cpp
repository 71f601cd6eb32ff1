// Writes the seed corpora: make_corpus SOURCE_DIR/tests/fuzz
//   corpus_settings/  settings files: defaults, short, long, indices above 15
//   corpus_resource/  small resource files: sound ones and typical damage
//   corpus_game/      game inputs: a tour of the screens, a closed-loop run
//   corpus_race/      resource files the check accepts, PNG, JPEG and BMP, at its edges
//   corpus_records/   records files: two tracks, empty, bad forms (written by hand)
//   corpus_replay/    replay files: sound ones, one cut short, one with a byte changed
//                     through both tracks to the end page, odd focus and rates
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "race/game_state.h"
#include "race/replay.h"
#include "screens/keys.h"
#include "terrain/voxel.h"
#include "tests/fixture_file.h"
#include "tests/fuzz/game_run.h"
#include "window/game_window.h"

static std::string outDir;

static void save(const std::string& corpus, const std::string& name, const std::vector<uint8_t>& b) {
  std::string dir = outDir + "/corpus_" + corpus;
  std::filesystem::create_directories(dir);
  writeWholeFile(dir + "/" + name, b.data(), b.size());
  printf("%s/%s: %zu bytes\n", dir.c_str(), name.c_str(), b.size());
}

static void settingsSeeds() {
  std::vector<uint8_t> def(defaultKeys, defaultKeys + 42);
  save("settings", "defaults", def);
  save("settings", "empty", {});
  save("settings", "short", std::vector<uint8_t>(def.begin(), def.begin() + 11));
  std::vector<uint8_t> longer = def;
  longer.insert(longer.end(), 20, 0x7F);
  save("settings", "long", longer);
  std::vector<uint8_t> high = def;
  high[0] = 16;
  high[10] = 0xFF;
  high[27] = 0x00;
  save("settings", "index_above_15", high);
  std::vector<uint8_t> masks = def;
  masks[1] = 0;
  masks[3] = 0xFF;
  save("settings", "odd_masks", masks);
}

static void resourceSeeds() {
  FixtureLayout lay;
  std::vector<uint8_t> one = makeResourceFile(validFixture(1), &lay);
  save("resource", "one_track", one);
  save("resource", "two_tracks", makeResourceFile(validFixture(2)));
  save("resource", "header_only", makeResourceFile(validFixture(0)));
  std::vector<uint8_t> cut(one.begin(), one.begin() + (long)lay.tracks[0].pictures[2]);
  save("resource", "cut_at_colour_map", cut);
  std::vector<uint8_t> big = one;
  putInt32(big, lay.tracks[0].sizes + 12, 0x7FFFFFF0);
  save("resource", "size_word_too_big", big);
  FixtureRecipe wrong = validFixture(1);
  wrong.tracks[0].sky = FixturePicture::solid(2560, 479, 0x123456);
  save("resource", "sky_wrong_size", makeResourceFile(wrong));
  FixtureRecipe bmp = validFixture(1);
  bmp.font.encoding = FixturePicture::BMP;
  bmp.tracks[0].info.resize(20, 7);
  save("resource", "bmp_long_info", makeResourceFile(bmp));
  FixtureRecipe lit = validFixture(1);
  lit.tracks[0].record.normalSpan = 3;
  lit.tracks[0].record.smoothRadius = 2;
  lit.tracks[0].record.smoothWeight = 1;
  lit.tracks[0].record.lightX = 0.5;
  lit.tracks[0].record.lightZ = 0.7;
  save("resource", "lit_smoothed", makeResourceFile(lit));
}

// ---- game inputs ----------------------------------------------------------------------

struct Script {
  GameRun* run;
  std::vector<uint8_t> bytes;
  bool alive = true;
  void put(GameRecord r) {
    const uint8_t* p = (const uint8_t*)&r;
    bytes.insert(bytes.end(), p, p + sizeof r);
    if (alive) alive = run->step(r);
  }
  // Holds (frames 1..32) with keys, at 100 frames per second, focus on.
  void hold(int frames, uint8_t keys = 0, uint8_t code = 0) {
    put({(uint8_t)(frames - 1), keys, code, 0x80, 0, 0, 99, 0});
  }
  void mouse(uint8_t kind, int x, int y, uint8_t keys = 0, int frames = 1, int rate = 100) {
    put({(uint8_t)(frames - 1), keys, 0, (uint8_t)(0x80 | 4 | kind), (uint8_t)(x * 256 / 640 + 1),
         (uint8_t)(y * 256 / 480 + 1), (uint8_t)(rate - 1), 0});
  }
  void click(int x, int y) {
    mouse(M_DOWN, x, y);
    mouse(M_UP, x, y);
  }
};

static void waitSplash(Script& s) {
  while (s.alive && splashScreen > 0) s.hold(8);
}

static void tour(GameRun& run) {
  run.begin();
  Script s{&run, {}};
  waitSplash(s);
  s.click(600, 30);   // help on
  s.click(600, 30);   // and off
  s.click(600, 85);   // car set-up
  s.mouse(M_DOWN, 520, 115, 0, 6);  // gear up, held
  s.mouse(M_UP, 520, 115);
  s.mouse(M_DOWN, 520, 60, 0, 3);   // gear down
  s.mouse(M_DOWN, 520, 215, 0, 20); // wing up
  s.mouse(M_DOWN, 520, 270, 0, 4);  // wing down
  s.mouse(M_UP, 520, 270);
  s.click(600, 30);   // set-up help
  s.click(600, 140);  // keyboard set-up
  s.click(200, 200);  // an action line
  s.hold(2, G_CODE, 50);
  s.hold(2);
  s.click(200, 300);
  s.hold(2, G_CODE | G_ACCEL, 60);
  s.hold(2);
  s.click(600, 85);   // back to the front page
  s.click(600, 140);  // start
  s.hold(30, G_ACCEL);
  const uint8_t hotkeys[] = {18, 19, 20, 21, 22, 23, 24, 25, 42, 61, 68, 80, 46, 60, 41, 82, 46, 61};
  for (uint8_t code : hotkeys) {
    s.hold(3, G_ACCEL | G_CODE, code);
    s.hold(3, G_ACCEL | G_LEFT);
  }
  s.hold(10, G_BRAKE | G_RIGHT);
  s.hold(5, G_ESCAPE);
  s.hold(4);
  s.click(300, 300);  // report card: retry
  s.hold(4);
  run.end();
  save("game", "tour", s.bytes);
}

// Oscillates across the lap box's lower y bound with mouse look until the
// run ends, for every track, then waits on the end page.
static void fullRun(GameRun& run) {
  run.begin();
  Script s{&run, {}};
  waitSplash(s);
  for (int track = 0; track < 3 && s.alive && !endPage; track++) {
    for (int tries = 0; tries < 20 && run.window->menuMode && s.alive; tries++) s.click(600, 140);
    int towards = 0;  // heading 0 (+y) into the box, 1440 back out
    for (int frames = 0; frames < 6000 && !run.window->menuMode && s.alive; frames += 8) {
      int cellY = run.world->camY >> 8;
      if (cellY >= 993) towards = 1440;
      if (cellY <= 987) towards = 0;
      int x = (int)((2879 - towards) / 4.5);
      uint8_t keys = G_LOOK | (vvv < 6 ? G_ACCEL : 0);
      s.mouse(M_MOVED, x, 120, keys, 8, 30);
      if (frames % 160 == 0 && getenv("CORPUS_TRACE"))
        fprintf(stderr, "frame %ld: cell %d,%d angle %d pitch %d vvv %.2f lapNo %d fps %d\n", run.frames,
                run.world->camX >> 8, cellY, run.world->camAngle, run.world->camPitch, vvv, lapNo,
                (int)run.window->frameRate);
    }
    s.hold(3);
    s.click(300, 300);  // report card: next track (every lap qualifies)
    s.hold(3);
  }
  s.hold(5);
  printf("full run: %ld frames, end page %d\n", run.frames, (int)endPage);
  run.end();
  save("game", "full_run", s.bytes);
}

static void oddities(GameRun& run) {
  run.begin();
  Script s{&run, {}};
  waitSplash(s);
  s.click(600, 140);
  // Frame rates 1 and 400, focus lost mid-corner, mouse far outside.
  s.put({31, G_ACCEL | G_LEFT, 0, 0x80, 0, 0, 0, 0});
  s.put({31, G_ACCEL, 0, 0x40, 0, 0, 143, 1});
  s.put({31, G_LOOK, 0, 0x80 | 32 | M_MOVED, 0, 255, 0, 0});
  s.put({31, G_LOOK | G_ACCEL, 0, 0x80 | 32 | M_MOVED, 255, 0, 50, 0});
  s.put({15, G_BOTH | G_BRAKE, 0, 0xC0, 0, 0, 20, 0});
  s.hold(4, G_ESCAPE);
  s.mouse(M_DOWN, 10, 10);
  run.end();
  save("game", "oddities", s.bytes);

  std::mt19937 random(7);
  std::vector<uint8_t> noise(2048);
  for (uint8_t& b : noise) b = (uint8_t)random();
  save("game", "noise", noise);
}
// Files the check accepts, at the edges of what it accepts, for fuzz_race.
static void raceSeeds() {
  save("race", "png", makeResourceFile(validFixture(1)));
  FixtureRecipe jpeg = validFixture(1);
  jpeg.tracks[0].colour.encoding = FixturePicture::JPEG;
  jpeg.tracks[0].sky.encoding = FixturePicture::JPEG;
  save("race", "jpeg", makeResourceFile(jpeg));
  FixtureRecipe bmp = validFixture(1);
  bmp.font.encoding = FixturePicture::BMP;  // a small one: a BMP map would be 4 MB
  save("race", "bmp", makeResourceFile(bmp));
  FixtureRecipe edge = validFixture(1);
  FixtureTrack& t = edge.tracks[0];
  t.record.worldWidth = 100;
  t.record.eyeHeight = 100;
  t.record.lightZ = 1e6;
  t.record.ambient = 65536;
  t.info = {0, 2000 * 256 - 1, 1 << 20, 2879, 1800, 2159, 2000, -1, -1, 2000, 0};
  save("race", "edges_small_world", makeResourceFile(edge));
  t.record.worldWidth = 100000;
  t.record.eyeHeight = 0.01;
  t.info = {2000 * 256 - 1, 0, 0, 0, 1090, 721, 2, 0, 1998, 2000, 1000000000};
  save("race", "edges_large_world", makeResourceFile(edge));
}

// Replays: a small one with every kind of step field, the same with Escape
// ending it early, one cut short and one with a byte changed.
static void replaySeeds() {
  Replay r;
  r.gameVersion = "0.1.0";
  r.track = 1;
  r.trackName = "Track 1";
  r.trackHash = 0x1234;
  memcpy(r.start.bindings, defaultKeys, sizeof r.start.bindings);
  r.start.camera[0] = r.start.camera[1] = 1000 * 256;
  r.start.camera[4] = r.start.camera[5] = 1440;
  std::vector<ReplayStep> steps;
  for (int i = 0; i < 300; i++) {
    ReplayStep s;
    s.keys[12] = (uint8)(i < 150 ? 0x09 : 0x01);
    if (i > 200 && i < 220) s.keys[9] = 0x10;  // L Shift
    s.focus = i < 100 || i > 110;
    s.frameRate = 90 + i % 15;
    s.mouseX = (float)i;
    s.mouseY = 120.0f;
    s.clockRead = i % 97 == 3;
    s.clock = 1000000 + i * 10000;
    steps.push_back(s);
  }
  setReplaySteps(&r, steps);
  r.lapCount = 2;
  r.laps[0] = 97;
  r.laps[1] = 97;
  std::vector<uint8_t> bytes = serializeReplay(r);
  save("replay", "run", bytes);
  steps[299].keys[0] = 0x40;  // Escape
  setReplaySteps(&r, steps);
  save("replay", "escape", serializeReplay(r));
  // The second format's footer: the end state and a ghost of a few poses.
  r.endDigest = 0x0123456789ABCDEFull;
  r.ghostLap = 9.7;
  for (int i = 0; i <= 4; i++) r.ghost.push_back({2.4 * i, 1000 * 256 + 100 * i, 1000 * 256, 3000, 1440});
  save("replay", "ghost", serializeReplay(r));
  save("replay", "cut", std::vector<uint8_t>(bytes.begin(), bytes.begin() + (long)bytes.size() / 2));
  std::vector<uint8_t> changed = bytes;
  changed[changed.size() / 3] ^= 1;
  save("replay", "changed", changed);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fuzz_make_corpus DIR\n");
    return 2;
  }
  outDir = argv[1];
  settingsSeeds();
  replaySeeds();
  resourceSeeds();
  raceSeeds();
  GameRun run;
  run.setUp();
  tour(run);
  fullRun(run);
  oddities(run);
  run.tearDown();
  return 0;
}
