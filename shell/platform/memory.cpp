// Large blocks for the tables the renderer reads every frame, mapped on
// their own and aligned to 2 MB so that the system can back them with huge
// pages: the terrain walk reads far apart cells of 24 MB of tables, and with
// 4 KB pages nearly every far sample also misses the address translation.
#include <sys/mman.h>

#include <cstdint>

// The leak checker scans only its own heap: pointers kept in these blocks
// (the world store's file, say) must be shown to it.
#if defined(__SANITIZE_ADDRESS__)
#define RAVOLT_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RAVOLT_LEAK_CHECKED 1
#endif
#endif
#ifdef RAVOLT_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include "shell/platform/be_kernel.h"

namespace {
const size_t kHugePage = 2u << 20;

size_t roundUp(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
}  // namespace

void* allocateLarge(size_t bytes) {
  if (bytes == 0) return nullptr;
  size_t size = roundUp(bytes);
  // One huge page more than needed, trimmed to an aligned run.
  void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  uintptr_t start = (uintptr_t)mapped;
  uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(mapped, aligned - start);
  uintptr_t end = aligned + size;
  uintptr_t mappedEnd = start + size + kHugePage;
  if (mappedEnd > end) munmap((void*)end, mappedEnd - end);
#ifdef MADV_HUGEPAGE
  // Advice only: without huge pages the block is ordinary memory.
  madvise((void*)aligned, size, MADV_HUGEPAGE);
#endif
#ifdef RAVOLT_LEAK_CHECKED
  __lsan_register_root_region((void*)aligned, size);
#endif
  return (void*)aligned;
}

void freeLarge(void* block, size_t bytes) {
  if (!block) return;
#ifdef RAVOLT_LEAK_CHECKED
  __lsan_unregister_root_region(block, roundUp(bytes));
#endif
  munmap(block, roundUp(bytes));
}
