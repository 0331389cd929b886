// SPDX-License-Identifier: Zlib
// The current directory, read through a guarded call.
#include "launcher/directory.h"

#include "platform/api.h"

namespace {

// One guarded read into capacity bytes at out. Returns false, with the failure
// recorded, when the call failed or wrote nothing. Otherwise *result is what
// the call returned: the directory's length when it fitted, or else the size it
// needs, zero included, with the buffer left as it was.
bool ReadInto(char* out, DWORD capacity, DWORD* result, ErrorSlot& slot) {
  Guarded<DWORD> call = GuardedCall(GetCurrentDirectoryA, capacity, out);
  if (call.failed) {
    RecordFailure(slot, call.kind);
    return false;
  }
  // A success by the last-error code alone does not prove that the buffer was
  // filled: 0 means nothing was written.
  if (call.result == 0) {
    RecordFailure(slot, kFailPathAccess);
    return false;
  }
  *result = call.result;
  return true;
}

} // namespace

bool ReadCurrentDirectory(DirectoryBuffer& buffer, Text* directory, ErrorSlot& slot) {
  DWORD result = 0;
  if (!ReadInto(buffer.bytes, sizeof buffer.bytes, &result, slot)) return false;
  if (result < sizeof buffer.bytes) {
    *directory = Text{buffer.bytes, result};
    return true;
  }
  const DWORD needed = result;
  buffer.large = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, needed));
  if (buffer.large == nullptr) {
    RecordFailure(slot, kFailOutOfMemory);
    return false;
  }
  if (!ReadInto(buffer.large, needed, &result, slot)) return false;
  // A directory that grew between the two reads still does not fit.
  if (result >= needed) {
    RecordFailure(slot, kFailPathAccess);
    return false;
  }
  *directory = Text{buffer.large, result};
  return true;
}

void ReleaseDirectoryBuffer(DirectoryBuffer& buffer) {
  if (buffer.large != nullptr) HeapFree(GetProcessHeap(), 0, buffer.large);
  buffer.large = nullptr;
}
