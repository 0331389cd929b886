// SPDX-License-Identifier: Zlib
// The channel layer: writing, closing one channel and all of them, what each
// failure leaves in the file system and in the error slot, and the locks held
// while an operation waits.
#include "tests/marker/channels_fixture.h"

#include <thread>

namespace {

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
