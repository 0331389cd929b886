// POSIX side: the process heap, on the C library's allocator.
#include "platform/posix/internal.h"

#include <stdlib.h>

HANDLE GetProcessHeap(void) {
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x10000));
}

// Windows leaves the last-error code alone when HeapAlloc fails without
// HEAP_GENERATE_EXCEPTIONS; so does this.
LPVOID HeapAlloc(HANDLE, DWORD flags, SIZE_T bytes) {
  uint32_t code = 0;
  if (SeamHit(kSeamHeapAlloc, &code)) return nullptr;
  if (bytes == 0) bytes = 1;
  return (flags & HEAP_ZERO_MEMORY) ? calloc(1, bytes) : malloc(bytes);
}

BOOL HeapFree(HANDLE, DWORD, LPVOID block) {
  free(block);
  return TRUE;
}
