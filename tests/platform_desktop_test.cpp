// The desktop side of the platform, driven headless: pads through SDL's
// event queue on the dummy driver reach the game as the keyboard and mouse
// do; the pictures folder; where the window goes on a desktop.
#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "screens/keys.h"
#include "shell/platform/be_interface.h"
#include "shell/platform/headless.h"
#include "shell/platform/platform_sdl.h"

namespace {

struct Seen {
  uint32 what;
  int32 buttons;
  BPoint where;
};

struct MouseLog {
  std::mutex m;
  std::vector<Seen> mouse;
};

// Lives as a shown window does: the application deletes it when it quits.
class PadWindow : public BDirectWindow {
public:
  MouseLog* log;
  explicit PadWindow(MouseLog* l)
      : BDirectWindow(BRect(120, 150, 759, 629), "pad", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
                      B_NOT_RESIZABLE),
        log(l) {}
  ~PadWindow() override {
    Hide();
    Sync();
  }
  void MessageReceived(BMessage* message) override {
    Seen s{message->what, -1, BPoint(-1, -1)};
    message->FindInt32("buttons", &s.buttons);
    message->FindPoint("where", &s.where);
    std::lock_guard<std::mutex> g(log->m);
    log->mouse.push_back(s);
  }
};

// Runs the loop over everything queued so far.
void drain(BApplication& app) {
  app.PostMessage(B_QUIT_REQUESTED);
  app.Run();
}

void pushButton(SDL_JoystickID pad, SDL_GameControllerButton button, bool down) {
  SDL_Event e;
  SDL_zero(e);
  e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  e.cbutton.which = pad;
  e.cbutton.button = (Uint8)button;
  e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&e);
}

void pushAxis(SDL_JoystickID pad, SDL_GameControllerAxis axis, int16 value) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.which = pad;
  e.caxis.axis = (Uint8)axis;
  e.caxis.value = value;
  SDL_PushEvent(&e);
}

void pushRemoved(SDL_JoystickID pad) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_CONTROLLERDEVICEREMOVED;
  e.cdevice.which = pad;
  SDL_PushEvent(&e);
}

void pushKey(SDL_Scancode scancode, bool down) {
  SDL_Event e;
  SDL_zero(e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = scancode;
  SDL_PushEvent(&e);
}

std::vector<uint8> states() {
  key_info info;
  get_key_info(&info);
  return std::vector<uint8>(info.key_states, info.key_states + 16);
}

class PlatformPad : public ::testing::Test {
protected:
  void SetUp() override {
    memcpy(keys, defaultKeys, sizeof keys);
    bind_pad_control(PAD_LEFT, &keys[2 * LEFT]);
    bind_pad_control(PAD_RIGHT, &keys[2 * RIGHT]);
    bind_pad_control(PAD_ACCEL, &keys[2 * ACCEL]);
    bind_pad_control(PAD_BRAKE, &keys[2 * BRAKE]);
    headless::clearKeys();
  }
  void TearDown() override {
    for (int c = 0; c < PAD_BOUND_CONTROLS; c++) bind_pad_control((pad_control)c, nullptr);
    memcpy(keys, defaultKeys, sizeof keys);
    headless::clearKeys();
  }
};

}  // namespace

TEST_F(PlatformPad, EachControlGivesTheKeyStateOfItsKey) {
  struct Case {
    const char* name;
    SDL_Scancode key;
    void (*press)(bool down);
  };
  const Case cases[] = {
      {"d-pad left", SDL_SCANCODE_LEFT, [](bool d) { pushButton(41, SDL_CONTROLLER_BUTTON_DPAD_LEFT, d); }},
      {"stick left", SDL_SCANCODE_LEFT, [](bool d) { pushAxis(41, SDL_CONTROLLER_AXIS_LEFTX, d ? -30000 : 0); }},
      {"d-pad right", SDL_SCANCODE_RIGHT, [](bool d) { pushButton(41, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, d); }},
      {"stick right", SDL_SCANCODE_RIGHT, [](bool d) { pushAxis(41, SDL_CONTROLLER_AXIS_LEFTX, d ? 30000 : 0); }},
      {"right trigger", SDL_SCANCODE_UP, [](bool d) { pushAxis(41, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, d ? 32767 : 0); }},
      {"left trigger", SDL_SCANCODE_DOWN, [](bool d) { pushAxis(41, SDL_CONTROLLER_AXIS_TRIGGERLEFT, d ? 20000 : 0); }},
      {"B", SDL_SCANCODE_DOWN, [](bool d) { pushButton(41, SDL_CONTROLLER_BUTTON_B, d); }},
      {"Back", SDL_SCANCODE_ESCAPE, [](bool d) { pushButton(41, SDL_CONTROLLER_BUTTON_BACK, d); }},
      {"Start", SDL_SCANCODE_PAUSE, [](bool d) { pushButton(41, SDL_CONTROLLER_BUTTON_START, d); }},
  };
  const std::vector<uint8> none(16, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8> keyboard, tapped;
    {
      BApplication app("application/x-vnd.test");
      pushKey(c.key, true);
      drain(app);
      keyboard = states();
      ASSERT_NE(keyboard, none);
    }
    {
      BApplication app("application/x-vnd.test");
      pushKey(c.key, true);
      pushKey(c.key, false);
      drain(app);
      tapped = states();
      EXPECT_EQ(states(), none);
    }
    {
      BApplication app("application/x-vnd.test");
      c.press(true);
      drain(app);
      EXPECT_EQ(states(), keyboard);
      EXPECT_EQ(states(), keyboard);  // held, not only tapped
    }
    {
      // Pressed and let go between two reads: seen once, as a key is.
      BApplication app("application/x-vnd.test");
      c.press(true);
      c.press(false);
      drain(app);
      EXPECT_EQ(states(), tapped);
      EXPECT_EQ(states(), none);
    }
  }
  // A stick or trigger barely off rest presses nothing.
  BApplication app("application/x-vnd.test");
  pushAxis(41, SDL_CONTROLLER_AXIS_LEFTX, -3000);
  pushAxis(41, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 2000);
  drain(app);
  EXPECT_EQ(states(), none);
}

TEST_F(PlatformPad, ThePadFollowsARebinding) {
  BApplication app("application/x-vnd.test");
  // Accelerate rebound to w (key code 40: byte 5, bit 0x80), as the set-up screen does.
  keys[2 * ACCEL] = 5;
  keys[2 * ACCEL + 1] = 0x80;
  pushButton(7, SDL_CONTROLLER_BUTTON_A, true);
  drain(app);
  std::vector<uint8> want(16, 0);
  want[5] = 0x80;
  EXPECT_EQ(states(), want);
}

TEST_F(PlatformPad, APadPulledOutLetsGoOfAllItHeldAndTheOtherKeepsItsOwn) {
  BApplication app("application/x-vnd.test");
  pushAxis(3, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  pushButton(3, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  pushButton(3, SDL_CONTROLLER_BUTTON_START, true);
  pushButton(4, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  pushRemoved(3);
  drain(app);
  states();  // what went down meanwhile is seen once
  // Only pad 4's right is left: the car coasts.
  std::vector<uint8> want(16, 0);
  want[keys[2 * RIGHT]] = keys[2 * RIGHT + 1];
  EXPECT_EQ(states(), want);
}

TEST_F(PlatformPad, AClicksAndTheStickMovesThePointerAsTheMouseDoes) {
  MouseLog seen;
  BApplication app("application/x-vnd.test");
  PadWindow* window = new PadWindow(&seen);
  window->Show();
  uint32 id = platform::windowId(window);
  ASSERT_NE(id, 0u);
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = id;
  e.motion.x = 600;
  e.motion.y = 140;
  SDL_PushEvent(&e);
  pushButton(9, SDL_CONTROLLER_BUTTON_A, true);
  pushButton(9, SDL_CONTROLLER_BUTTON_A, false);
  // Then full left and up for half a second.
  pushAxis(9, SDL_CONTROLLER_AXIS_LEFTX, -32767);
  pushAxis(9, SDL_CONTROLLER_AXIS_LEFTY, -32767);
  std::thread later([&app] {
    SDL_Delay(500);
    app.PostMessage(B_QUIT_REQUESTED);
  });
  app.Run();  // deletes the window as it ends
  later.join();
  {
    std::lock_guard<std::mutex> g(seen.m);
    ASSERT_GE(seen.mouse.size(), 4u);
    EXPECT_EQ(seen.mouse[1].what, (uint32)B_MOUSE_DOWN);
    EXPECT_EQ(seen.mouse[1].buttons, B_PRIMARY_MOUSE_BUTTON);
    EXPECT_EQ(seen.mouse[1].where.x, 600);
    EXPECT_EQ(seen.mouse[1].where.y, 140);
    EXPECT_EQ(seen.mouse[2].what, (uint32)B_MOUSE_UP);
    EXPECT_EQ(seen.mouse[2].buttons, 0);
    for (size_t i = 3; i < seen.mouse.size(); i++) EXPECT_EQ(seen.mouse[i].what, (uint32)B_MOUSE_MOVED);
    // The pointer travelled and stopped at the top edge.
    EXPECT_LT(seen.mouse.back().where.x, 500);
    EXPECT_EQ(seen.mouse.back().where.y, 0);
  }
}

// A held A (it also accelerates) is one click, let go after a moment: held
// through the end of a run it is not the report card's click.
TEST_F(PlatformPad, AHeldDownIsOneClick) {
  MouseLog seen;
  BApplication app("application/x-vnd.test");
  PadWindow* window = new PadWindow(&seen);
  window->Show();
  ASSERT_NE(platform::windowId(window), 0u);
  pushButton(9, SDL_CONTROLLER_BUTTON_A, true);
  std::thread later([&app] {
    SDL_Delay(600);
    app.PostMessage(B_QUIT_REQUESTED);
  });
  app.Run();
  later.join();
  std::lock_guard<std::mutex> g(seen.m);
  std::vector<uint32> clicks;
  for (const auto& m : seen.mouse)
    if (m.what != (uint32)B_MOUSE_MOVED) clicks.push_back(m.what);
  EXPECT_EQ(clicks, (std::vector<uint32>{B_MOUSE_DOWN, B_MOUSE_UP}));
  std::vector<uint8> want(16, 0);
  want[keys[2 * ACCEL]] = keys[2 * ACCEL + 1];
  EXPECT_EQ(states(), want) << "while A still accelerates";
}

TEST(PlatformDesktop, ThePicturesFolderComesFromUserDirs) {
  std::string folder = std::string(RAVOLT_TEST_TMP) + "/pictures";
  ASSERT_EQ(system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "/config'").c_str()), 0);
  std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
  const char* savedConfig = getenv("XDG_CONFIG_HOME");
  std::string savedConfigValue = savedConfig ? savedConfig : "";
  setenv("HOME", "/home/player", 1);
  setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
  struct Case {
    const char* file;  // user-dirs.dirs, null for none
    const char* folder;
  };
  const Case cases[] = {
      {nullptr, "/home/player/Pictures/Ravolt"},
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/player/Bilder/Ravolt"},
      {"# a comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_PICTURES_DIR=\"/srv/shots\"\n", "/srv/shots/Ravolt"},
      {"XDG_PICTURES_DIR=\"relative/path\"\n", "/home/player/Pictures/Ravolt"},
      {"XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n", "/home/player/Pictures/Ravolt"},
      // The shell's escapes inside the quotes; the first quote not escaped ends the value.
      {"XDG_PICTURES_DIR=\"$HOME/My \\\"Shots\\\"\"\n", "/home/player/My \"Shots\"/Ravolt"},
      {"XDG_PICTURES_DIR=\"/srv/a\\\\b \\$x \\`y\\` \\n\"\n", "/srv/a\\b $x `y` \\n/Ravolt"},
      {"XDG_PICTURES_DIR=\"$HOME/My \\\"\n", "/home/player/Pictures/Ravolt"},  // never closed
      // A folder the desktop turned off is the home folder itself.
      {"XDG_PICTURES_DIR=\"$HOME/\"\n", "/home/player/Ravolt"},
      {"XDG_PICTURES_DIR=\"$HOME\"\n", "/home/player/Ravolt"},
      {"XDG_PICTURES_DIR=\"/srv/shots//\"\n", "/srv/shots/Ravolt"},
      {"XDG_PICTURES_DIR=\"/\"\n", "/Ravolt"},
  };
  for (const Case& c : cases) {
    std::string dirs = folder + "/config/user-dirs.dirs";
    remove(dirs.c_str());
    if (c.file) std::ofstream(dirs) << c.file;
    EXPECT_EQ(platform::screenshotFolder(), c.folder) << (c.file ? c.file : "(none)");
  }
  // A relative XDG_CONFIG_HOME is ignored.
  setenv("XDG_CONFIG_HOME", "config", 1);
  EXPECT_EQ(platform::screenshotFolder(), "/home/player/Pictures/Ravolt");
  setenv("HOME", savedHome.c_str(), 1);
  if (savedConfig)
    setenv("XDG_CONFIG_HOME", savedConfigValue.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

TEST(PlatformDesktop, TheWindowFitsTheDesktopAtAnyScale) {
  struct Case {
    int deskX, deskY, deskW, deskH, scale;
    int x, y, chosen;
  };
  const Case cases[] = {
      {0, 0, 1920, 1080, 1, 120, 150, 1},    // the usual place
      {0, 0, 1920, 1080, 2, 320, 60, 2},     // 1280 x 960 does not fit at (120, 150): centred
      {0, 0, 1280, 1024, 2, 0, 32, 2},       // the screen: all of it visible
      {0, 0, 1280, 1024, 3, 0, 32, 2},       // too large: the largest that fits
      {0, 0, 1024, 768, 8, 120, 150, 1},     // down to 1, which fits where it was asked
      {0, 28, 800, 572, 1, 80, 74, 1},       // a panel on top: centred in what is left
      {1920, 0, 1920, 1080, 1, 2560, 300, 1},  // the desktop starts right of (120, 150)
      {0, 0, 600, 400, 1, -20, -40, 1},      // smaller than the game: centred all the same
  };
  for (const Case& c : cases) {
    platform::WindowPlace p = platform::placeWindow(c.deskX, c.deskY, c.deskW, c.deskH, 640, 480, 120, 150, c.scale);
    EXPECT_EQ(p.x, c.x) << c.deskW << "x" << c.deskH << " scale " << c.scale;
    EXPECT_EQ(p.y, c.y) << c.deskW << "x" << c.deskH << " scale " << c.scale;
    EXPECT_EQ(p.scale, c.chosen) << c.deskW << "x" << c.deskH << " scale " << c.scale;
  }
}

// The frame buffer at the window's own pixels: the 4:3 part of what is
// shown, all of a wide full screen, halved past the buffers' room, and the
// window's own size when not asked for or when what is shown is smaller.
TEST(PlatformDesktop, TheFrameBufferTakesTheWindowsPixels) {
  const size_t room = platform::kViewCapacity;
  struct Case {
    int shownW, shownH;
    bool atPixels, wholeScreen;
    platform::ViewSize view;
  };
  const Case cases[] = {
      {640, 480, true, false, {640, 480}},     {1280, 960, true, false, {1280, 960}},
      {1280, 960, false, false, {640, 480}},   {1920, 1080, true, false, {1440, 1080}},  // wide = no: bars
      {1920, 1080, true, true, {1920, 1080}},  {2560, 1080, true, true, {2560, 1080}},
      {1280, 1024, true, true, {1280, 960}},   // taller than 4:3: the 4:3 part all the same
      {1366, 768, true, true, {1366, 768}},    {3840, 2160, true, true, {3840, 2160}},
      {5120, 2880, true, true, {2560, 1440}},  // past the room: halved, and shown scaled
      {7680, 2160, true, true, {3840, 1080}},  // past the widest frame
      {600, 400, true, false, {640, 480}},     // smaller than the game: scaled down as before
      {1920, 1080, false, true, {640, 480}},
  };
  for (const Case& c : cases) {
    const platform::ViewSize v = platform::viewSizeFor(640, 480, c.shownW, c.shownH, c.atPixels, c.wholeScreen, room);
    EXPECT_EQ(v.width, c.view.width) << c.shownW << "x" << c.shownH << (c.wholeScreen ? " whole" : "");
    EXPECT_EQ(v.height, c.view.height) << c.shownW << "x" << c.shownH << (c.wholeScreen ? " whole" : "");
  }
}

TEST(PlatformDesktop, TheAutoScaleCoversAtMostHalfTheDesktop) {
  struct Case { int deskW, deskH, scale; };
  const Case cases[] = {
      {1920, 1080, 1}, {2560, 1440, 2}, {3840, 2160, 3},
      {1280, 1024, 1},   // 1280 x 960 would cover 94 %
      {1280, 960, 1},    // exactly four game windows: 2 covers all of it
      {2560, 1920, 2},   // 1280 x 960 covers a quarter; 1920 x 1440 more than half
      {1920, 2880, 3},   // 1920 x 1440 covers exactly half
      {5120, 2880, 4},   // 2560 x 1920 is a third
      {7680, 4320, 7},   // 4480 x 3360 is 45 %; 5120 x 3840 more than half
      {15360, 8640, 8},  // never more than 8
      {800, 600, 1}, {640, 480, 1}, {320, 240, 1},  // smaller desktops: 1 all the same
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::autoWindowScale(c.deskW, c.deskH, 640, 480), c.scale) << c.deskW << "x" << c.deskH;
}

// Threads: the PNG is encoded off the application thread.
TEST(ThreadsScreenshot, F12WritesTheShownFrameAsAPngAndSaysWhere) {
  std::string folder = std::string(RAVOLT_TEST_TMP) + "/shots";
  ASSERT_EQ(system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "/config'").c_str()), 0);
  const char* savedConfig = getenv("XDG_CONFIG_HOME");
  std::string savedConfigValue = savedConfig ? savedConfig : "";
  setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
  std::ofstream(folder + "/config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << folder << "/pictures\"\n";
  testing::internal::CaptureStdout();
  {
    MouseLog seen;
    BApplication app("application/x-vnd.test");
    PadWindow* window = new PadWindow(&seen);
    window->Show();
    ASSERT_NE(platform::windowId(window), 0u);
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.windowID = platform::windowId(window);
    e.key.keysym.scancode = SDL_SCANCODE_F12;
    SDL_PushEvent(&e);
    drain(app);
  }  // the application waits for the writer
  std::string said = testing::internal::GetCapturedStdout();
  if (savedConfig)
    setenv("XDG_CONFIG_HOME", savedConfigValue.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  std::string prefix = folder + "/pictures/Ravolt/ravolt-";
  ASSERT_EQ(said.rfind(prefix, 0), 0u) << said;
  ASSERT_EQ(said.substr(said.size() - 5), ".png\n");
  std::string path = said.substr(0, said.size() - 1);
  std::ifstream in(path, std::ios::binary);
  char head[24] = {};
  in.read(head, sizeof head);
  EXPECT_EQ(std::string(head + 1, 3), "PNG");
  // Width and height from the header: 640 x 480.
  auto be32 = [&head](int at) {
    return (uint32)(uint8)head[at] << 24 | (uint32)(uint8)head[at + 1] << 16 | (uint32)(uint8)head[at + 2] << 8 |
           (uint32)(uint8)head[at + 3];
  };
  EXPECT_EQ(be32(16), 640u);
  EXPECT_EQ(be32(20), 480u);
}

// A shot that fails part way (no space, a failing disk, a folder that cannot
// be made or written) leaves no file, partial or whole, and says which file
// and the system's reason; a later shot in the same folder works.
TEST(PlatformScreenshot, AFailedShotLeavesNothingAndSaysWhy) {
  std::string folder = std::string(RAVOLT_TEST_TMP) + "/failed_shots";
  ASSERT_EQ(system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str()), 0);
  std::vector<uint32> frame(64 * 48, 0x336699);
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(platform::encodeShot(frame.data(), 64, 48, &png, &error)) << error;
  ASSERT_GT(png.size(), 100u);
  struct Case {
    headless::WriteStep step;
    int error;
    int64 after;
  } cases[] = {
      {headless::WRITE_CREATE, EROFS, 0}, {headless::WRITE_CREATE, EACCES, 0}, {headless::WRITE_DATA, ENOSPC, 0},
      {headless::WRITE_DATA, ENOSPC, 77},  {headless::WRITE_DATA, EIO, 1},      {headless::WRITE_SYNC, EIO, 0},
  };
  std::string shots = folder + "/Ravolt";
  for (const Case& c : cases) {
    SCOPED_TRACE(strerror(c.error));
    headless::failWrites(c.step, c.error, c.after);
    std::string path = platform::saveShot(png, shots, "ravolt-shot", &error);
    headless::failWrites(c.step, 0);
    EXPECT_EQ(path, "");
    EXPECT_EQ(error, "cannot write the screenshot " + shots + "/ravolt-shot.png: " + strerror(c.error));
    EXPECT_EQ(system(("test -z \"$(ls -A '" + shots + "')\"").c_str()), 0) << "nothing is left";
  }
  // The folder cannot be made: its parent is a file. The reason is mkdir's.
  std::ofstream(folder + "/plain") << "x";
  EXPECT_EQ(platform::saveShot(png, folder + "/plain/Ravolt", "ravolt-shot", &error), "");
  EXPECT_EQ(error, "cannot make the screenshot folder " + folder + "/plain/Ravolt: Not a directory");
  // A read-only folder, where permissions count (not for root).
  if (geteuid() != 0) {
    ASSERT_EQ(system(("mkdir -p '" + folder + "/ro' && chmod 555 '" + folder + "/ro'").c_str()), 0);
    EXPECT_EQ(platform::saveShot(png, folder + "/ro/Ravolt", "ravolt-shot", &error), "");
    EXPECT_EQ(error, "cannot make the screenshot folder " + folder + "/ro/Ravolt: Permission denied");
    EXPECT_EQ(system(("chmod 755 '" + folder + "/ro'").c_str()), 0);
  } else {
    std::printf("(the read-only folder is not tried as root, who may write anywhere; the injected EROFS and "
                "EACCES stand for it)\n");
  }
  // Whole once the disk has room; two in one second take two names.
  std::string first = platform::saveShot(png, shots, "ravolt-shot", &error);
  EXPECT_EQ(first, shots + "/ravolt-shot.png") << error;
  EXPECT_EQ(platform::saveShot(png, shots, "ravolt-shot", &error), shots + "/ravolt-shot-2.png") << error;
  std::ifstream in(first, std::ios::binary);
  std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(back, png);
}

// The mapping file is read by our own reader: never a FIFO, a folder or a
// huge file (each named), one line per pad, only this platform's lines.
TEST(PlatformPadMappings, OnlyARegularFileOfBoundedSizeIsReadOneLinePerPad) {
  std::string folder = std::string(RAVOLT_TEST_TMP) + "/mappings";
  ASSERT_EQ(system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "/dir'").c_str()), 0);
  std::vector<std::string> lines;
  std::string error;
  EXPECT_FALSE(platform::readPadMappings(folder + "/missing.txt", &lines, &error));
  EXPECT_EQ(error, "") << "a missing file is the usual case";
  ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0644), 0);
  ASSERT_EQ(system(("truncate -s 100M '" + folder + "/huge'").c_str()), 0);
  struct Bad {
    const char* name;
    const char* said;
  } bad[] = {
      {"fifo", "fifo: is a FIFO (named pipe)"},
      {"dir", "dir: is a directory"},
      {"huge", "huge: 104857600 bytes, more than the 1048576 a mapping file may hold"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(platform::readPadMappings(folder + "/" + b.name, &lines, &error));  // never waits
    EXPECT_EQ(error, folder + "/" + b.said);
  }
  const std::string a = "03000000aaaa0000aaaa000000000000,Pad A,a:b0,b:b1,";
  const std::string b = "03000000bbbb0000bbbb000000000000,Pad B,a:b0,b:b1,";
  std::ofstream(folder + "/db.txt") << "# a comment\n\n"
                                    << a << "platform:Linux,\r\n"
                                    << b << "platform:Windows,\n"
                                    << a << "x:b3,platform:Linux,\n"
                                    << b << "\n"
                                    << "no comma here\n";
  ASSERT_TRUE(platform::readPadMappings(folder + "/db.txt", &lines, &error)) << error;
  EXPECT_EQ(lines, (std::vector<std::string>{a + "x:b3,platform:Linux,", b}));
  // As many pads as may be given, then one more (a small file all the same).
  for (size_t pads : {platform::kMaxMappingPads, platform::kMaxMappingPads + 1}) {
    std::ofstream many(folder + "/many.txt");
    for (size_t i = 0; i < pads; i++) many << "03000000" << std::setw(24) << std::setfill('0') << i << ",P,a:b0,\n";
    many.close();
    bool taken = platform::readPadMappings(folder + "/many.txt", &lines, &error);
    EXPECT_EQ(taken, pads == platform::kMaxMappingPads) << error;
    EXPECT_EQ(lines.size(), taken ? pads : 0u);
    if (!taken) {
      EXPECT_EQ(error, folder + "/many.txt: more than the 4000 pads a mapping file may give");
    }
  }
}
