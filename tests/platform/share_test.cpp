// SPDX-License-Identifier: Zlib
// Share mode 0 against opens outside the layer, opens without data access, the
// dangling links that an open makes a file behind, and the links and second
// names that it does not open in folders that others may write.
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
// to and says that it made it. The link stays a link. The folder is the
// caller's alone, where links are followed.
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
    std::filesystem::permissions(dir.path(), static_cast<std::filesystem::perms>(0700));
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

// A chain whose next name is too long to judge is not followed, even in a
// folder of the caller's alone: a link of 4,094 bytes that leads, by way of
// "./" over and over, to a file beside it. The kernel would follow it.
TEST(CreateFile, AChainTooLongToJudgeIsNotFollowed) {
  ScratchDir dir;
  std::filesystem::permissions(dir.path(), static_cast<std::filesystem::perms>(0700));
  dir.Write("target", "before");
  // The longest text a link holds is 4,095 bytes; with the folder's path in
  // front it no longer fits in a path.
  std::string far = "target";
  while (far.size() + 2 <= 4094)
    far = "./" + far;
  std::filesystem::create_symlink(far, dir.File("name"));
  SetLastError(0);
  EXPECT_EQ(Open(dir.File("name"), GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(dir.Read("target"), "before");
}

// In a folder that others than the caller may write, no link at the name is
// followed, whoever owns it and whether or not its target exists, and a file
// with a second name is neither read nor written: ERROR_ACCESS_DENIED, for
// every access and disposition, and nothing is made or changed behind it. In
// a folder of the caller's alone, both are opened as Windows opens them. Root
// gives folders and links owners of their own; the rule binds root as well.
TEST(CreateFile, ALinkOrSecondNameInAFolderOthersMayWriteIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give folders and links other owners";
  const uid_t kOther = 65533;
  struct {
    const char* what;
    unsigned mode;
    uid_t owner;
    bool shared;
  } folders[] = {
      {"sticky and world-writable", 01777, kOther, true},
      {"world-writable", 0777, 0, true},
      {"group-shared", 02770, 0, true},
      {"another user's own", 0755, kOther, true},
      {"the caller's alone", 0755, 0, false},
  };
  for (const auto& f : folders) {
    SCOPED_TRACE(f.what);
    ScratchDir dir;
    std::filesystem::permissions(dir.path(), static_cast<std::filesystem::perms>(0755));
    std::filesystem::create_directory(dir.File("f"));
    dir.Write("target", "before");
    std::filesystem::create_symlink(dir.File("target"), dir.File("f/to-file"));
    std::filesystem::create_symlink(dir.File("made"), dir.File("f/dangling"));
    std::filesystem::create_hard_link(dir.File("target"), dir.File("f/second-name"));
    ASSERT_EQ(lchown(dir.File("f/to-file").c_str(), kOther, kOther), 0);
    ASSERT_EQ(chown(dir.File("f").c_str(), f.owner, f.owner), 0);
    std::filesystem::permissions(dir.File("f"), static_cast<std::filesystem::perms>(f.mode));
    for (const char* name : {"f/to-file", "f/dangling", "f/second-name"}) {
      for (DWORD access : {GENERIC_WRITE, GENERIC_READ}) {
        for (DWORD disposition : {OPEN_ALWAYS, OPEN_EXISTING, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
          SCOPED_TRACE(std::string(name) + " " + std::to_string(access) + " " +
                       std::to_string(disposition));
          SetLastError(0);
          HANDLE h = Open(dir.File(name), access, 0, disposition);
          if (f.shared) {
            EXPECT_EQ(h, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
          } else if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
          }
        }
      }
    }
    if (f.shared) {
      EXPECT_EQ(dir.Read("target"), "before");
      EXPECT_FALSE(std::filesystem::exists(dir.File("made")));
    } else {
      // Followed: the emptying dispositions reached the target, and the
      // dangling link made the file it leads to.
      EXPECT_EQ(dir.Read("target"), "");
      EXPECT_TRUE(std::filesystem::exists(dir.File("made")));
    }
    // A plain file of one name in the same folder opens as ever.
    HANDLE plain = Open(dir.File("f/plain"), GENERIC_WRITE, 0, OPEN_ALWAYS);
    EXPECT_NE(plain, INVALID_HANDLE_VALUE);
    CloseHandle(plain);
  }
}

} // namespace
