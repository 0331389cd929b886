// SPDX-License-Identifier: Zlib
// The channel layer and kovra's main routine: opening a channel, the system
// calls a whole run makes in their order, and what each failed open leaves in
// the file system and in the error slot.
#include "tests/marker/channels_fixture.h"

namespace {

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

} // namespace
