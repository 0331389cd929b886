// The current directory, read through a guarded call.
#include "launcher/directory.h"

#include "platform/api.h"

Text ReadCurrentDirectory(DirectoryBuffer& buffer, ErrorSlot& slot) {
  const DWORD capacity = sizeof buffer.bytes;
  Guarded<DWORD> call = GuardedCall(GetCurrentDirectoryA, capacity, buffer.bytes);
  if (call.failed) {
    RecordFailure(slot, call.kind);
    return Text{"", 0};
  }
  // A success by the last-error code alone does not prove that the buffer was
  // filled: 0 means nothing was written, and a result of the capacity or more
  // is the size the directory would need.
  if (call.result == 0 || call.result >= capacity) {
    RecordFailure(slot, kFailPathAccess);
    return Text{"", 0};
  }
  return TextBeforeZero(buffer.bytes, call.result);
}
