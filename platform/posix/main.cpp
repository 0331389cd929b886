// POSIX side: the C entry point of the programs. It takes note of the command
// line and the start-up record, then hands over to the frame, which never returns.
#include "platform/posix/internal.h"

#include <signal.h>

int main(int argc, char** argv) {
  // Windows has no signal for a write to a closed pipe: the write just fails.
  signal(SIGPIPE, SIG_IGN);
  PlatformStart(argc, argv);
  ProcessEntry();
  return 0;
}
