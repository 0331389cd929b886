// SPDX-License-Identifier: Zlib
// The report line: joining texts into a fixed buffer.
#include "shortcut/message.h"

#include <string.h>

namespace shortcut {

void Append(Message* message, const char* text, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (message->length == Message::kCapacity) {
      // Full: the line is cut, and says so.
      for (size_t j = 1; j <= 3; ++j)
        message->text[Message::kCapacity - j] = '.';
      break;
    }
    message->text[message->length++] = text[i];
  }
  message->text[message->length] = 0;
}

void Append(Message* message, const char* text) {
  Append(message, text, strlen(text));
}

void WriteHex(char* to, unsigned long value) {
  for (int i = 0; i < 8; ++i) {
    const char digit = static_cast<char>((value >> (28 - 4 * i)) & 15);
    to[i] = static_cast<char>(digit < 10 ? '0' + digit : 'A' - 10 + digit);
  }
}

void AppendHex(Message* message, unsigned long value) {
  char text[10] = {'0', 'x'};
  WriteHex(text + 2, value);
  Append(message, text, sizeof text);
}

bool Fail(Message* message, const char* a, const char* b, const char* c) {
  message->length = 0;
  message->text[0] = 0;
  const char* const pieces[] = {a, b, c};
  for (const char* piece : pieces)
    Append(message, piece);
  return false;
}

bool Fail(Message* message, const char* a, const char* b, const char* c, const char* d,
          const char* e) {
  Fail(message, a, b, c);
  Append(message, d);
  Append(message, e);
  return false;
}

} // namespace shortcut
