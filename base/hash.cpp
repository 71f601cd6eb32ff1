/*
 * Folds each byte into the running hash, xor first and then multiply; an empty input returns the
 * given hash unchanged, so a long input can be hashed in pieces.
 */
#include "base/hash.h"

uint64_t fnv1a64(const uint8_t* data, size_t size, uint64_t hash) {
  for (size_t i = 0; i < size; i++) {
    hash ^= data[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}
