// SPDX-License-Identifier: Zlib
// The desktop entry's text and names, and which texts it can carry.
#include "shortcut/posix/entry.h"
#include "shortcut/request.h"

#include <stdint.h>
#include <string.h>

namespace shortcut {
namespace {

const char kEntryEnding[] = ".desktop";

// Whether `name` ends in `ending` with something before it; in any ASCII case
// when `anyCase`, else exactly.
bool EndsIn(const char* name, const char* ending, bool anyCase) {
  const size_t n = strlen(name);
  const size_t e = strlen(ending);
  if (n <= e) return false;
  for (size_t i = 0; i < e; ++i) {
    const char c = name[n - e + i];
    const bool same = anyCase ? AsciiUpper(c) == AsciiUpper(ending[i]) : c == ending[i];
    if (!same) return false;
  }
  return true;
}

bool Contains(const char* text, char c) {
  for (; *text != 0; ++text) {
    if (*text == c) return true;
  }
  return false;
}

// The string escaping of one byte of a value, blanks aside.
void PutEscaped(TextBuffer* out, char c) {
  switch (c) {
  case '\\': Put(out, "\\\\"); break;
  case '\n': Put(out, "\\n"); break;
  case '\t': Put(out, "\\t"); break;
  case '\r': Put(out, "\\r"); break;
  default: Put(out, c);
  }
}

// One argument of Exec=, string-escaped: in double quotes, with ", `, $ and a
// backslash escaped by a backslash inside them and % written as %% (field codes). The
// value starts and ends with something other than a blank, so no blank needs
// the \s of the string escaping.
void PutArgument(TextBuffer* out, const char* text) {
  Put(out, '"');
  for (; *text != 0; ++text) {
    const char c = *text;
    switch (c) {
    case '"':
    case '`':
    case '$':
    case '\\':
      PutEscaped(out, '\\');
      PutEscaped(out, c);
      break;
    case '%': Put(out, "%%"); break;
    default: PutEscaped(out, c);
    }
  }
  Put(out, '"');
}

} // namespace

bool EntryFileName(const char* name, TextBuffer* out) {
  out->length = 0;
  out->full = false;
  const size_t n = strlen(name);
  if (EndsIn(name, kEntryEnding, false)) {
    Put(out, name, n);
  } else {
    Put(out, name, EndsIn(name, kLinkEnding, true) ? n - (sizeof kLinkEnding - 1) : n);
    Put(out, kEntryEnding);
  }
  return !out->full;
}

size_t DisplayLength(const char* name) {
  const size_t n = strlen(name);
  if (EndsIn(name, kEntryEnding, false)) return n - (sizeof kEntryEnding - 1);
  if (EndsIn(name, kLinkEnding, true)) return n - (sizeof kLinkEnding - 1);
  return n;
}

bool IsEndingAlone(const char* name) {
  const char* const endings[] = {kLinkEnding, kEntryEnding};
  for (const char* ending : endings) {
    size_t i = 0;
    while (ending[i] != 0 && AsciiUpper(name[i]) == AsciiUpper(ending[i]))
      ++i;
    if (ending[i] == 0 && name[i] == 0) return true;
  }
  return false;
}

void PutStringValue(TextBuffer* out, const char* text, size_t length) {
  size_t lead = 0;
  while (lead < length && text[lead] == ' ')
    ++lead;
  size_t trail = length;
  while (trail > lead && text[trail - 1] == ' ')
    --trail;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == ' ' && (i < lead || i >= trail)) {
      Put(out, "\\s");
    } else {
      PutEscaped(out, text[i]);
    }
  }
}

void PutExecValue(TextBuffer* out, const char* program) {
  // Readers look the program up as it is written, before %% becomes %, and
  // find no such file; so the program is started through one that they do
  // find. env runs its first argument, unless that holds "=", which it would
  // take for a variable to set; sh takes its program from $0 whatever it holds.
  if (Contains(program, '%')) {
    if (Contains(program, '=')) {
      Put(out, "sh -c ");
      PutArgument(out, "exec \"$0\"");
      Put(out, ' ');
    } else {
      Put(out, "env ");
    }
  }
  PutArgument(out, program);
}

bool IsPlainText(const char* text, size_t n) {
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

void PutFileUrl(TextBuffer* out, const char* absolutePath) {
  static const char kHex[] = "0123456789ABCDEF";
  Put(out, "file://");
  for (const char* p = absolutePath; *p != 0; ++p) {
    const unsigned char b = static_cast<unsigned char>(*p);
    const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                       b == '-' || b == '.' || b == '_' || b == '~' || b == '/';
    if (plain) {
      Put(out, *p);
    } else {
      const char escaped[] = {'%', kHex[b >> 4], kHex[b & 15]};
      Put(out, escaped, sizeof escaped);
    }
  }
}

bool EntryText(TextBuffer* out, const char* name, size_t nameLength, const char* target,
               bool application) {
  out->length = 0;
  out->full = false;
  Put(out, "[Desktop Entry]\n");
  Put(out, application ? "Type=Application\n" : "Type=Link\n");
  Put(out, "Name=");
  PutStringValue(out, name, nameLength);
  if (application) {
    // Without an icon desktops show the entry as a page of text.
    Put(out, "\nIcon=application-x-executable\nExec=");
    PutExecValue(out, target);
    // The folder: the target up to its last "/", or "/" directly below the root.
    const char* slash = target;
    for (const char* p = target; *p != 0; ++p) {
      if (*p == '/') slash = p;
    }
    Put(out, "\nPath=");
    if (slash == target) {
      Put(out, '/');
    } else {
      PutStringValue(out, target, static_cast<size_t>(slash - target));
    }
  } else {
    Put(out, "\nURL=");
    PutFileUrl(out, target);
  }
  Put(out, '\n');
  return !out->full;
}

bool IsDesktopEntry(const char* bytes, size_t length) {
  size_t i = 0;
  while (i < length) {
    while (i < length && (bytes[i] == ' ' || bytes[i] == '\t'))
      ++i;
    size_t end = i;
    while (end < length && bytes[end] != '\n')
      ++end;
    size_t last = end;
    while (last > i &&
           (bytes[last - 1] == ' ' || bytes[last - 1] == '\t' || bytes[last - 1] == '\r'))
      --last;
    if (last > i && bytes[i] != '#') {
      static const char kGroup[] = "[Desktop Entry]";
      const size_t n = sizeof kGroup - 1;
      if (last - i != n) return false;
      for (size_t k = 0; k < n; ++k) {
        if (bytes[i + k] != kGroup[k]) return false;
      }
      return true;
    }
    i = end + 1;
  }
  return false;
}

} // namespace shortcut
