// SPDX-License-Identifier: Zlib
// kovra: leaves the marker file kovra.flg in the current directory, holding the
// line "kovra" ended by CR LF. It reads no input, shows nothing and always ends
// with exit code 0; a failed step is recorded and the next step runs anyway.
#include "frame/frame.h"
#include "marker/channels.h"

namespace {

// The texts are used where they stand and never copied, so no failed copy can
// turn one of them into an empty text: the marker is either written whole or
// its write fails.
const Text kMarkerName = {"kovra.flg", 9};
const Text kMarkerWord = {"kovra", 5};

const uint16_t kMarkerChannel = 1;
const int32_t kMarkerRecordLength = 128;

// Channels still open when the program ends are closed here; nobody is left to
// take note of a failure, so it is dropped.
void CloseChannelsAtExit(void) {
  CloseAllChannels();
}

} // namespace

const ExitStep kExitStep = CloseChannelsAtExit;

extern "C" PLATFORM_EXPORT int WINAPI WINMAIN(HINSTANCE, HINSTANCE, LPSTR, int) {
  ErrorSlot slot = 0;
  OpenChannel(slot, kMarkerChannel, kMarkerName, kModeOutput, kMarkerRecordLength);
  WriteText(slot, kMarkerChannel, kMarkerWord);
  WriteLineEnd(slot, kMarkerChannel);
  CloseChannel(slot, kMarkerChannel);
  return 0;
}
