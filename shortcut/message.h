// SPDX-License-Identifier: Zlib
// The one line that the tool reports when a request fails: a fixed buffer, so
// that the Windows build needs neither a heap nor a C++ runtime to build it.
#ifndef SHORTCUT_MESSAGE_H
#define SHORTCUT_MESSAGE_H

#include <stddef.h>

namespace shortcut {

struct Message {
  // Room for two paths of the longest kind and the words around them; a
  // longer line is cut and ends in "...".
  static const size_t kCapacity = 9000;
  char text[kCapacity + 1];
  size_t length;
};

// Adds a text (zero-terminated, or `count` bytes of it) to the line.
void Append(Message* message, const char* text);
void Append(Message* message, const char* text, size_t count);

// Writes a number as eight upper-case hexadecimal digits, no zero after them.
void WriteHex(char* to, unsigned long value);

// Adds a number as 0x and eight upper-case hexadecimal digits.
void AppendHex(Message* message, unsigned long value);

// Makes the line the texts given, joined; returns false, so that a failing
// step can end with `return Fail(error, "cannot ", what, ": ", why)`. Most
// lines join three texts or fewer: their form takes no more, so that each of
// its calls passes three.
bool Fail(Message* message, const char* a, const char* b = "", const char* c = "");
bool Fail(Message* message, const char* a, const char* b, const char* c, const char* d,
          const char* e = "");

} // namespace shortcut

#endif
