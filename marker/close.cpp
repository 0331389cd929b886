// SPDX-License-Identifier: Zlib
// Closing channels: cut the file behind the last byte written, close the
// handle, release the record, whatever fails on the way.
#include "marker/channels.h"
#include "marker/table.h"

namespace {

// Closes the channel with that number, if it is open. Returns 0, or the kind
// of the first step that failed; the later steps run all the same, so the
// channel never stays half closed.
uint8_t CloseNumber(uint16_t number) {
  FileChannel* channel = ChannelTableTake(number);
  if (channel == nullptr) return 0;
  uint8_t first = 0;
  if (IsOutputKind(channel->openKind)) {
    Guarded<BOOL> cut = GuardedCall(SetEndOfFile, channel->handle);
    if (cut.failed) first = cut.kind;
  }
  Guarded<BOOL> closed = GuardedCall(CloseHandle, channel->handle);
  if (closed.failed && first == 0) first = closed.kind;
  HeapFree(GetProcessHeap(), 0, channel);
  return first;
}

} // namespace

void CloseChannel(ErrorSlot& slot, uint16_t number) {
  uint8_t kind = CloseNumber(number);
  if (kind != 0) RecordFailure(slot, kind);
}

uint8_t CloseAllChannels(void) {
  uint8_t first = 0;
  uint16_t number = 0;
  while (ChannelTableNewest(&number)) {
    uint8_t kind = CloseNumber(number);
    if (first == 0) first = kind;
  }
  return first;
}
