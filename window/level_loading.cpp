// Level loading: the quick first stage (record, info array, front pages) on
// the caller's thread, the slow terrain preparation on "loading_thread".
#include "terrain/voxel.h"
#include "window/game_window.h"

bool GameWindow::loadNextTrack() {
  trackLoaded.store(false, std::memory_order_release);
  // The resource file is read front to back: the previous loader must have
  // finished with it (it has, a race only starts once trackLoaded is set)
  // before the next track's front part is read. Joining also releases it.
  if (loadThread >= 0) {
    wait_for_thread(loadThread, nullptr);
    loadThread = -1;
  }
  // loadFront allocates the info array with new[] and never frees the old one.
  delete[] reinterpret_cast<char*>(trackInfo);
  trackInfo = nullptr;
  char* info = nullptr;
  if (!world->loadFront(&td, &info)) return false;
  trackInfo = reinterpret_cast<int32*>(info);
  worldWidth = td.worldWidth;
  eyeHeight = td.eyeHeight;
  thread_id id = spawn_thread(LoadingThread, "loading_thread", B_NORMAL_PRIORITY, this);
  if (id < 0) {
    // No thread: prepare here rather than leave the start button refused for ever.
    LoadingThread(this);
    return true;
  }
  loadThread = id;
  resume_thread(id);
  return true;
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
