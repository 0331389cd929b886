// SPDX-License-Identifier: Zlib
// Share mode 0 against opens outside the layer, opens without data access, the
// dangling links that an open makes a file behind, and the links that it does
// not follow in shared folders.
#include "platform/api.h"
#include "tests/platform/open.h"
#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

// A plain open of the C library, as any process outside the layer makes it:
// no lock of any kind.
TEST(ShareMode, NoSharingIsRefusedWhileAnOpenOutsideTheLayerHoldsTheFile) {
  ScratchDir dir;
  dir.Write("f", "held");
  for (const char* mode : {"rb", "r+b", "ab"}) {
    SCOPED_TRACE(mode);
    std::FILE* outside = std::fopen(dir.File("f").c_str(), mode);
    ASSERT_NE(outside, nullptr);
    for (DWORD access : {GENERIC_WRITE, GENERIC_READ, GENERIC_READ | GENERIC_WRITE}) {
      SetLastError(0);
      HANDLE h = Open(dir.File("f"), access, 0, OPEN_ALWAYS);
      EXPECT_EQ(h, INVALID_HANDLE_VALUE) << access;
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
    // Sharing opens go on as before: only the layer's own locks hold them.
    HANDLE shared =
        Open(dir.File("f"), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    EXPECT_NE(shared, INVALID_HANDLE_VALUE);
    CloseHandle(shared);
    std::fclose(outside);
    EXPECT_EQ(dir.Read("f"), "held");
    // Once the other open is closed, the file is free.
    HANDLE alone = Open(dir.File("f"), GENERIC_WRITE, 0, OPEN_ALWAYS);
    EXPECT_NE(alone, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(alone);
  }
}

// Access 0 asks for the file's attributes only: on Windows such an open takes
// part in no share check, neither refused by a holder nor refusing anyone.
TEST(ShareMode, AnOpenWithoutDataAccessNeitherHoldsNorIsHeld) {
  ScratchDir dir;
  dir.Write("f", "held");
  for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS}) {
    SCOPED_TRACE(disposition);
    HANDLE attributes = Open(dir.File("f"), 0, 0, disposition);
    ASSERT_NE(attributes, INVALID_HANDLE_VALUE);
    HANDLE alone = Open(dir.File("f"), GENERIC_WRITE, 0, OPEN_EXISTING);
    EXPECT_NE(alone, INVALID_HANDLE_VALUE);
    HANDLE more = Open(dir.File("f"), 0, 0, OPEN_EXISTING);
    EXPECT_NE(more, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileType(more), FILE_TYPE_DISK);
    for (HANDLE h : {more, alone, attributes})
      EXPECT_TRUE(CloseHandle(h));
  }
  // One that makes the file does not hold it either.
  HANDLE made = Open(dir.File("new"), 0, 0, OPEN_ALWAYS);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), 0u);
  HANDLE alone = Open(dir.File("new"), GENERIC_WRITE, 0, OPEN_EXISTING);
  EXPECT_NE(alone, INVALID_HANDLE_VALUE);
  CloseHandle(alone);
  CloseHandle(made);
}

// A link whose target does not exist: the open makes the file the link leads
// to and says that it made it. The link stays a link.
TEST(CreateFile, ADanglingLinkMakesTheFileItLeadsTo) {
  struct {
    const char* what;
    const char* link;   // where "name" leads
    const char* second; // where a second link "hop" leads, or null for none
    DWORD code;         // last error of the open
    const char* made;   // the file that holds the bytes afterwards, or null
  } cases[] = {
      {"relative target", "made", nullptr, 0, "made"},
      {"target in a subdirectory", "sub/made", nullptr, 0, "sub/made"},
      {"absolute target", "@/made", nullptr, 0, "made"},
      {"link to a dangling link", "hop", "made", 0, "made"},
      {"target in a missing directory", "missing/made", nullptr, ERROR_PATH_NOT_FOUND, nullptr},
      {"link to itself", "name", nullptr, ERROR_CANT_RESOLVE_FILENAME, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    std::filesystem::create_directory(dir.File("sub"));
    auto target = [&](const char* text) {
      return text[0] == '@' ? dir.File(text + 2) : std::string(text);
    };
    std::filesystem::create_symlink(target(c.link), dir.File("name"));
    if (c.second != nullptr) std::filesystem::create_symlink(target(c.second), dir.File("hop"));
    SetLastError(ERROR_FILE_NOT_FOUND);
    HANDLE h = Open(dir.File("name"), GENERIC_WRITE, 0, OPEN_ALWAYS);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.made != nullptr);
    EXPECT_EQ(GetLastError(), c.code);
    DWORD written = 0;
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(WriteFile(h, "kovra", 5, &written, nullptr));
      EXPECT_TRUE(CloseHandle(h));
      EXPECT_EQ(dir.Read(c.made), "kovra");
      // The next open finds the file there.
      h = Open(dir.File("name"), GENERIC_WRITE, 0, OPEN_ALWAYS);
      EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
      CloseHandle(h);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("name")));
    // No disposition that only opens makes anything.
    std::filesystem::remove(dir.File("made"));
    std::filesystem::remove(dir.File("sub/made"));
    EXPECT_EQ(Open(dir.File("name"), GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(std::filesystem::exists(dir.File("made")));
  }
}

// A link in a sticky world-writable folder that belongs neither to the caller
// nor to the folder's owner is refused with ERROR_ACCESS_DENIED, for every
// access and disposition, whether or not its target exists; nothing is made
// or changed behind it. Root may give the folder and the link owners of their
// own; the rule binds root as well.
TEST(CreateFile, ALinkOfAnotherUserInASharedFolderIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the link another owner";
  const uid_t kFolderOwner = 65532, kLinkOwner = 65533;
  ScratchDir dir;
  std::filesystem::create_directory(dir.File("shared"));
  ASSERT_EQ(chown(dir.File("shared").c_str(), kFolderOwner, kFolderOwner), 0);
  std::filesystem::permissions(dir.File("shared"), static_cast<std::filesystem::perms>(01777));
  dir.Write("target", "before");
  std::filesystem::create_symlink(dir.File("target"), dir.File("shared/to-file"));
  std::filesystem::create_symlink(dir.File("made"), dir.File("shared/dangling"));
  for (const char* link : {"shared/to-file", "shared/dangling"}) {
    ASSERT_EQ(lchown(dir.File(link).c_str(), kLinkOwner, kLinkOwner), 0);
    for (DWORD access : {GENERIC_WRITE, GENERIC_READ, 0u}) {
      for (DWORD disposition : {OPEN_ALWAYS, OPEN_EXISTING, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
        SCOPED_TRACE(std::string(link) + " " + std::to_string(access) + " " +
                     std::to_string(disposition));
        SetLastError(0);
        EXPECT_EQ(Open(dir.File(link), access, 0, disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
      }
    }
  }
  EXPECT_EQ(dir.Read("target"), "before");
  EXPECT_FALSE(std::filesystem::exists(dir.File("made")));
  // The folder's owner's link is followed.
  ASSERT_EQ(lchown(dir.File("shared/to-file").c_str(), kFolderOwner, kFolderOwner), 0);
  HANDLE h = Open(dir.File("shared/to-file"), GENERIC_WRITE, 0, OPEN_EXISTING);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

} // namespace
