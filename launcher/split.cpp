// SPDX-License-Identifier: Zlib
// The split of the request text at its first ";".
#include "launcher/split.h"

namespace {

// A machine word: eight bytes natively, four in the 32-bit Windows programs.
typedef uintptr_t Word;
const Word kOnes = ~Word{0} / 0xFF; // 0x01 in every byte
const Word kTops = kOnes * 0x80;    // 0x80 in every byte

// Whether the bytes of word hold the separator: exclusive-or turns each
// separator into a zero byte, and a word holds a zero byte exactly when
// subtracting one from each byte borrows into a byte whose top bit was clear.
bool HoldsSeparator(Word word) {
  const Word x = word ^ (kOnes * static_cast<unsigned char>(kSeparator));
  return ((x - kOnes) & ~x & kTops) != 0;
}

} // namespace

// A word is tested at a time while a whole one lies within the text; the word
// with the separator, and the rest, go byte by byte.
uint32_t FindSeparator(Text tail) {
  uint32_t i = 0;
  for (; tail.length - i >= sizeof(Word); i += sizeof(Word)) {
    Word word;
    __builtin_memcpy(&word, tail.bytes + i, sizeof word);
    if (HoldsSeparator(word)) break;
  }
  for (; i < tail.length; i++)
    if (tail.bytes[i] == kSeparator) return i + 1;
  return 0;
}

SplitTail SplitAt(Text tail, uint32_t position) {
  SplitTail parts;
  parts.target = Text{tail.bytes, position - 1};
  parts.name = Text{tail.bytes + position, tail.length - position};
  return parts;
}
