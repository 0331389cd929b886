// SPDX-License-Identifier: Zlib
// Reading back the target of a desktop entry that the tool writes. Each value
// is decoded and then written again by the entry's own writers: only a value
// that comes out byte for byte the same is one the tool would write.
#include "shortcut/posix/stored.h"

#include <limits.h>
#include <string.h>

#include "shortcut/posix/entry.h"

namespace shortcut {
namespace {

struct Span {
  const char* data;
  size_t length;
};

// The decoded value and the value written again: an entry's values grow at
// most fourfold from the path in them.
char decoded[4 * PATH_MAX];
char written[8 * PATH_MAX];
// A whole entry as the tool writes it.
char entry[8 * PATH_MAX + 1024];

bool Equal(const TextBuffer& text, Span span) {
  return text.length == span.length && memcmp(text.data, span.data, span.length) == 0;
}

bool IsWord(Span span, const char* word) {
  return span.length == strlen(word) && memcmp(span.data, word, span.length) == 0;
}

// The raw value of `key` in the group [Desktop Entry], the last one when it
// stands twice: a line "Key=Value", blanks before the line, around "=" and
// after the group's name aside, as readers take it.
bool FindValue(const char* bytes, size_t length, const char* key, Span* value) {
  static const char kGroup[] = "[Desktop Entry]";
  const size_t keyLength = strlen(key);
  bool inGroup = false;
  bool found = false;
  size_t next = 0;
  while (next < length) {
    const char* line = bytes + next;
    const char* end = static_cast<const char*>(memchr(line, '\n', length - next));
    size_t n = end == nullptr ? length - next : static_cast<size_t>(end - line);
    next += n + 1;
    while (n > 0 && (*line == ' ' || *line == '\t'))
      ++line, --n;
    if (n > 0 && line[0] == '[') {
      while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t'))
        --n;
      inGroup = n == sizeof kGroup - 1 && memcmp(line, kGroup, n) == 0;
      continue;
    }
    if (!inGroup || n < keyLength || memcmp(line, key, keyLength) != 0) continue;
    size_t at = keyLength;
    while (at < n && line[at] == ' ')
      ++at;
    if (at == n || line[at] != '=') continue;
    ++at;
    while (at < n && line[at] == ' ')
      ++at;
    *value = Span{line + at, n - at};
    found = true;
  }
  return found;
}

// Undoes the string escaping (\s \n \t \r \\); false for any other escape.
bool Unescape(Span value, TextBuffer* out) {
  for (size_t i = 0; i < value.length; ++i) {
    char c = value.data[i];
    if (c == '\\') {
      if (++i == value.length) return false;
      const char* const from = "sntr\\";
      const char* const to = " \n\t\r\\";
      const char* at = strchr(from, value.data[i]);
      if (at == nullptr || *at == 0) return false;
      c = to[at - from];
    }
    Put(out, c);
  }
  return !out->full;
}

// The program in an Exec= command line whose last argument is quoted:
// that argument with its backslash escapes and "%%" undone.
bool LastArgument(const TextBuffer& line, TextBuffer* out) {
  const char* const text = line.data;
  size_t start = line.length;
  bool quoted = false;
  for (size_t i = 0; i < line.length;) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    start = i;
    quoted = text[i] == '"';
    if (!quoted) {
      while (i < line.length && text[i] != ' ')
        ++i;
      continue;
    }
    for (++i; i < line.length && text[i] != '"'; ++i) {
      if (text[i] == '\\') ++i;
    }
    if (i >= line.length) return false;
    ++i;
  }
  if (!quoted) return false;
  for (size_t i = start + 1; i + 1 < line.length; ++i) {
    if (text[i] == '\\' || (text[i] == '%' && text[i + 1] == '%')) ++i;
    Put(out, text[i]);
  }
  return !out->full;
}

// The bytes that "%XX" escapes stand for.
bool PercentDecode(const char* text, size_t length, TextBuffer* out) {
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c == '%') {
      if (length - i < 3) return false;
      unsigned byte = 0;
      for (size_t k = 1; k <= 2; ++k) {
        const char h = text[i + k];
        const char* const digits = "0123456789ABCDEF";
        const char* at = strchr(digits, h);
        if (h == 0 || at == nullptr) return false;
        byte = byte * 16 + static_cast<unsigned>(at - digits);
      }
      c = static_cast<char>(byte);
      i += 2;
    }
    Put(out, c);
  }
  return !out->full;
}

} // namespace

bool StoredTarget(const char* bytes, size_t length, TextBuffer* out) {
  out->length = 0;
  out->full = false;
  out->data[0] = 0;
  Span type = {};
  Span value = {};
  if (!FindValue(bytes, length, "Type", &type)) return false;
  TextBuffer line = TextIn(decoded, sizeof decoded);
  TextBuffer again = TextIn(written, sizeof written);
  static const char kScheme[] = "file://";
  const size_t scheme = sizeof kScheme - 1;
  if (IsWord(type, "Link")) {
    if (!FindValue(bytes, length, "URL", &value) || !Unescape(value, &line)) return false;
    if (line.length < scheme || memcmp(line.data, kScheme, scheme) != 0) return false;
    if (!PercentDecode(line.data + scheme, line.length - scheme, out)) return false;
    PutFileUrl(&again, out->data);
  } else if (IsWord(type, "Application")) {
    if (!FindValue(bytes, length, "Exec", &value) || !Unescape(value, &line)) return false;
    if (!LastArgument(line, out)) return false;
    PutExecValue(&again, out->data);
  } else {
    return false;
  }
  return !again.full && Equal(again, value);
}

bool IsOurEntry(const char* bytes, size_t length, const char* name, size_t nameLength,
                TextBuffer* out) {
  if (!StoredTarget(bytes, length, out)) return false;
  const bool kinds[] = {true, false};
  for (const bool application : kinds) {
    TextBuffer text = TextIn(entry, sizeof entry);
    if (EntryText(&text, name, nameLength, out->data, application) && text.length == length &&
        memcmp(text.data, bytes, length) == 0)
      return true;
  }
  return false;
}

} // namespace shortcut
