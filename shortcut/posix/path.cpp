// SPDX-License-Identifier: Zlib
// Texts in fixed buffers, and the request's paths as absolute POSIX paths.
#include "shortcut/posix/path.h"

#include <string.h>

namespace shortcut {

TextBuffer TextIn(char* buffer, size_t capacity) {
  buffer[0] = 0;
  return TextBuffer{buffer, capacity, 0, false};
}

void Put(TextBuffer* text, const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (text->length + 1 >= text->capacity) {
      text->full = true;
      break;
    }
    text->data[text->length++] = bytes[i];
  }
  text->data[text->length] = 0;
}

void Put(TextBuffer* text, const char* bytes) {
  Put(text, bytes, strlen(bytes));
}

void Put(TextBuffer* text, char byte) {
  Put(text, &byte, 1);
}

namespace {

bool IsSeparator(char c) {
  return c == '/';
}

// Takes the last step off an absolute path, never its root.
void DropStep(TextBuffer* path) {
  size_t at = path->length;
  while (at > 1 && path->data[at - 1] != '/')
    --at;
  path->length = at > 1 ? at - 1 : 1;
  path->data[path->length] = 0;
}

// Adds the steps of `path` to the absolute path `out`. `folder` tells whether
// the last step was empty, "." or "..": the path then names a folder.
void AddSteps(TextBuffer* out, const char* path, bool* folder) {
  *folder = false;
  const char* p = path;
  while (true) {
    const char* start = p;
    while (*p != 0 && !IsSeparator(*p))
      ++p;
    const size_t length = static_cast<size_t>(p - start);
    const bool dot = length == 1 && start[0] == '.';
    const bool dots = length == 2 && start[0] == '.' && start[1] == '.';
    *folder = length == 0 || dot || dots;
    if (dots) {
      DropStep(out);
    } else if (!*folder) {
      if (out->data[out->length - 1] != '/') Put(out, '/');
      Put(out, start, length);
    }
    if (*p == 0) break;
    ++p;
  }
}

} // namespace

bool AbsolutePath(const char* value, const char* cwd, TextBuffer* out) {
  out->length = 0;
  out->full = false;
  Put(out, '/');
  bool folder = false;
  if (!IsSeparator(value[0])) AddSteps(out, cwd, &folder);
  AddSteps(out, value, &folder);
  if (folder && out->length > 1) Put(out, '/');
  return !out->full;
}

const char* LastStep(const char* path) {
  const char* step = path;
  for (const char* p = path; *p != 0; ++p) {
    if (*p == '/') step = p + 1;
  }
  return step;
}

void CutToFolder(char* path) {
  char* slash = nullptr;
  for (char* p = path; *p != 0; ++p) {
    if (*p == '/') slash = p;
  }
  if (slash == nullptr) return;
  if (slash == path) ++slash;
  *slash = 0;
}

} // namespace shortcut
