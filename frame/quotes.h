// SPDX-License-Identifier: Zlib
// The one reading of a request's quotation marks: pinlink's target and name,
// and the shortcut tool's own command line on Windows. docs/command.md states it.
#ifndef FRAME_QUOTES_H
#define FRAME_QUOTES_H

#include "frame/text.h"

// How the backslashes right before a quotation mark are read.
enum class Reading : uint8_t {
  // The Windows argument rules: 2n give n and the mark groups, 2n+1 give n and
  // a literal mark; "" inside a group is one literal mark and ends the group.
  kStandard,
  // For a text that the standard rules leave with a group open at its end (an
  // installer's folder variable ends in a backslash, "$DESKTOP\"): every mark
  // groups, 2n+1 backslashes give n+1, the caller's own, and 2n give n.
  kFolderEnds,
};

// Whether a byte begins a character of two bytes (the ANSI code page's
// IsDBCSLeadByte); null where every byte is a character (UTF-8). No second
// byte of a character is a quotation mark, a blank or a tab, but one may be a
// backslash.
typedef bool (*LeadByteTest)(unsigned char byte);

// The backslashes that end from..end, counted by characters: only a run
// whose last byte is 0x5C is walked, from from, which begins a character.
uint32_t TrailingBackslashes(const char* from, const char* end, LeadByteTest lead);

// Whether the standard reading of the text, begun inside a group when open,
// ends inside one. A text whose reading does is read kFolderEnds instead.
bool GroupLeftOpen(Text text, LeadByteTest lead, bool open);

// Where a reading goes: its first skip bytes passed over, at most room
// written, the rest counted away.
struct Sink {
  char* out;
  uint32_t skip;
  uint32_t room;
};

struct QuoteRules {
  Reading reading;
  LeadByteTest lead;
  // An argument of a command line ends at a blank or tab outside a group and
  // keeps its literal marks; a piece of pinlink's request is read to its end,
  // every mark dropped (no Windows path holds one).
  bool argument;
};

// Reads from *at to end (at a character's start) by the rules into the sink,
// and moves *at behind what it read.
void ReadQuoted(const char** at, const char* end, const QuoteRules& rules, Sink& sink);

// The tool's arguments after its name: each read from the tail (the command
// line behind the program's name) into out, which has room for the tail and a
// zero per argument, as a zero-terminated string that args points to. Returns
// their number, or -1 when there are more than most.
int ReadArguments(Text tail, LeadByteTest lead, char* out, char** args, int most);

#endif
