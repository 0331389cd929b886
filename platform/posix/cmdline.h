// SPDX-License-Identifier: Zlib
// POSIX side: Windows command lines, split into arguments and quoted back.
#ifndef PLATFORM_POSIX_CMDLINE_H
#define PLATFORM_POSIX_CMDLINE_H

#include <stddef.h>

struct ArgumentList {
  char** argv; // count entries and a null behind them, in one heap block
  int count;
};

// Splits a command line by the Windows rules. The program name is the first
// token: up to the next quotation mark when it begins with one, else up to the
// first blank or tab, with no escapes. Each later argument is delimited by
// blanks and tabs outside quotation marks; quotation marks group and are
// removed; 2n backslashes before a quotation mark give n backslashes and the
// mark still groups, 2n+1 give n backslashes and a literal mark; "" inside a
// group gives one literal mark and ends the group; other backslashes are
// literal. These are the rules of CommandLineToArgvW as Wine applies them, so
// that the tool reads one command line alike on both sides. Returns false when
// memory runs out.
bool SplitCommandLine(const char* line, ArgumentList* out);

// The same for a line whose length the caller has measured already.
bool SplitCommandLine(const char* line, size_t length, ArgumentList* out);

void FreeArguments(ArgumentList* list);

// Writes the argument quoted so that SplitCommandLine gives it back unchanged
// when it stands after the program name; returns the length of the result.
// With out null it only measures.
size_t QuoteArgument(const char* argument, char* out);

#endif
