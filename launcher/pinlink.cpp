// SPDX-License-Identifier: Zlib
// The steps of pinlink, in the order its system calls must come: the desktop
// folder, the split of the request, the current directory, the start of the
// tool and the wait for it.
#include "launcher/pinlink.h"

#include "launcher/compose.h"
#include "launcher/desktop.h"
#include "launcher/directory.h"
#include "launcher/launch.h"
#include "launcher/split.h"
#include "platform/path.h"

namespace {

// Composes the command from the directory and the request, starts it and
// waits. Without memory for the command there is nothing sound to start.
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

  // On Windows the blanks and tabs that callers put after the program's name
  // are passed over here, where the frame's cut keeps them; natively none.
  const uint32_t blanks = LeadingBlanks(tail.bytes, tail.length);
  tail = Text{tail.bytes + blanks, tail.length - blanks};
  uint32_t separator = FindSeparator(tail);
  if (separator == 0) return;
  SplitTail request = SplitAt(tail, separator);

  // The directory is read only now, right before it goes into the command. A
  // directory that cannot be read starts nothing: the target would otherwise
  // be taken from the root of the drive.
  DirectoryBuffer directoryBuffer;
  CommandParts parts = {{"", 0}, request.target, desktop, request.name};
  if (ReadCurrentDirectory(directoryBuffer, &parts.directory, slot)) Launch(parts, slot);
  ReleaseDirectoryBuffer(directoryBuffer);
}
