// SPDX-License-Identifier: Zlib
// POSIX side: the fault seam of the layer, for tests only. Once a test has
// reset the seam or armed a fault, every call of the layer counts itself here
// and appends itself to a short trace; a test can make the Nth call of one
// function fail with a chosen last-error code, through the shared counter of
// platform/fault_seam.h. Production code never does either, so the only cost
// there is one test per call.
#ifndef PLATFORM_POSIX_SEAM_H
#define PLATFORM_POSIX_SEAM_H

#include "platform/posix/api.h"

#include <stdint.h>

// The functions the seam counts, in one list that gives both the enum and the
// names: each X(name) becomes kSeam<name> and the text "<name>".
#define SEAM_CALLS(X)                                                                              \
  X(CreateFileA)                                                                                   \
  X(GetFileType)                                                                                   \
  X(SetFilePointer)                                                                                \
  X(SetEndOfFile)                                                                                  \
  X(WriteFile)                                                                                     \
  X(ReadFile)                                                                                      \
  X(CloseHandle)                                                                                   \
  X(GetCurrentDirectoryA)                                                                          \
  X(CreateProcessA)                                                                                \
  X(WaitForSingleObject)                                                                           \
  X(HeapAlloc)                                                                                     \
  X(SHGetSpecialFolderLocation)                                                                    \
  X(SHGetPathFromIDListW)                                                                          \
  X(GetACP)                                                                                        \
  X(WideCharToMultiByte)                                                                           \
  X(IsDBCSLeadByte)

#define SEAM_ENUM_ENTRY(name) kSeam##name,
enum SeamCall : uint8_t { SEAM_CALLS(SEAM_ENUM_ENTRY) kSeamCallCount };
#undef SEAM_ENUM_ENTRY

enum : uint32_t { kSeamTraceCapacity = 1024 };

// Clears every counter, the trace and every armed fault, and starts counting.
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

// The arguments of a CreateProcessA call, as the caller passed them.
struct SeamStart {
  LPCSTR application;
  LPSTR commandLine;
  LPSECURITY_ATTRIBUTES processAttributes;
  LPSECURITY_ATTRIBUTES threadAttributes;
  BOOL inheritHandles;
  DWORD flags;
  LPVOID environment;
  LPCSTR directory;
  LPSTARTUPINFOA startup;
  LPPROCESS_INFORMATION process;
};

enum : uint32_t { kSeamLineCapacity = 512 };

// What the seam keeps of the most recent CreateProcessA and
// WaitForSingleObject calls since the last reset: which pointers were given
// at all, the plain values, and copies of what the pointers led to when the
// call was made. The layer itself ignores several of these arguments; the
// record is how a test sees that its caller passed the right ones all the same.
struct SeamStartRecord {
  uint32_t starts; // CreateProcessA calls recorded
  bool application, processAttributes, threadAttributes, environment, directory;
  uint32_t lineLength;          // the whole command line's length, without its zero
  char line[kSeamLineCapacity]; // its first bytes, zero-terminated; empty without one
  BOOL inheritHandles;
  DWORD flags;
  bool startup, process;      // whether the two records were given
  STARTUPINFOA startupInfo;   // the start-up record's fields, when given
  PROCESS_INFORMATION before; // the process record as it stood before the call
  HANDLE started;             // the process handle handed out, null while none
  uint32_t waits;             // WaitForSingleObject calls recorded
  HANDLE waitHandle;
  DWORD waitMilliseconds;
};

// The record of the start and wait arguments, kept from the first SeamReset on.
const SeamStartRecord& SeamStarts(void);

// Called by CreateProcessA on entry, before anything else, and with the
// process handle once a child exists; by WaitForSingleObject on entry.
void SeamRecordStart(const SeamStart& start);
void SeamRecordStarted(HANDLE process);
void SeamRecordWait(HANDLE handle, DWORD milliseconds);

// Whether a test has reset or armed the seam; until then it records nothing.
extern bool gSeamRecording;
bool SeamHitRecorded(SeamCall call, uint32_t* code);
bool SeamFailsRecorded(SeamCall call);

// Called by each function of the layer on entry. Returns true when this call
// must fail; *code then holds the code to leave. Inline, so that a program
// that no test drives pays one load and one branch for each call.
inline bool SeamHit(SeamCall call, uint32_t* code) {
  return __atomic_load_n(&gSeamRecording, __ATOMIC_RELAXED) && SeamHitRecorded(call, code);
}

// SeamHit for the functions whose failure leaves the armed code as the last
// error: true when this call must fail, with that code already set.
inline bool SeamFails(SeamCall call) {
  return __atomic_load_n(&gSeamRecording, __ATOMIC_RELAXED) && SeamFailsRecorded(call);
}

#endif
