// POSIX side: the fault seam's table. Plain data, no system calls.
#include "platform/posix/seam.h"

namespace {

struct SeamEntry {
  const char* name;
  uint32_t calls;
  uint32_t failAt; // 0 when no fault is armed
  uint32_t code;
};

SeamEntry gSeam[kSeamCallCount] = {
    {"CreateFileA", 0, 0, 0},
    {"GetFileType", 0, 0, 0},
    {"SetFilePointer", 0, 0, 0},
    {"SetEndOfFile", 0, 0, 0},
    {"WriteFile", 0, 0, 0},
    {"ReadFile", 0, 0, 0},
    {"CloseHandle", 0, 0, 0},
    {"GetCurrentDirectoryA", 0, 0, 0},
    {"CreateProcessA", 0, 0, 0},
    {"WaitForSingleObject", 0, 0, 0},
    {"HeapAlloc", 0, 0, 0},
    {"SHGetSpecialFolderLocation", 0, 0, 0},
    {"SHGetPathFromIDListA", 0, 0, 0},
};

SeamCall gTrace[kSeamTraceCapacity];
uint32_t gTraceLength = 0;

} // namespace

void SeamReset(void) {
  for (SeamEntry& entry : gSeam) {
    entry.calls = 0;
    entry.failAt = 0;
    entry.code = 0;
  }
  gTraceLength = 0;
}

void SeamFailAt(SeamCall call, uint32_t nth, uint32_t code) {
  gSeam[call].failAt = gSeam[call].calls + nth;
  gSeam[call].code = code;
}

uint32_t SeamCalls(SeamCall call) {
  return gSeam[call].calls;
}

uint32_t SeamTrace(const SeamCall** trace) {
  *trace = gTrace;
  return gTraceLength;
}

const char* SeamName(SeamCall call) {
  return gSeam[call].name;
}

bool SeamHit(SeamCall call, uint32_t* code) {
  SeamEntry& entry = gSeam[call];
  entry.calls++;
  if (gTraceLength < kSeamTraceCapacity) gTrace[gTraceLength++] = call;
  if (entry.failAt == 0 || entry.calls != entry.failAt) return false;
  entry.failAt = 0;
  *code = entry.code;
  return true;
}
