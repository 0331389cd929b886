// SPDX-License-Identifier: Zlib
// Writing to a channel: each text and each line end is one WriteFile call,
// straight to the file, with nothing buffered and nothing flushed.
#include "marker/channels.h"
#include "marker/table.h"

namespace {

const char kLineEndBytes[2] = {0x0D, 0x0A};
const Text kLineEnd = {kLineEndBytes, 2};

// Returns 0, or the kind of the failure to record.
uint8_t WriteBytes(uint16_t number, Text text) {
  ChannelView channel;
  if (!ChannelTableView(number, &channel)) return kFailBadChannel;
  if (text.length == 0) return 0;
  if (!IsOutputKind(channel.openKind)) return kFailBadMode;
  DWORD written = 0;
  Guarded<BOOL> outcome =
      GuardedCall(WriteFile, channel.handle, static_cast<LPCVOID>(text.bytes),
                  static_cast<DWORD>(text.length), &written, static_cast<LPOVERLAPPED>(nullptr));
  if (outcome.failed) return outcome.kind;
  // A full disk leaves a code that counts as success, so only the count tells
  // that the bytes did not all arrive.
  if (written != text.length) return kFailDiskFull;
  return 0;
}

} // namespace

void WriteText(ErrorSlot& slot, uint16_t number, Text text) {
  uint8_t kind = WriteBytes(number, text);
  if (kind != 0) RecordFailure(slot, kind);
}

void WriteLineEnd(ErrorSlot& slot, uint16_t number) {
  WriteText(slot, number, kLineEnd);
}
