// SPDX-License-Identifier: Zlib
// The request on the tool's command line: shortcut /A:C /T:target /F:file.
//
// Each argument is one switch: a slash, a letter in either case, a colon and
// the value, directly joined. The quotation marks that callers put around the
// values are gone by the time the arguments arrive (the Windows command-line
// rules remove them, and turn the doubled backslashes before a closing
// quotation mark back into single ones), so a value is taken exactly as it
// stands in its argument.
#ifndef TOOLS_SHORTCUT_REQUEST_H
#define TOOLS_SHORTCUT_REQUEST_H

#include "shortcut/message.h"

namespace shortcut {

// The values point into the arguments they came from.
struct Request {
  const char* target; // what the shortcut points to
  const char* file;   // the shortcut file to create or replace
};

// Reads the arguments that follow the program's name. Returns true and fills
// `request` when they form a complete, known request; otherwise returns false
// and puts one line saying what is wrong in `error`.
bool ParseRequest(int count, const char* const* args, Request* request, Message* error);

} // namespace shortcut

#endif
