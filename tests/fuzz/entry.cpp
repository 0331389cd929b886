// SPDX-License-Identifier: Zlib
// Fuzz target: the shortcut tool's desktop entries, read back by GLib's own
// parsers (GKeyFile, and g_shell_parse_argv as GLib's launcher splits Exec=).
//
// The input is a shortcut name, a zero byte and a target; its first byte says
// whether the target is a program. The target becomes an absolute path as the
// tool makes it, and the writer gets what the tool would give it: texts that
// are UTF-8 without control characters. Every entry it accepts is a desktop
// entry by the tool's own test, one of the tool's own to that very target (the
// test of a removal), and parses back to exactly what it was given:
// its name; for a program the argument list that runs exactly the target
// (directly, or through env or sh -c 'exec "$0"' when the path holds %),
// whose program GLib can look up as written (no %), and the target's folder
// as Path=; for anything else a file URL that GLib turns back into the target.
#include "shortcut/posix/entry.h"
#include "shortcut/posix/stored.h"
#include "tests/fuzz/check.h"

#include <glib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

char entry[1 << 17];
char path[1 << 15];
char stored[1 << 15];

// Field codes after the split: GLib turns %% into % in each argument.
std::string Expand(const char* argument) {
  std::string out;
  for (const char* p = argument; *p != 0; ++p) {
    if (p[0] == '%' && p[1] == '%') ++p;
    out += *p;
  }
  return out;
}

std::string StringOf(GKeyFile* keys, const char* key) {
  gchar* value = g_key_file_get_string(keys, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
  FUZZ_CHECK(value != nullptr);
  std::string text = value;
  g_free(value);
  return text;
}

void CheckProgram(GKeyFile* keys, const std::string& target) {
  const std::string exec = StringOf(keys, G_KEY_FILE_DESKTOP_KEY_EXEC);
  gint count = 0;
  gchar** argv = nullptr;
  FUZZ_CHECK(g_shell_parse_argv(exec.c_str(), &count, &argv, nullptr));
  std::vector<std::string> args;
  for (gint i = 0; i < count; ++i)
    args.push_back(Expand(argv[i]));
  FUZZ_CHECK(std::strchr(argv[0], '%') == nullptr);
  g_strfreev(argv);
  const bool percent = target.find('%') != std::string::npos;
  const bool equals = target.find('=') != std::string::npos;
  std::vector<std::string> expected = {target};
  if (percent && equals) {
    expected = {"sh", "-c", "exec \"$0\"", target};
  } else if (percent) {
    expected = {"env", target};
  }
  FUZZ_CHECK(args == expected);
  const size_t slash = target.rfind('/');
  FUZZ_CHECK(StringOf(keys, G_KEY_FILE_DESKTOP_KEY_PATH) ==
             (slash == 0 ? std::string("/") : target.substr(0, slash)));
}

void CheckLink(GKeyFile* keys, const std::string& target) {
  const std::string url = StringOf(keys, G_KEY_FILE_DESKTOP_KEY_URL);
  gchar* back = g_filename_from_uri(url.c_str(), nullptr, nullptr);
  FUZZ_CHECK(back != nullptr);
  // GLib's URI parser drops a final "/"; the tool keeps one for a folder.
  std::string expected = target;
  if (expected.size() > 1 && expected.back() == '/') expected.pop_back();
  std::string got = back;
  if (got.size() > 1 && got.back() == '/') got.pop_back();
  FUZZ_CHECK(got == expected);
  g_free(back);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool application = (data[0] & 1) != 0;
  const char* rest = reinterpret_cast<const char*>(data + 1);
  const size_t left = size - 1;
  const char* zero = static_cast<const char*>(std::memchr(rest, 0, left));
  const std::string name(rest, zero == nullptr ? left : static_cast<size_t>(zero - rest));
  const std::string value = zero == nullptr ? "" : std::string(zero + 1, rest + left);
  if (value.empty() || value.find('\0') != std::string::npos) return 0;

  shortcut::TextBuffer absolute = shortcut::TextIn(path, sizeof path);
  if (!shortcut::AbsolutePath(value.c_str(), "/", &absolute)) return 0;
  const std::string target(absolute.data, absolute.length);
  // What the tool refuses before it writes, and a program is a file.
  if (!shortcut::IsPlainText(name.data(), name.size()) ||
      !shortcut::IsPlainText(target.data(), target.size()) || (application && target.back() == '/'))
    return 0;

  const size_t shown = shortcut::DisplayLength(name.c_str());
  shortcut::TextBuffer text = shortcut::TextIn(entry, sizeof entry);
  FUZZ_CHECK(shortcut::EntryText(&text, name.c_str(), shown, target.c_str(), application));
  FUZZ_CHECK(shortcut::IsDesktopEntry(text.data, text.length));
  // Every entry the tool writes is one of its own, to that very target.
  shortcut::TextBuffer back = shortcut::TextIn(stored, sizeof stored);
  FUZZ_CHECK(shortcut::IsOurEntry(text.data, text.length, name.c_str(), shown, &back));
  FUZZ_CHECK(std::string(back.data, back.length) == target);

  GKeyFile* keys = g_key_file_new();
  FUZZ_CHECK(g_key_file_load_from_data(keys, text.data, text.length, G_KEY_FILE_NONE, nullptr));
  FUZZ_CHECK(StringOf(keys, G_KEY_FILE_DESKTOP_KEY_TYPE) == (application ? "Application" : "Link"));
  FUZZ_CHECK(StringOf(keys, G_KEY_FILE_DESKTOP_KEY_NAME) == name.substr(0, shown));
  if (application) {
    CheckProgram(keys, target);
  } else {
    CheckLink(keys, target);
  }
  g_key_file_free(keys);
  return 0;
}
