/*
 * Builds the text and file name of a desktop entry purely from strings, without touching the disk.
 * EntryText puts the lines together and sends each value through the encoder its key needs:
 * StringValue for plain text, ExecValue for the command, FileUrl for a link. EntryFileName and
 * DisplayName both rest on Stem, so the file's name and the name shown stay in step.
 */
#include "tools/shortcut/posix/entry.h"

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
    // Only the name is lowered, so `ending` must be given in lower case.
    if (Lower(name[start + i]) != ending[i]) return false;
  }
  return true;
}

// Takes off one ending at most: "a.desktop.lnk" gives "a.desktop", and a bare ".lnk" stays whole.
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
  // An entry ending already there keeps its case; "Tool.lnk" becomes "Tool.desktop".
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
  // Stopping at `lead` keeps a text of nothing but blanks in range; all of them then count as
  // leading.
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
    // Blanks at either end are written as \s, inner ones stay: " a b" gives "\sa b".
    case ' ': value += i < lead || i >= trail ? "\\s" : " "; break;
    default: value += c;
    }
  }
  return value;
}

std::string ExecValue(const std::string& program) {
  std::string quoted = "\"";
  for (const char c : program) {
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
  // The second round of escaping comes on top of the quoting: $ becomes \$ above and \\$ in the
  // file.
  return StringValue(quoted);
}

std::string FileUrl(const std::string& absolute_path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : absolute_path) {
    // Unsigned, because a negative char would index outside kHex; byte 0xC3 gives %C3.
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
    // FileUrl leaves no blank, backslash or control character, so StringValue is not needed here.
    text += "URL=" + FileUrl(target) + "\n";
  }
  return text;
}

} // namespace shortcut
