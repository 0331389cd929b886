// SPDX-License-Identifier: Zlib
// Fuzz target: the Windows side's reading of a path's form (platform/win/
// path.cpp, built here natively with a code page of the target's own), which
// the native build never runs: the drives (X:\, X:/, drive-relative X:), the
// shares and device paths (\\server\share, //server, \\?\), the rooted paths
// on the directory's drive or share, the whole shortcut names, and the blanks
// and tabs before the request.
//
// Input: a byte whose low bit picks a double-byte code page (lead bytes 0x81
// to 0xFE, as in 936) or none, a word that gives the directory's length, the
// directory's bytes, and the rest, up to a zero, as the target or the name.
// A lead byte is followed by a trail byte of that code page (0x40 to 0xFE),
// as in any text that the system gives; other lead bytes become 'L'. For any
// such input, the joined target, the joined name and the blanks passed over
// are exactly those of a model that reads the texts by characters.
#include "platform/api.h"
#include "tests/fuzz/check.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool gDoubleByte = false;

bool Lead(uint8_t byte) {
  return gDoubleByte && byte >= 0x81 && byte != 0xFF;
}

// The text split into characters of the code page.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size(); i++) {
    const size_t n = Lead(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
    out.push_back(text.substr(i, n));
    i += n - 1;
  }
  return out;
}

bool Separator(const std::vector<std::string>& c, size_t i) {
  return i < c.size() && (c[i] == "\\" || c[i] == "/");
}

bool Is(const std::vector<std::string>& c, size_t i, const char* text) {
  return i < c.size() && c[i] == text;
}

std::string From(const std::vector<std::string>& c, size_t first, size_t last) {
  std::string out;
  for (size_t i = first; i < last && i < c.size(); i++)
    out += c[i];
  return out;
}

// A drive letter is one byte: a character of two is never taken for one.
bool DriveForm(const std::vector<std::string>& p) {
  return p.size() > 1 && p[0].size() == 1 && Is(p, 1, ":");
}

bool ModelWhole(const std::vector<std::string>& p) {
  if (Separator(p, 0)) return Separator(p, 1);
  return DriveForm(p) && Separator(p, 2);
}

// The drive (X:) or the share up to the separator after its name.
std::string ModelRoot(const std::vector<std::string>& d) {
  if (DriveForm(d)) return From(d, 0, 2);
  size_t separators = 0, i = 0;
  for (; i < d.size(); i++)
    if (Separator(d, i) && ++separators == 4) break;
  return From(d, 0, i);
}

std::string ModelTarget(const std::string& directory, const std::string& target) {
  const std::vector<std::string> d = Characters(directory), t = Characters(target);
  if (ModelWhole(t)) return target;
  if (Separator(t, 0)) return ModelRoot(d) + target;
  if (DriveForm(t)) {
    const bool sameDrive = ModelRoot(d).size() == 2 && (d[0][0] | 0x20) == (t[0][0] | 0x20);
    return (sameDrive ? directory : From(t, 0, 2)) + "\\" + From(t, 2, t.size());
  }
  return directory + "\\" + target;
}

std::string Joined(TargetJoin join, const std::string& path) {
  return std::string(join.head, join.headLength) + (join.separator ? "\\" : "") +
         path.substr(join.tail);
}

// Text as the system would give it: every lead byte followed by a trail byte.
std::string Sound(const uint8_t* bytes, size_t length) {
  std::string text(reinterpret_cast<const char*>(bytes), length);
  for (size_t i = 0; i < text.size(); i++) {
    if (!Lead(static_cast<uint8_t>(text[i]))) continue;
    const uint8_t trail = i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) : 0;
    if (trail >= 0x40 && trail != 0xFF)
      i++;
    else
      text[i] = 'L';
  }
  return text;
}

} // namespace

BOOL IsDBCSLeadByte(BYTE byte) {
  return Lead(byte);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Cursor in(data, size);
  gDoubleByte = (in.Byte() & 1) != 0;
  size_t got = 0;
  const uint8_t* at = in.Take(in.Word(), &got);
  const std::string directory = Sound(at, got);
  at = in.Take(in.Left(), &got);
  const std::string whole = Sound(at, got);
  const std::string path = whole.substr(0, whole.find('\0'));

  // A block of the directory's exact size, so that AddressSanitizer sees a
  // read past it; the path is zero-terminated, as the launcher gives it.
  char* owned = new char[directory.size() + 1];
  std::memcpy(owned, directory.data(), directory.size());
  const uint32_t length = static_cast<uint32_t>(directory.size());
  const bool whole_path = ModelWhole(Characters(path));
  FUZZ_CHECK(IsWholePath(path.c_str()) == whole_path);
  FUZZ_CHECK(Joined(JoinTarget(owned, length, path.c_str()), path) == ModelTarget(directory, path));
  FUZZ_CHECK(Joined(JoinName(owned, length, path.c_str()), path) ==
             (whole_path ? path : directory + "\\" + path));
  const size_t blanks = std::min(whole.find_first_not_of(" \t"), whole.size());
  FUZZ_CHECK(LeadingBlanks(whole.data(), static_cast<uint32_t>(whole.size())) == blanks);
  delete[] owned;
  return 0;
}
