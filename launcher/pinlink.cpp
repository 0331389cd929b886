// SPDX-License-Identifier: Zlib
// The run of pinlink, step by step in the order its system calls must come.
#include "launcher/pinlink.h"

#include "platform/path.h"

namespace {

// Without memory for the command there is nothing sound to start.
void Launch(const CommandParts& parts, ErrorSlot& slot) {
  Text command = BuildCommand(parts, slot);
  if (command.bytes == nullptr) return;
  LaunchChild(const_cast<char*>(command.bytes), command.length, kToolStyle, slot);
  ReleaseText(command);
}

} // namespace

void RunPinlink(Text tail, ErrorSlot& slot) {
  DesktopBuffer desktopBuffer;
  Text desktop = {"", 0};
  if (!ReadDesktopPath(desktopBuffer, &desktop)) return;

  // The blanks and tabs that Windows callers put before the request (the layer
  // says how many: none natively, where a name may begin with one).
  const uint32_t blanks = LeadingBlanks(tail.bytes, tail.length);
  tail = Text{tail.bytes + blanks, tail.length - blanks};
  uint32_t separator = FindSeparator(tail);
  if (separator == 0) return;
  SplitTail request = SplitAt(tail, separator);

  // Read only now, right before it goes into the command. Unreadable, it starts
  // nothing: the target would be taken from the root of the drive.
  DirectoryBuffer directoryBuffer;
  CommandParts parts = {{"", 0}, request.target, desktop, request.name};
  if (ReadCurrentDirectory(directoryBuffer, &parts.directory, slot)) Launch(parts, slot);
  ReleaseDirectoryBuffer(directoryBuffer);
}
