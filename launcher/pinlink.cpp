// The steps of pinlink, in the order its system calls must come: the desktop
// folder, the split of the request, the current directory, the start of the
// tool and the wait for it.
#include "launcher/pinlink.h"

#include "launcher/compose.h"
#include "launcher/desktop.h"
#include "launcher/directory.h"
#include "launcher/launch.h"
#include "launcher/split.h"

void RunPinlink(Text tail, ErrorSlot& slot) {
  DesktopBuffer desktopBuffer;
  Text desktop = {"", 0};
  if (!ReadDesktopPath(desktopBuffer, &desktop)) return;

  uint32_t separator = FindSeparator(tail);
  if (separator == 0) return;
  SplitTail request = SplitAt(tail, separator);

  // The directory is read only now, right before it goes into the command.
  DirectoryBuffer directoryBuffer;
  CommandParts parts;
  parts.directory = ReadCurrentDirectory(directoryBuffer, slot);
  parts.target = request.target;
  parts.desktop = desktop;
  parts.name = request.name;
  Text command = BuildCommand(parts, slot);
  // Without memory for the command there is nothing sound to start.
  if (command.bytes == nullptr) return;

  LaunchChild(command, kToolStyle, slot);
  ReleaseText(command);
}
