// SPDX-License-Identifier: Zlib
// The request text of the launcher: a target and a shortcut name, joined by
// the first ";".
#ifndef LAUNCHER_SPLIT_H
#define LAUNCHER_SPLIT_H

#include "frame/text.h"

// The byte that ends the target and begins the shortcut name.
const char kSeparator = ';';

// The 1-based position of the first ";" in the text, or 0 when there is none
// (an empty text holds none). It is 32 bits wide: a Windows command line keeps
// it below 32768, but the POSIX layer passes on command lines of any length.
uint32_t FindSeparator(Text tail);

struct SplitTail {
  Text target; // everything before the separator; empty when it comes first
  Text name;   // everything after it, further ";" included; empty when it comes last
};

// Cuts the text at the separator found at the 1-based position. Nothing is
// trimmed, unquoted or tested: both parts are views into the text itself.
SplitTail SplitAt(Text tail, uint32_t position);

#endif
