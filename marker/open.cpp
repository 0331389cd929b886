// SPDX-License-Identifier: Zlib
// Opening a channel: the checks that need no system call, the new record in the
// channel table, then the creation of the file and, for output, its emptying.
#include "marker/channels.h"
#include "marker/table.h"

SpinLock gOpenLock = {0};

namespace {

// The longest name that reaches CreateFileA; longer names are cut silently.
enum : uint32_t { kNameCapacity = 255 };

// Copies at most the first kNameCapacity bytes of the name, unchanged, with a
// zero behind them. False when nothing would be left to open, or when a byte
// that is used is a wildcard: a channel opens one file, never a pattern.
bool CopyName(Text name, char (&path)[kNameCapacity + 1]) {
  uint32_t length = name.length < kNameCapacity ? name.length : kNameCapacity;
  if (length == 0) return false;
  for (uint32_t i = 0; i < length; i++) {
    char c = name.bytes[i];
    if (c == '*' || c == '?') return false;
    path[i] = c;
  }
  path[length] = 0;
  return true;
}

// CreateFileA hands back INVALID_HANDLE_VALUE, -1, when it fails. Any handle
// that reads as negative in 32 bits is taken for a failure, whatever code the
// call left.
bool IsNegative(HANDLE handle) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(handle)) < 0;
}

// The record comes from the process heap directly, not through GuardedCall:
// a memory request leaves no last-error code to classify.
FileChannel* NewChannel(uint16_t number) {
  void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(FileChannel));
  if (block == nullptr) return nullptr;
  FileChannel* channel = static_cast<FileChannel*>(block);
  channel->next = nullptr;
  channel->number = number;
  channel->handle = INVALID_HANDLE_VALUE;
  return channel;
}

// Creates or opens the file for a channel that already stands in the table,
// and empties it when the channel is for output. *obtained receives whatever
// CreateFileA returned, so that a failing open can close it again. Returns 0,
// or the kind of the failure that ends the open.
//
// The record is written here without ChannelTableLock: only the open that
// holds OpenLock writes a record it has just entered, and the writes and closes
// that read records run on the same, single thread.
uint8_t CreateForChannel(FileChannel* channel, const char* path, const OpenRequest& request,
                         HANDLE* obtained) {
  // A failed creation is final: there is no second attempt, in particular none
  // with less access, so a file that refuses writing is left as it is.
  Guarded<HANDLE> created = GuardedCall(
      CreateFileA, path, request.access, request.share, static_cast<LPSECURITY_ATTRIBUTES>(nullptr),
      request.disposition, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL), static_cast<HANDLE>(nullptr));
  *obtained = created.result;
  if (created.failed) return created.kind;
  if (IsNegative(created.result)) return kFailPathAccess;
  HANDLE handle = created.result;

  channel->handle = handle;
  channel->openKind = request.openKind;
  channel->access = request.accessByte;
  channel->deviceKind = kDeviceDisk;

  // Only the type that comes back counts; a failure reported for this call
  // does not stop the open.
  Guarded<DWORD> type = GuardedCall(GetFileType, handle);
  if (type.result != FILE_TYPE_DISK) channel->deviceKind = kDeviceOther;

  if (!IsOutputKind(request.openKind)) return 0;
  // An output channel starts on an empty file: an existing one is cut to
  // length 0 in place, so it stays the same file, not a new one.
  Guarded<DWORD> moved = GuardedCall(SetFilePointer, handle, static_cast<LONG>(0),
                                     static_cast<PLONG>(nullptr), static_cast<DWORD>(FILE_BEGIN));
  if (moved.failed) return moved.kind;
  Guarded<BOOL> emptied = GuardedCall(SetEndOfFile, handle);
  if (emptied.failed) return emptied.kind;
  return 0;
}

// Everything of the open that runs under OpenLock. Returns 0 or the failure's
// kind; on failure nothing of the open is left behind.
uint8_t OpenLocked(uint16_t number, Text name, ModeWord mode) {
  char path[kNameCapacity + 1];
  if (!CopyName(name, path)) return kFailBadName;
  OpenRequest request = DecodeMode(mode);

  // A number already open keeps its channel; the file system is not touched.
  if (ChannelTableHas(number)) return kFailAlreadyOpen;
  FileChannel* channel = NewChannel(number);
  if (channel == nullptr) return kFailOutOfMemory;
  ChannelTableInsert(channel);

  HANDLE obtained = INVALID_HANDLE_VALUE;
  uint8_t kind = CreateForChannel(channel, path, request, &obtained);
  if (kind == 0) return 0;

  // Undo: the number goes back to not open, and a file that was opened is
  // closed again. The failure that ended the open is the one recorded, so the
  // outcome of this close is not looked at.
  ChannelTableRemove(channel);
  HeapFree(GetProcessHeap(), 0, channel);
  if (!IsNegative(obtained)) GuardedCall(CloseHandle, obtained);
  return kind;
}

} // namespace

void OpenChannel(ErrorSlot& slot, uint16_t number, Text name, ModeWord mode,
                 int32_t /* recordLength */) {
  TakeLock(gOpenLock);
  uint8_t kind = OpenLocked(number, name, mode);
  ReleaseLock(gOpenLock);
  if (kind != 0) RecordFailure(slot, kind);
}
