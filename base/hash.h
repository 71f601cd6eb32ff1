// The content hash that names tracks and runs: records, replays and the
// track lookup all key by it.
#pragma once
#include <cstddef>
#include <cstdint>

// FNV-1a, 64 bits, continued from `hash` (start with FNV_OFFSET).
const uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
uint64_t fnv1a64(const uint8_t* data, size_t size, uint64_t hash = FNV_OFFSET);
