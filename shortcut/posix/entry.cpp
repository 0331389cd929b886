// SPDX-License-Identifier: Zlib
// The desktop entry's text and names, and which texts it can carry.
#include "shortcut/posix/entry.h"

#include <stdint.h>

namespace shortcut {
namespace {

const char kLinkEnding[] = ".lnk";
const char kEntryEnding[] = ".desktop";

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `name` ends in `ending` (ASCII case ignored) with something before it.
bool EndsIn(const std::string& name, const std::string& ending) {
  if (name.size() <= ending.size()) return false;
  const size_t start = name.size() - ending.size();
  for (size_t i = 0; i < ending.size(); ++i) {
    if (Lower(name[start + i]) != ending[i]) return false;
  }
  return true;
}

std::string Stem(const std::string& name) {
  for (const std::string ending : {kLinkEnding, kEntryEnding}) {
    if (EndsIn(name, ending)) return name.substr(0, name.size() - ending.size());
  }
  return name;
}

// The folder of an absolute path: everything before its last "/", or "/" for
// a path directly below the root.
std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

} // namespace

std::string PosixPath(const std::string& path) {
  std::string posix = path;
  for (char& c : posix) {
    if (c == '\\') c = '/';
  }
  return posix;
}

std::string EntryFileName(const std::string& name) {
  if (EndsIn(name, kEntryEnding)) return name;
  return Stem(name) + kEntryEnding;
}

std::string DisplayName(const std::string& name) {
  return Stem(name);
}

std::string StringValue(const std::string& text) {
  size_t lead = 0;
  while (lead < text.size() && text[lead] == ' ')
    ++lead;
  size_t trail = text.size();
  while (trail > lead && text[trail - 1] == ' ')
    --trail;

  std::string value;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
    case '\\': value += "\\\\"; break;
    case '\n': value += "\\n"; break;
    case '\t': value += "\\t"; break;
    case '\r': value += "\\r"; break;
    case ' ': value += i < lead || i >= trail ? "\\s" : " "; break;
    default: value += c;
    }
  }
  return value;
}

namespace {

// One argument of Exec=: in double quotes, with ", `, $ and \ escaped by a
// backslash inside them and % written as %% (field codes).
std::string ExecArgument(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    switch (c) {
    case '"':
    case '`':
    case '$':
    case '\\':
      quoted += '\\';
      quoted += c;
      break;
    case '%': quoted += "%%"; break;
    default: quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

} // namespace

std::string ExecValue(const std::string& program) {
  if (program.find('%') == std::string::npos) return StringValue(ExecArgument(program));
  // Readers look the program up as it is written, before %% becomes %, and
  // find no such file; so the program is started through one that they do
  // find. env runs its first argument, unless that holds "=", which it would
  // take for a variable to set; sh takes its program from $0 whatever it holds.
  if (program.find('=') == std::string::npos) return StringValue("env " + ExecArgument(program));
  return StringValue("sh -c " + ExecArgument("exec \"$0\"") + " " + ExecArgument(program));
}

bool IsPlainText(const std::string& text) {
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) return false;
    if (b < 0x80) {
      ++i;
      continue;
    }
    // The length of the sequence that this lead byte starts, and the least
    // code point it may stand for (shorter forms are not UTF-8).
    size_t length;
    uint32_t point;
    uint32_t least;
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2, point = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3, point = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4, point = b & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (i + length > n) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      point = (point << 6) | (c & 0x3F);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    // C1 control characters.
    if (point >= 0x80 && point <= 0x9F) return false;
    i += length;
  }
  return true;
}

std::string FileUrl(const std::string& absolute_path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : absolute_path) {
    const unsigned char b = static_cast<unsigned char>(c);
    const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                       b == '-' || b == '.' || b == '_' || b == '~' || b == '/';
    if (plain) {
      url += c;
    } else {
      url += '%';
      url += kHex[b >> 4];
      url += kHex[b & 15];
    }
  }
  return url;
}

std::string EntryText(const std::string& display_name, const std::string& target,
                      bool application) {
  std::string text = "[Desktop Entry]\n";
  if (application) {
    text += "Type=Application\n";
    text += "Name=" + StringValue(display_name) + "\n";
    text += "Exec=" + ExecValue(target) + "\n";
    text += "Path=" + StringValue(Folder(target)) + "\n";
  } else {
    text += "Type=Link\n";
    text += "Name=" + StringValue(display_name) + "\n";
    text += "URL=" + FileUrl(target) + "\n";
  }
  return text;
}

} // namespace shortcut
