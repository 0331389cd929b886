// The channel layer and kovra's main routine: the system calls they make, in
// their order, what each failure leaves in the file system and in the error
// slot, and the locks they hold while they wait.
#include "frame/frame.h"
#include "marker/channels.h"
#include "marker/table.h"
#include "platform/posix/seam.h"
#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

// Lets failing expectations name the calls instead of printing numbers.
void PrintTo(SeamCall call, std::ostream* out) {
  *out << SeamName(call);
}

namespace {

using Calls = std::vector<SeamCall>;

// The memory request for the channel record, then the eight file calls.
const Calls kOpenCalls = {kSeamHeapAlloc, kSeamCreateFileA, kSeamGetFileType, kSeamSetFilePointer,
                          kSeamSetEndOfFile};
const Calls kCloseCalls = {kSeamSetEndOfFile, kSeamCloseHandle};
const Calls kKovraRun = {kSeamHeapAlloc,      kSeamCreateFileA,  kSeamGetFileType,
                         kSeamSetFilePointer, kSeamSetEndOfFile, kSeamWriteFile,
                         kSeamWriteFile,      kSeamSetEndOfFile, kSeamCloseHandle};

const std::string kMarker = "kovra\r\n";

Calls Trace() {
  const SeamCall* trace = nullptr;
  uint32_t n = SeamTrace(&trace);
  return Calls(trace, trace + n);
}

Text TextOf(const std::string& s) {
  return Text{s.data(), static_cast<uint32_t>(s.size())};
}

ErrorSlot Recorded(uint8_t kind) {
  return static_cast<ErrorSlot>(0x8000u | kind);
}

ErrorSlot RecordedCode(DWORD code) {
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

TEST(ModeWord, DecodesAccessSharingAndDisposition) {
  struct {
    ModeWord mode;
    DWORD access, share, disposition;
  } cases[] = {
      {0x8241, GENERIC_WRITE, 0, OPEN_ALWAYS},
      {0x0141, GENERIC_WRITE, 0, OPEN_EXISTING},
      {0x02C3, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, OPEN_ALWAYS},
      {0x0384, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING},
  };
  for (const auto& c : cases) {
    OpenRequest request = DecodeMode(c.mode);
    EXPECT_EQ(request.access, c.access) << std::hex << c.mode;
    EXPECT_EQ(request.share, c.share) << std::hex << c.mode;
    EXPECT_EQ(request.disposition, c.disposition) << std::hex << c.mode;
    EXPECT_EQ(request.openKind, c.mode >> 8);
    EXPECT_EQ(request.accessByte, c.mode & 0xFF);
  }
}

TEST_F(Channels, KovraMakesTheEightFileCallsAndLeavesSevenBytesInTheSameFile) {
  const std::string kAbsent = "<absent>";
  const std::string starts[] = {
      kAbsent, "", "abc", kMarker, std::string(70000, 'x'), std::string("\0\r\n\xff", 4)};
  for (const std::string& start : starts) {
    SCOPED_TRACE(start.substr(0, 8) + " of length " + std::to_string(start.size()));
    std::error_code ignored;
    fs::remove("kovra.flg", ignored);
    fs::remove("witness", ignored);
    if (start != kAbsent) {
      Put("kovra.flg", start);
      // A second name for the file: if the run made a new file, the two would
      // part, and the witness would keep the old content.
      fs::create_hard_link("kovra.flg", "witness");
    }
    SeamReset();
    EXPECT_EQ(WINMAIN(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT), 0);
    EXPECT_EQ(Trace(), kKovraRun);
    EXPECT_EQ(Get("kovra.flg"), kMarker);
    if (start != kAbsent) {
      EXPECT_TRUE(fs::equivalent("kovra.flg", "witness"));
    }
    EXPECT_EQ(gChannelTable.head, nullptr);

    // Channel 1 is closed already, so the exit step finds nothing to do.
    kExitStep();
    EXPECT_EQ(Trace(), kKovraRun);
  }
}

TEST_F(Channels, AnOpenChannelHoldsItsFileAloneAndRecordsHowItWasOpened) {
  ASSERT_EQ(Open(1, "a.flg"), 0);
  FileChannel* channel = Newest();
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->number, 1);
  EXPECT_GE(static_cast<int32_t>(reinterpret_cast<intptr_t>(channel->handle)), 0);
  EXPECT_EQ(channel->deviceKind, kDeviceDisk);
  EXPECT_EQ(channel->openKind, 0x82);
  EXPECT_EQ(channel->access, 0x41);

  HANDLE other = CreateFileA("a.flg", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);

  EXPECT_EQ(Close(1), 0);
  EXPECT_TRUE(Released("a.flg"));
}

TEST_F(Channels, NamesThatCannotBeOpenedFailBeforeAnySystemCall) {
  const std::string names[] = {"", "*.flg", "kovra.fl?", "a*b?c", std::string(300, '?')};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    SeamReset();
    EXPECT_EQ(Open(1, name), Recorded(kFailBadName));
    EXPECT_EQ(Trace(), Calls{});
    EXPECT_TRUE(NotOpen(1));
  }
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(Channels, OnlyTheFirst255BytesOfTheNameAreUsed) {
  // Everything behind byte 255, the wildcards too, is cut off unseen.
  std::string prefix = dir_.path().string() + "/";
  ASSERT_LT(prefix.size(), 200u);
  std::string used = prefix + std::string(255 - prefix.size(), 'n');
  ASSERT_EQ(Open(1, used + "*?and more"), 0);
  EXPECT_EQ(Write(1, "cut"), 0);
  EXPECT_EQ(Close(1), 0);
  EXPECT_EQ(Get(used), "cut");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(Channels, ANumberAlreadyOpenKeepsItsChannelAndTheFileSystemIsNotTouched) {
  ASSERT_EQ(Open(1, "a.flg"), 0);
  SeamReset();
  EXPECT_EQ(Open(1, "b.flg"), Recorded(kFailAlreadyOpen));
  EXPECT_EQ(Trace(), Calls{});
  EXPECT_FALSE(fs::exists("b.flg"));
  EXPECT_EQ(Write(1, "still open"), 0);
  EXPECT_EQ(Close(1), 0);
  EXPECT_EQ(Get("a.flg"), "still open");
}

TEST_F(Channels, NoMemoryForTheChannelFailsTheOpenBeforeTheFileIsTouched) {
  SeamFailAt(kSeamHeapAlloc, 1, 0);
  EXPECT_EQ(Open(1, "a.flg"), Recorded(kFailOutOfMemory));
  EXPECT_EQ(Trace(), Calls{kSeamHeapAlloc});
  EXPECT_FALSE(fs::exists("a.flg"));
  EXPECT_TRUE(NotOpen(1));
}

TEST_F(Channels, AnOpenThatFailsAfterTheRecordWasMadeIsUndone) {
  const std::string kAbsent = "<absent>";
  struct {
    const char* what;
    SeamCall fault;
    DWORD code;
    std::string start; // the file before the open
    Calls calls;
    std::string after; // the file after the failed open
    ErrorSlot slot;
  } cases[] = {
      {"creation refused",
       kSeamCreateFileA,
       ERROR_ACCESS_DENIED,
       "old",
       {kSeamHeapAlloc, kSeamCreateFileA},
       "old",
       RecordedCode(ERROR_ACCESS_DENIED)},
      // A code from 40 up counts as success; the negative handle alone tells.
      {"invalid handle with a success code",
       kSeamCreateFileA,
       ERROR_INVALID_NAME,
       kAbsent,
       {kSeamHeapAlloc, kSeamCreateFileA},
       kAbsent,
       Recorded(kFailPathAccess)},
      // The creation made the file; it stays behind, empty.
      {"positioning fails",
       kSeamSetFilePointer,
       ERROR_INVALID_HANDLE,
       kAbsent,
       {kSeamHeapAlloc, kSeamCreateFileA, kSeamGetFileType, kSeamSetFilePointer, kSeamCloseHandle},
       "",
       RecordedCode(ERROR_INVALID_HANDLE)},
      {"emptying fails",
       kSeamSetEndOfFile,
       ERROR_WRITE_PROTECT,
       "old",
       {kSeamHeapAlloc, kSeamCreateFileA, kSeamGetFileType, kSeamSetFilePointer, kSeamSetEndOfFile,
        kSeamCloseHandle},
       "old",
       RecordedCode(ERROR_WRITE_PROTECT)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::remove("a.flg", ignored);
    if (c.start != kAbsent) Put("a.flg", c.start);
    SeamReset();
    SeamFailAt(c.fault, 1, c.code);
    EXPECT_EQ(Open(1, "a.flg"), c.slot);
    EXPECT_EQ(Trace(), c.calls);
    EXPECT_EQ(gChannelTable.head, nullptr);
    EXPECT_TRUE(NotOpen(1));
    if (c.after == kAbsent) {
      EXPECT_FALSE(fs::exists("a.flg"));
    } else {
      EXPECT_EQ(Get("a.flg"), c.after);
      EXPECT_TRUE(Released("a.flg"));
    }
  }
}

TEST_F(Channels, AFileTypeFailureIsPassedOverAndTheTypeAloneCounts) {
  // The failed query answers "unknown", so the channel is no disk file, yet
  // the open goes on and the channel works.
  SeamFailAt(kSeamGetFileType, 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(Open(1, "a.flg"), 0);
  ASSERT_NE(Newest(), nullptr);
  EXPECT_EQ(Newest()->deviceKind, kDeviceOther);
  EXPECT_EQ(Write(1, "typed"), 0);
  EXPECT_EQ(Close(1), 0);
  EXPECT_EQ(Get("a.flg"), "typed");
}

TEST_F(Channels, WritingNeedsAnOpenOutputChannelAndAnEmptyTextMakesNoCall) {
  ErrorSlot slot = 0;
  WriteLineEnd(slot, 7);
  EXPECT_EQ(slot, Recorded(kFailBadChannel));
  EXPECT_EQ(Write(7, "x"), Recorded(kFailBadChannel));
  EXPECT_EQ(Trace(), Calls{});

  ASSERT_EQ(Open(1, "a.flg"), 0);
  SeamReset();
  EXPECT_EQ(Write(1, ""), 0);
  EXPECT_EQ(Trace(), Calls{});

  // A channel opened without the output kind neither empties its file at the
  // open nor takes text, nor cuts the file at the close.
  Put("b.flg", "kept");
  ErrorSlot opened = 0;
  OpenChannel(opened, 2, TextOf("b.flg"), static_cast<ModeWord>(kModeOutput & ~(kOpenOutput << 8)),
              128);
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(Write(2, "x"), Recorded(kFailBadMode));
  EXPECT_EQ(Close(2), 0);
  EXPECT_EQ(Trace(), (Calls{kSeamHeapAlloc, kSeamCreateFileA, kSeamGetFileType, kSeamCloseHandle}));
  EXPECT_EQ(Get("b.flg"), "kept");
}

TEST_F(Channels, AFailedWriteIsRecordedAndTheLineEndAndTheCloseStillRun) {
  struct {
    uint32_t nth; // which WriteFile fails: the word's or the line end's
    DWORD code;
    std::string file;
    ErrorSlot slot;
  } cases[] = {
      // A full disk leaves a code that counts as success: the count decides.
      {1, ERROR_DISK_FULL, "\r\n", Recorded(kFailDiskFull)},
      {1, ERROR_HANDLE_DISK_FULL, "\r\n", RecordedCode(ERROR_HANDLE_DISK_FULL)},
      {2, ERROR_DISK_FULL, "kovra", Recorded(kFailDiskFull)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "write " << c.nth << " code " << c.code);
    ErrorSlot slot = 0;
    SeamReset();
    SeamFailAt(kSeamWriteFile, c.nth, c.code);
    OpenChannel(slot, 1, TextOf("a.flg"), kModeOutput, 128);
    WriteText(slot, 1, TextOf("kovra"));
    WriteLineEnd(slot, 1);
    CloseChannel(slot, 1);
    EXPECT_EQ(slot, c.slot);
    EXPECT_EQ(Trace(), kKovraRun);
    EXPECT_EQ(Get("a.flg"), c.file);
    EXPECT_TRUE(NotOpen(1));
  }
}

TEST_F(Channels, ClosingAttemptsEveryStepAndRecordsTheFirstFailure) {
  const DWORD kNone = 0;
  struct {
    DWORD cutCode, closeCode;
  } cases[] = {
      {ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE},
      {kNone, ERROR_INVALID_HANDLE},
      {ERROR_WRITE_PROTECT, kNone},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "cut " << c.cutCode << " close " << c.closeCode);
    // A close that fails at the seam leaves the file open, so each round takes
    // a file of its own and lets it go by hand afterwards.
    std::string name = "f" + std::to_string(round++);
    ASSERT_EQ(Open(1, name), 0);
    HANDLE handle = Newest()->handle;
    SeamReset();
    if (c.cutCode != kNone) SeamFailAt(kSeamSetEndOfFile, 1, c.cutCode);
    if (c.closeCode != kNone) SeamFailAt(kSeamCloseHandle, 1, c.closeCode);
    EXPECT_EQ(Close(1), RecordedCode(c.cutCode != kNone ? c.cutCode : c.closeCode));
    EXPECT_EQ(Trace(), kCloseCalls);
    EXPECT_EQ(gChannelTable.head, nullptr);
    if (c.closeCode != kNone) CloseHandle(handle);
  }
}

TEST_F(Channels, ClosingANumberThatIsNotOpenDoesNothing) {
  ASSERT_EQ(Open(1, "a.flg"), 0);
  SeamReset();
  EXPECT_EQ(Close(2), 0);
  EXPECT_EQ(Trace(), Calls{});
  EXPECT_EQ(Write(1, "open"), 0);
}

TEST_F(Channels, CloseAllClosesNewestFirstAndReturnsTheFirstFailure) {
  ASSERT_EQ(Open(1, "one"), 0);
  ASSERT_EQ(Open(2, "two"), 0);
  ASSERT_EQ(Open(3, "three"), 0);
  std::vector<uint16_t> order;
  for (FileChannel* c = gChannelTable.head; c != nullptr; c = c->next)
    order.push_back(c->number);
  EXPECT_EQ(order, (std::vector<uint16_t>{3, 2, 1}));
  HANDLE newest = Newest()->handle;

  // The first CloseHandle fails at the seam and so leaves its file held: that
  // shows which channel was closed first. The last cut fails too, later.
  SeamReset();
  SeamFailAt(kSeamCloseHandle, 1, ERROR_INVALID_HANDLE);
  SeamFailAt(kSeamSetEndOfFile, 3, ERROR_ACCESS_DENIED);
  EXPECT_EQ(CloseAllChannels(), FailureKindOf(ERROR_INVALID_HANDLE));
  EXPECT_EQ(Trace(), (Calls{kSeamSetEndOfFile, kSeamCloseHandle, kSeamSetEndOfFile,
                            kSeamCloseHandle, kSeamSetEndOfFile, kSeamCloseHandle}));
  EXPECT_EQ(gChannelTable.head, nullptr);
  EXPECT_FALSE(Released("three"));
  EXPECT_TRUE(Released("two"));
  EXPECT_TRUE(Released("one"));
  CloseHandle(newest);

  SeamReset();
  EXPECT_EQ(CloseAllChannels(), 0);
  EXPECT_EQ(Trace(), Calls{});
}

TEST_F(Channels, WhileAnOperationWaitsForCallLockTheTableIsFree) {
  // Another thread holds CallLock, so the first system call of each operation
  // spins. Were the table still locked then, the lookups here would spin too
  // and the test would hang instead of passing.
  TakeLock(gCallLock);
  std::thread opener([] { Open(1, "a.flg"); });
  while (!ChannelTableHas(1)) {
  }
  EXPECT_NE(__atomic_load_n(&gOpenLock.word, __ATOMIC_SEQ_CST), 0) << "held for the whole open";
  EXPECT_EQ(__atomic_load_n(&gChannelTableLock.word, __ATOMIC_SEQ_CST), 0);
  ReleaseLock(gCallLock);
  opener.join();

  TakeLock(gCallLock);
  std::thread closer([] { Close(1); });
  while (ChannelTableHas(1)) {
  }
  EXPECT_EQ(__atomic_load_n(&gOpenLock.word, __ATOMIC_SEQ_CST), 0) << "the close needs no OpenLock";
  EXPECT_EQ(__atomic_load_n(&gChannelTableLock.word, __ATOMIC_SEQ_CST), 0);
  ReleaseLock(gCallLock);
  closer.join();
  EXPECT_TRUE(Released("a.flg"));
}

} // namespace
