// POSIX side: the fault seam of the layer, for tests only. Every call of the
// layer counts itself here and appends itself to a short trace; a test can make
// the Nth call of one function fail with a chosen last-error code. Production
// code never arms it, so the only cost there is one counter per call.
#ifndef PLATFORM_POSIX_SEAM_H
#define PLATFORM_POSIX_SEAM_H

#include <stdint.h>

enum SeamCall : uint8_t {
  kSeamCreateFileA,
  kSeamGetFileType,
  kSeamSetFilePointer,
  kSeamSetEndOfFile,
  kSeamWriteFile,
  kSeamReadFile,
  kSeamCloseHandle,
  kSeamGetCurrentDirectoryA,
  kSeamCreateProcessA,
  kSeamWaitForSingleObject,
  kSeamHeapAlloc,
  kSeamSHGetSpecialFolderLocation,
  kSeamSHGetPathFromIDListA,
  kSeamCallCount
};

enum : uint32_t { kSeamTraceCapacity = 64 };

// Clears every counter, the trace and every armed fault.
void SeamReset(void);

// Makes the nth call (1 = the next one) of that function from now on fail with
// the code: it returns its failure value and leaves the code as last error,
// without touching the system. Counting starts at the moment of arming.
void SeamFailAt(SeamCall call, uint32_t nth, uint32_t code);

// Calls of that function since the last reset.
uint32_t SeamCalls(SeamCall call);

// The functions called since the last reset, oldest first; at most the first
// kSeamTraceCapacity calls are kept. Returns how many entries stand in trace.
uint32_t SeamTrace(const SeamCall** trace);

// The name of a seam entry, for test messages.
const char* SeamName(SeamCall call);

// Called by each function of the layer on entry. Returns true when this call
// must fail; *code then holds the code to leave.
bool SeamHit(SeamCall call, uint32_t* code);

// SeamHit for the functions whose failure leaves the armed code as the last
// error: true when this call must fail, with that code already set.
bool SeamFails(SeamCall call);

#endif
