// SPDX-License-Identifier: Zlib
// Texts in fixed buffers, and the request's paths as absolute POSIX paths.
#ifndef SHORTCUT_POSIX_PATH_H
#define SHORTCUT_POSIX_PATH_H

#include <stddef.h>

namespace shortcut {

// A text being built in a buffer the caller owns: `capacity` bytes, one of
// them kept for the zero that always ends the text. A text that does not fit
// is cut and marked full; whoever built it refuses to use it then.
struct TextBuffer {
  char* data;
  size_t capacity;
  size_t length;
  bool full;
};

// An empty text in the buffer.
TextBuffer TextIn(char* buffer, size_t capacity);

// Adds bytes, a zero-terminated text or one byte.
void Put(TextBuffer* text, const char* bytes, size_t count);
void Put(TextBuffer* text, const char* bytes);
void Put(TextBuffer* text, char byte);

// A request's path as an absolute, normal POSIX path in `out`: only "/"
// separates steps (a backslash is an ordinary character of a Linux name),
// a relative path is taken from `cwd`, "." and
// empty steps go, ".." takes the step before it away (never past the root). A
// path that ends in a separator, ".", or ".." keeps one "/" at its end, as it
// names a folder. False when the result does not fit.
bool AbsolutePath(const char* value, const char* cwd, TextBuffer* out);

// The last step of an absolute path: what follows its last "/".
const char* LastStep(const char* path);

// The folder of an absolute path, in place: everything before its last "/",
// or "/" for a path directly below the root.
void CutToFolder(char* path);

} // namespace shortcut

#endif
