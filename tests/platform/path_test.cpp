// SPDX-License-Identifier: Zlib
// The layer's reading of a target's form. (Its code page, UTF-8, has no lead
// bytes: the command-line table's case of bytes from 0x80 up before a trailing
// backslash shows that the launcher's walk by characters counts that
// backslash.)
#include "platform/api.h"

#include "tests/platform/joined.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only a leading "/" makes a path whole here, and "/" joins; the Windows
// forms, backslashes and all, are names.
TEST(JoinTarget, OnlyALeadingSlashMakesAWholePath) {
  EXPECT_EQ(Joined("/home/u", "app/x"), "/home/u/app/x");
  EXPECT_EQ(Joined("/home/u", ""), "/home/u/");
  EXPECT_EQ(Joined("/home/u", "/opt/x"), "/opt/x");
  EXPECT_EQ(Joined("/home/u", "/"), "/");
  EXPECT_EQ(Joined("/home/u", "//server/share"), "//server/share");
  EXPECT_EQ(Joined("/home/u", R"(C:\x)"), R"(/home/u/C:\x)");
  EXPECT_EQ(Joined("/home/u", R"(\\server\share)"), R"(/home/u/\\server\share)");
  EXPECT_EQ(Joined("/home/u", R"(\usr\bin\true)"), R"(/home/u/\usr\bin\true)");
  EXPECT_EQ(Joined("/home/u", "C:x"), "/home/u/C:x");
}

// A leading blank or tab is part of a Linux name: none is passed over.
TEST(LeadingBlanks, NoneArePassedOver) {
  EXPECT_EQ(LeadingBlanks(" \tx;y", 5), 0u);
}

} // namespace
