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

// The backslashes that end from..end, counted by characters of the ANSI code
// page (IsDBCSLeadByte: the second byte of a character may be 0x5C, but never
// a quotation mark, a blank or a tab); the tool's UTF-8 is read by bytes, as
// it has no second byte below 0x80. Only a run whose last byte is 0x5C is
// walked, from from, which begins a character.
uint32_t TrailingBackslashes(const char* from, const char* end);

// Whether the standard reading of a piece of pinlink's request, begun inside a
// group when open, ends inside one. A request whose reading does is read
// kFolderEnds instead.
bool GroupLeftOpen(Text text, bool open);

// Where a reading goes: its first skip bytes passed over, at most room
// written, the rest counted away.
struct Sink {
  char* out;
  uint32_t skip;
  uint32_t room;
};

// Reads a piece of pinlink's request (a target or a name, in the ANSI code
// page) by the reading into the sink, every quotation mark dropped: no Windows
// path holds one, they only group.
void ReadPiece(Text text, Reading reading, Sink& sink);

// The tool's arguments after its name: each read from the tail (the command
// line behind the program's name, in UTF-8) into out, which has room for the
// tail and a zero per argument, as a zero-terminated string that args points
// to; split at blanks and tabs outside a group, literal marks kept, by the
// reading that the whole tail calls for. Returns their number, or -1 when
// there are more than most.
int ReadArguments(Text tail, char* out, char** args, int most);

#endif
