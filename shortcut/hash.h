// SPDX-License-Identifier: Zlib
// The 32-bit FNV-1a hash by which the Windows tool names its lock and temporary files.
#ifndef SHORTCUT_HASH_H
#define SHORTCUT_HASH_H

#include <stddef.h>
#include <stdint.h>

namespace shortcut {

// FNV-1a over `count` bytes: short names that a shortcut's path determines,
// where a collision only makes two shortcuts share a name or a lock.
inline uint32_t Fnv1a(const void* bytes, size_t count) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < count; ++i)
    hash = (hash ^ p[i]) * 16777619u;
  return hash;
}

} // namespace shortcut

#endif
