// SPDX-License-Identifier: Zlib
// The desktop entry's text and names: the quoting of Exec= in its two layers
// (quoted argument, then string escaping), the other values, and the entry's
// file name for a shortcut file name.
#include "shortcut/posix/entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using shortcut::TextBuffer;

// The functions under test, each as a text in a buffer of its own that has
// room for what the tests give them.
template <typename Build> std::string Built(Build build) {
  // The buffer is static and reused by later calls, so the text has to be copied out before the
  // next call. A build function must not come back here through the same helper.
  static char buffer[1 << 16];
  TextBuffer text = shortcut::TextIn(buffer, sizeof buffer);
  build(&text);
  // Without this check a text cut off at the buffer's end would show up only as a puzzling
  // mismatch in the caller.
  EXPECT_FALSE(text.full);
  return std::string(text.data, text.length);
}

std::string ExecValue(const std::string& program) {
  return Built([&](TextBuffer* t) { shortcut::PutExecValue(t, program.c_str()); });
}

std::string StringValue(const std::string& value) {
  return Built([&](TextBuffer* t) { shortcut::PutStringValue(t, value.data(), value.size()); });
}

std::string FileUrl(const std::string& path) {
  return Built([&](TextBuffer* t) { shortcut::PutFileUrl(t, path.c_str()); });
}

std::string EntryFileName(const std::string& name) {
  // The call's own result is checked inside the lambda, because Built looks only at the text and
  // whether it fitted.
  return Built([&](TextBuffer* t) { EXPECT_TRUE(shortcut::EntryFileName(name.c_str(), t)); });
}

std::string DisplayName(const std::string& name) {
  // DisplayLength gives a count of leading bytes, not a text, so the name shown is a prefix of the
  // file name.
  return name.substr(0, shortcut::DisplayLength(name.c_str()));
}

std::string EntryText(const std::string& name, const std::string& target, bool application) {
  return Built([&](TextBuffer* t) {
    EXPECT_TRUE(shortcut::EntryText(t, name.data(), name.size(), target.c_str(), application));
  });
}

bool IsPlainText(const std::string& text) {
  return shortcut::IsPlainText(text.data(), text.size());
}

struct Pair {
  const char* in;
  const char* out;
};

// In the sh case the path stays an argument of its own, which sh -c hands to the script as $0.
// With both layers undone the script reads exec "$0", so sh never parses the path as shell text.
TEST(Entry, ExecQuotesThePathInBothLayers) {
  // The values as they stand in the file. Inside the quotes ", `, $ and \ take
  // a backslash; the string escaping then doubles every backslash, so a
  // literal backslash stands as four and a $ as \\$. % is written %%.
  const Pair cases[] = {
      {"/opt/tool", "\"/opt/tool\""},
      {"/opt/My Tools/tool", "\"/opt/My Tools/tool\""},
      {"/opt/say \"hi\"", "\"/opt/say \\\\\"hi\\\\\"\""},
      {"/opt/$HOME/`id`", "\"/opt/\\\\$HOME/\\\\`id\\\\`\""},
      // A program path with % is started through env, and through sh when it
      // also holds "=", which env would take for a variable.
      {"/opt/100%/%f", "env \"/opt/100%%/%%f\""},
      {"/opt/a=b/100%", "sh -c \"exec \\\\\"\\\\$0\\\\\"\" \"/opt/a=b/100%%\""},
      {"/opt/a=b", "\"/opt/a=b\""},
      {"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},
      {"/opt/it's;a|b&c>d<e~f*g?h#i(j)", "\"/opt/it's;a|b&c>d<e~f*g?h#i(j)\""},
      {"/opt/line\nbreak\ttab", "\"/opt/line\\nbreak\\ttab\""},
      {"/opt/\xc3\xa4", "\"/opt/\xc3\xa4\""},
  };
  for (const Pair& c : cases)
    EXPECT_EQ(ExecValue(c.in), c.out) << c.in;
}

TEST(Entry, OnlyUtf8WithoutControlCharactersIsPlainText) {
  // Several of these sit at a limit: C2 A0 is U+00A0, the first character after the C1 controls,
  // and F4 8F BF BF is U+10FFFF, the last one of Unicode.
  const char* const plain[] = {
      "",
      "/opt/My Tool",
      "\xc3\xa9",
      "\xe6\x97\xa5\xe6\x9c\xac",
      "\xf0\x9f\x98\x80",
      "\xc2\xa0",
      "\xef\xbf\xbd",
      "\xf4\x8f\xbf\xbf",
      "~!@#$%^&*()_+{}|:<>?`-=[];',./\\\"",
  };
  // The broken sequences each fail in their own way: C0 AF and E0 80 AF are overlong forms of a
  // slash, ED A0 80 is a surrogate, F4 90 80 80 lies past U+10FFFF, C3 and E6 97 stop early, and
  // A9 is a continuation byte with no lead.
  const char* const other[] = {
      "tab\t",      "line\nend", "\x01",         "del\x7f",      "c1 \xc2\x85",
      "latin \xe9", "\xc0\xaf",  "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
      "\xc3",       "\xe6\x97",  "\xa9",         "\xff",         "\xf8\x88\x80\x80\x80",
  };
  for (const char* text : plain)
    EXPECT_TRUE(IsPlainText(text)) << text;
  for (const char* text : other)
    EXPECT_FALSE(IsPlainText(text)) << text;
}

// Only blanks at either end become \s; the one inside "My Tool" stays. A value of a single blank
// is both first and last, yet is written once.
TEST(Entry, StringValuesEscapeBackslashLineEndsAndOuterBlanks) {
  const Pair cases[] = {
      {"Tool", "Tool"},
      {"My Tool", "My Tool"},
      {"a\\b", "a\\\\b"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {"  two  ", "\\s\\stwo\\s\\s"},
      {" ", "\\s"},
      {"$%\"", "$%\""},
  };
  for (const Pair& c : cases)
    EXPECT_EQ(StringValue(c.in), c.out) << c.in;
}

// Encoding goes byte by byte with upper-case digits, so the two bytes of one UTF-8 character give
// %C3%A4. A % in the path is encoded as well: "b%c" turns into "b%25c", where the c is plain text.
TEST(Entry, UrlsPercentEncodeAllButUnreservedBytesAndSlashes) {
  EXPECT_EQ(FileUrl("/srv/Az09-._~/x"), "file:///srv/Az09-._~/x");
  EXPECT_EQ(FileUrl("/srv/a b%c#d?e"), "file:///srv/a%20b%25c%23d%3Fe");
  EXPECT_EQ(FileUrl("/srv/\xc3\xa4\\\"\n"), "file:///srv/%C3%A4%5C%22%0A");
}

// At most one ending comes off. "Tool.desktop.lnk" loses .lnk and still gains .desktop, while a
// bare "Tool.desktop" is kept as it is. Case is ignored for .lnk but counts for .desktop, hence
// "Tool.DESKTOP.desktop".
TEST(Entry, FileNamesEndInDotDesktop) {
  const Pair cases[] = {
      {"Tool.lnk", "Tool.desktop"},
      {"Tool.LNK", "Tool.desktop"},
      {"Tool.Lnk", "Tool.desktop"},
      {"Tool", "Tool.desktop"},
      {"notes.txt", "notes.txt.desktop"},
      {"Tool.desktop", "Tool.desktop"},
      {"Tool.DESKTOP", "Tool.DESKTOP.desktop"},
      {"Tool.lnk.lnk", "Tool.lnk.desktop"},
      {"My Tool;2.lnk", "My Tool;2.desktop"},
      {"Toollnk", "Toollnk.desktop"},
      {"Tool.desktop.lnk", "Tool.desktop.desktop"},
      {".hidden.lnk", ".hidden.desktop"},
  };
  for (const Pair& c : cases)
    EXPECT_EQ(EntryFileName(c.in), c.out) << c.in;
}

TEST(Entry, DisplayNamesDropOnlyTheShortcutEnding) {
  const Pair cases[] = {
      {"Tool.lnk", "Tool"},
      {"Tool.LNK", "Tool"},
      {"Tool", "Tool"},
      {"v1.2 Tool.lnk", "v1.2 Tool"},
      {"notes.txt", "notes.txt"},
      {"Tool.desktop", "Tool"},
      {"Tool.DESKTOP", "Tool.DESKTOP"},
  };
  for (const Pair& c : cases)
    EXPECT_EQ(DisplayName(c.in), c.out) << c.in;
}

// Here .DESKTOP counts in any case, unlike in the two tests above. ".lnk.lnk" is a name, since
// taking one ending off leaves ".lnk".
TEST(Entry, AnEndingAloneIsNoName) {
  for (const char* name : {".lnk", ".LNK", ".Lnk", ".desktop", ".DESKTOP"})
    EXPECT_TRUE(shortcut::IsEndingAlone(name)) << name;
  for (const char* name : {"a.lnk", ".lnk.lnk", ".lnkx", ".desk", "", ".", "lnk", "x.desktop"})
    EXPECT_FALSE(shortcut::IsEndingAlone(name)) << name;
}

// The first line that is neither blank nor a comment decides, and it must be the exact group
// header apart from blanks around it. A byte order mark in front already makes it another line.
TEST(Entry, OnlyADesktopEntryIsOne) {
  const char* const entries[] = {
      "[Desktop Entry]\nType=Link\n",
      "[Desktop Entry]",
      "# a comment\n\n  \t\n#[x]\n[Desktop Entry]\nName=x\n",
      "  [Desktop Entry]  \r\n",
      "\t[Desktop Entry]\t\n",
  };
  const char* const others[] = {
      "",
      "\n\n# only comments\n",
      "user data\n[Desktop Entry]\n",
      "[Desktop Entry] x\n",
      "[desktop entry]\n",
      "[Desktop Action x]\n",
      "xxxx",
      "\xef\xbb\xbf[Desktop Entry]\n",
  };
  for (const char* text : entries)
    EXPECT_TRUE(shortcut::IsDesktopEntry(text, strlen(text))) << text;
  for (const char* text : others)
    EXPECT_FALSE(shortcut::IsDesktopEntry(text, strlen(text))) << text;
}

TEST(Entry, AnEntryThatDoesNotFitIsRefused) {
  char buffer[64];
  TextBuffer text = shortcut::TextIn(buffer, sizeof buffer);
  EXPECT_FALSE(shortcut::EntryText(&text, "Tool", 4, "/opt/a/rather/long/path/to/a/tool", true));
  EXPECT_TRUE(text.full);
  // What did fit stays in the buffer: 63 bytes of text and a zero in the last place. Callers
  // therefore have to go by the result or by full, not by whether there is text.
  EXPECT_EQ(text.length, sizeof buffer - 1);
  EXPECT_EQ(buffer[sizeof buffer - 1], 0);
}

// Path= is the target up to its last slash, without the quotes that Exec= needs. For "/tool" that
// slash is also the first character, and the folder has to be "/" rather than an empty value.
TEST(Entry, AProgramIsStartedInItsOwnFolder) {
  EXPECT_EQ(EntryText("My Tool", "/srv/setup/app dir/tool $1", true),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=My Tool\n"
            "Icon=application-x-executable\n"
            "Exec=\"/srv/setup/app dir/tool \\\\$1\"\n"
            "Path=/srv/setup/app dir\n");
  EXPECT_EQ(EntryText("root", "/tool", true),
            "[Desktop Entry]\nType=Application\nName=root\nIcon=application-x-executable\n"
            "Exec=\"/tool\"\nPath=/\n");
}

// The same blank is treated in two ways: it stays in Name=, a string value, and becomes %20 in
// URL=.
TEST(Entry, AnythingElseIsAFileLink) {
  EXPECT_EQ(EntryText("Read me", "/srv/setup/read me.txt", false),
            "[Desktop Entry]\n"
            "Type=Link\n"
            "Name=Read me\n"
            "URL=file:///srv/setup/read%20me.txt\n");
}

} // namespace
