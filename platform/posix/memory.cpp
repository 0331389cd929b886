// SPDX-License-Identifier: Zlib
// POSIX side: the process heap, and the working blocks of the layer itself.
//
// Small blocks come from a static arena first, so that a run that asks for
// little memory never starts the C library's allocator: its first call costs
// three system calls (a random key and two brk calls) and a few thousand
// instructions, more than everything else that kovra or pinlink asks for.
// The arena hands out blocks from its top. Freeing the newest block gives its
// space back; any other arena block keeps its space until the process ends.
// Blocks that do not fit come from the C library's allocator.
//
// Builds under a sanitizer take every block from the C library, so that every
// block is watched for overflows and leaks.
#include "platform/posix/internal.h"
#include "platform/spin_lock.h"

#include <stdlib.h>
#include <string.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PLATFORM_ARENA_BYTES 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define PLATFORM_ARENA_BYTES 0
#endif
#endif
#ifndef PLATFORM_ARENA_BYTES
#define PLATFORM_ARENA_BYTES 16384
#endif

namespace {

// Each arena block is preceded by a header that holds its rounded size.
struct alignas(16) ArenaHeader {
  size_t size;
};

const size_t kArenaBytes = PLATFORM_ARENA_BYTES;

alignas(16) unsigned char gArena[kArenaBytes > 0 ? kArenaBytes : 1];
size_t gArenaTop = 0;
SpinLock gArenaLock = {0};

bool InArena(const void* block) {
  const unsigned char* p = static_cast<const unsigned char*>(block);
  return p >= gArena && p < gArena + kArenaBytes;
}

void* ArenaTake(size_t bytes) {
  size_t rounded = (bytes + sizeof(ArenaHeader) - 1) / sizeof(ArenaHeader) * sizeof(ArenaHeader);
  if (rounded < bytes || rounded > kArenaBytes) return nullptr;
  void* block = nullptr;
  TakeLock(gArenaLock);
  if (kArenaBytes - gArenaTop >= sizeof(ArenaHeader) + rounded) {
    ArenaHeader* header = reinterpret_cast<ArenaHeader*>(gArena + gArenaTop);
    header->size = rounded;
    block = header + 1;
    gArenaTop += sizeof(ArenaHeader) + rounded;
  }
  ReleaseLock(gArenaLock);
  return block;
}

void ArenaGive(void* block) {
  ArenaHeader* header = static_cast<ArenaHeader*>(block) - 1;
  size_t start = static_cast<size_t>(reinterpret_cast<unsigned char*>(header) - gArena);
  TakeLock(gArenaLock);
  if (start + sizeof(ArenaHeader) + header->size == gArenaTop) gArenaTop = start;
  ReleaseLock(gArenaLock);
}

} // namespace

void* LayerAlloc(size_t bytes, bool zero) {
  if (bytes == 0) bytes = 1;
  void* block = kArenaBytes > 0 ? ArenaTake(bytes) : nullptr;
  if (block != nullptr) {
    // A block given back and taken again holds what it held before.
    if (zero) memset(block, 0, bytes);
    return block;
  }
  return zero ? calloc(1, bytes) : malloc(bytes);
}

void LayerFree(void* block) {
  if (block == nullptr) return;
  if (InArena(block)) {
    ArenaGive(block);
    return;
  }
  free(block);
}

HANDLE GetProcessHeap(void) {
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x10000));
}

// Windows leaves the last-error code alone when HeapAlloc fails without
// HEAP_GENERATE_EXCEPTIONS; so does this.
LPVOID HeapAlloc(HANDLE, DWORD flags, SIZE_T bytes) {
  uint32_t code = 0;
  if (SeamHit(kSeamHeapAlloc, &code)) return nullptr;
  return LayerAlloc(bytes, (flags & HEAP_ZERO_MEMORY) != 0);
}

BOOL HeapFree(HANDLE, DWORD, LPVOID block) {
  LayerFree(block);
  return TRUE;
}
