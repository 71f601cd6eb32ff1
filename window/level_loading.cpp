// Level loading: the quick first stage (record, info array, front pages) on
// the caller's thread, the slow terrain preparation on "loading_thread".
#include <cstring>

#include "race/track_lookup.h"
#include "terrain/voxel.h"
#include "window/game_window.h"

// Reads the front part of the track at the file position and starts its
// preparation; false when there is none.
static bool readFrontAndPrepare(GameWindow* window) {
  char* info = nullptr;
  if (!window->world->loadFront(&td, &info)) return false;
  window->trackInfo = reinterpret_cast<int32*>(info);
  window->worldWidth = td.worldWidth;
  window->eyeHeight = td.eyeHeight;
  thread_id id = spawn_thread(LoadingThread, "loading_thread", B_NORMAL_PRIORITY, window);
  if (id < 0) {
    // No thread: prepare here rather than leave the start button refused for ever.
    LoadingThread(window);
    return true;
  }
  window->loadThread = id;
  resume_thread(id);
  return true;
}

// The current track is let go of: its loader finished, its info array freed.
static void releaseTrack(GameWindow* window) {
  window->trackLoaded.store(false, std::memory_order_release);
  // The resource file is read front to back: the previous loader must have
  // finished with it (it has, a race only starts once trackLoaded is set)
  // before the next track's front part is read. Joining also releases it.
  if (window->loadThread >= 0) {
    wait_for_thread(window->loadThread, nullptr);
    window->loadThread = -1;
  }
  // loadFront allocates the info array with new[] and never frees the old one.
  delete[] reinterpret_cast<char*>(window->trackInfo);
  window->trackInfo = nullptr;
}

bool GameWindow::loadNextTrack() {
  releaseTrack(this);
  return readFrontAndPrepare(this);
}

bool loadTrack(GameWindow* window, int32 index) {
  // A track the file lacks leaves the current one as it is.
  if (window->loadThread >= 0) {
    wait_for_thread(window->loadThread, nullptr);
    window->loadThread = -1;
  }
  voxel* world = window->world;
  // An add-on track is read from its own file; the campaign's from game2.dat.
  const AddOnTrack* addOn = addOnTrackAt(index);
  const char* file = addOn ? addOn->file.c_str() : resourceFileName;
  const char* before = world->resourcePath;
  bool switched = before && file && strcmp(before, file) != 0;
  if (switched && !world->openTrackFile(file)) return false;
  if (!world->seekTrack(addOn ? addOn->number - 1 : index)) {
    if (switched) world->openTrackFile(before);
    return false;
  }
  // The track's place among all the game offers, not in its file.
  world->trackIndex = index - 1;
  releaseTrack(window);
  return readFrontAndPrepare(window);
}

int32 LoadingThread(void* data) {
  GameWindow* window = static_cast<GameWindow*>(data);
  voxel* world = window->world;
  world->load(td.lightY, td.lightX, td.lightZ, td.smoothRadius, td.smoothWeight, td.ambient,
              td.normalSpan);
  // Progress first: whoever sees trackLoaded also sees the full bar.
  world->loadProgress.store(100, std::memory_order_release);
  window->trackLoaded.store(true, std::memory_order_release);
  return 0;
}
