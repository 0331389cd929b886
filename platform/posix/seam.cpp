// SPDX-License-Identifier: Zlib
// POSIX side: the fault seam's table. Plain data, no system calls.
#include "platform/posix/seam.h"

#include "platform/fault_seam.h"
#include "platform/posix/api.h"

namespace {

FaultSeam gSeam[kSeamCallCount] = {};

#define SEAM_NAME_ENTRY(name) #name,
const char* const kSeamNames[kSeamCallCount] = {SEAM_CALLS(SEAM_NAME_ENTRY)};
#undef SEAM_NAME_ENTRY

SeamCall gTrace[kSeamTraceCapacity];
uint32_t gTraceLength = 0;

SeamStartRecord gStarts;
} // namespace

// Set by the first SeamReset or SeamFailAt: only tests use the seam, so a
// program that never does pays one test per call of the layer, and neither
// the counters, the trace nor the record of the start.
bool gSeamRecording = false;

void SeamReset(void) {
  for (FaultSeam& entry : gSeam)
    FaultSeamClear(&entry);
  __atomic_store_n(&gTraceLength, 0, __ATOMIC_RELAXED);
  gStarts = SeamStartRecord{};
  __atomic_store_n(&gSeamRecording, true, __ATOMIC_RELAXED);
}

const SeamStartRecord& SeamStarts(void) {
  return gStarts;
}

// Only the launcher starts processes, from one thread, so the record needs no
// atomics. It is kept once a test has reset the seam.
void SeamRecordStart(const SeamStart& start) {
  if (!gSeamRecording) return;
  SeamStartRecord& r = gStarts;
  r.starts++;
  r.application = start.application != nullptr;
  r.processAttributes = start.processAttributes != nullptr;
  r.threadAttributes = start.threadAttributes != nullptr;
  r.environment = start.environment != nullptr;
  r.directory = start.directory != nullptr;
  r.lineLength = 0;
  if (start.commandLine != nullptr) {
    while (start.commandLine[r.lineLength] != 0)
      r.lineLength++;
  }
  uint32_t kept = r.lineLength < kSeamLineCapacity ? r.lineLength : kSeamLineCapacity - 1;
  for (uint32_t i = 0; i < kept; i++)
    r.line[i] = start.commandLine[i];
  r.line[kept] = 0;
  r.inheritHandles = start.inheritHandles;
  r.flags = start.flags;
  r.startup = start.startup != nullptr;
  r.startupInfo = start.startup != nullptr ? *start.startup : STARTUPINFOA{};
  r.process = start.process != nullptr;
  r.before = start.process != nullptr ? *start.process : PROCESS_INFORMATION{};
  r.started = nullptr;
}

void SeamRecordStarted(HANDLE process) {
  if (!gSeamRecording) return;
  gStarts.started = process;
}

void SeamRecordWait(HANDLE handle, DWORD milliseconds) {
  if (!gSeamRecording) return;
  gStarts.waits++;
  gStarts.waitHandle = handle;
  gStarts.waitMilliseconds = milliseconds;
}

void SeamFailAt(SeamCall call, uint32_t nth, uint32_t code) {
  __atomic_store_n(&gSeamRecording, true, __ATOMIC_RELAXED);
  FaultSeamArm(&gSeam[call], nth, code);
}

uint32_t SeamCalls(SeamCall call) {
  return FaultSeamCalls(&gSeam[call]);
}

uint32_t SeamTrace(const SeamCall** trace) {
  *trace = gTrace;
  uint32_t length = __atomic_load_n(&gTraceLength, __ATOMIC_RELAXED);
  return length < kSeamTraceCapacity ? length : kSeamTraceCapacity;
}

const char* SeamName(SeamCall call) {
  return kSeamNames[call];
}

// The layer may be called from several threads at once (the locks of the frame
// and the channel layer are tested that way), so each call takes a trace slot
// of its own atomically; the counter is atomic too.
bool SeamHitRecorded(SeamCall call, uint32_t* code) {
  if (__atomic_load_n(&gTraceLength, __ATOMIC_RELAXED) < kSeamTraceCapacity) {
    uint32_t slot = __atomic_fetch_add(&gTraceLength, 1, __ATOMIC_RELAXED);
    if (slot < kSeamTraceCapacity) gTrace[slot] = call;
  }
  return FaultSeamHit(&gSeam[call], code);
}

bool SeamFailsRecorded(SeamCall call) {
  uint32_t code = 0;
  if (!SeamHitRecorded(call, &code)) return false;
  SetLastError(code);
  return true;
}
