// SPDX-License-Identifier: Zlib
// The tool's run, shared by both sides: the request, the shortcut and the exit
// code. Each side's entry gets the arguments in its own way and puts the
// report where its users see it.
#ifndef SHORTCUT_TOOL_H
#define SHORTCUT_TOOL_H

#include "shortcut/message.h"

namespace shortcut {

// Exit codes: the request is carried out (the shortcut stands, or is gone);
// the request is not understood; it could not be carried out.
const int kDone = 0;
const int kNotUnderstood = 1;
const int kNotDone = 2;

// Carries out the request in the arguments that follow the program's name.
// For any code but kDone, `report` holds the line to report: "shortcut: " and
// what failed, on one line (line ends in quoted values become blanks), without
// its line end. For --help and --version, `output` holds the text for standard
// output, its lines each ended by a line feed (each side writes its own line
// end); otherwise it is empty.
int Run(int count, const char* const* args, Message* report, Message* output);

} // namespace shortcut

#endif
