// SPDX-License-Identifier: Zlib
// What the channel tests share: the expected call sequences, the seam's trace,
// and a fixture that runs each test in a directory of its own and checks that
// every lock was given back.
#ifndef TESTS_MARKER_CHANNELS_FIXTURE_H
#define TESTS_MARKER_CHANNELS_FIXTURE_H

#include "frame/frame.h"
#include "marker/channels.h"
#include "marker/table.h"
#include "platform/posix/seam.h"
#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Lets failing expectations name the calls instead of printing numbers.
inline void PrintTo(SeamCall call, std::ostream* out) {
  *out << SeamName(call);
}

using Calls = std::vector<SeamCall>;

// The memory request for the channel record, then the eight file calls. (Each
// test file gets its own copy of these constants.)
const Calls kOpenCalls = {kSeamHeapAlloc, kSeamCreateFileA, kSeamGetFileType, kSeamSetFilePointer,
                          kSeamSetEndOfFile};
const Calls kCloseCalls = {kSeamSetEndOfFile, kSeamCloseHandle};
const Calls kKovraRun = {kSeamHeapAlloc,      kSeamCreateFileA,  kSeamGetFileType,
                         kSeamSetFilePointer, kSeamSetEndOfFile, kSeamWriteFile,
                         kSeamWriteFile,      kSeamSetEndOfFile, kSeamCloseHandle};

const std::string kMarker = "kovra\r\n";

inline Calls Trace() {
  const SeamCall* trace = nullptr;
  uint32_t n = SeamTrace(&trace);
  return Calls(trace, trace + n);
}

inline Text TextOf(const std::string& s) {
  return Text{s.data(), static_cast<uint32_t>(s.size())};
}

inline ErrorSlot Recorded(uint8_t kind) {
  return static_cast<ErrorSlot>(0x8000u | kind);
}

inline ErrorSlot RecordedCode(DWORD code) {
  return Recorded(FailureKindOf(code));
}

class Channels : public testing::Test {
protected:
  void SetUp() override { SeamReset(); }

  void TearDown() override {
    // Whatever path an operation took, it gave back every lock it took.
    EXPECT_EQ(__atomic_load_n(&gOpenLock.word, __ATOMIC_SEQ_CST), 0);
    EXPECT_EQ(__atomic_load_n(&gChannelTableLock.word, __ATOMIC_SEQ_CST), 0);
    EXPECT_EQ(__atomic_load_n(&gCallLock.word, __ATOMIC_SEQ_CST), 0);
    SeamReset();
    CloseAllChannels();
  }

  // Opens a channel for output as kovra does.
  static ErrorSlot Open(uint16_t number, const std::string& name) {
    ErrorSlot slot = 0;
    OpenChannel(slot, number, TextOf(name), kModeOutput, 128);
    return slot;
  }

  static ErrorSlot Write(uint16_t number, const std::string& text) {
    ErrorSlot slot = 0;
    WriteText(slot, number, TextOf(text));
    return slot;
  }

  static ErrorSlot Close(uint16_t number) {
    ErrorSlot slot = 0;
    CloseChannel(slot, number);
    return slot;
  }

  void Put(const std::string& name, const std::string& bytes) const { dir_.Write(name, bytes); }

  std::string Get(const std::string& name) const { return dir_.Read(name); }

  // True when nothing holds the file open any more: our channels take it with
  // share mode 0, so an open that shares nothing is refused while one does.
  static bool Released(const std::string& name) {
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
  }

  // True when the number is not open: writing to it fails without a call.
  static bool NotOpen(uint16_t number) {
    uint32_t before = SeamCalls(kSeamWriteFile);
    return Write(number, "x") == Recorded(kFailBadChannel) && SeamCalls(kSeamWriteFile) == before;
  }

  static FileChannel* Newest() { return gChannelTable.head; }

  // The channels open files by relative names, as kovra does, so each test
  // runs in a directory of its own.
  ScratchCwd dir_;
};

#endif
