// SPDX-License-Identifier: Zlib
// POSIX side: the C entry point of the programs. It takes note of the command
// line and the start-up record, then hands over to the frame, which never returns.
#include "platform/posix/internal.h"

int main(int argc, char** argv) {
  PlatformStart(argc, argv);
  ProcessEntry();
  return 0;
}
