// SPDX-License-Identifier: Zlib
// The command-line cases of pinlink from tests/cases/commandline.tsv, as data
// for the unit tests. The build generates their definitions from the table.
#ifndef TESTS_CASES_COMMANDLINE_H
#define TESTS_CASES_COMMANDLINE_H

#include <stdint.h>

struct CaseText {
  const char* bytes;
  uint32_t length;
};

// A whole command line and the tail that the frame cuts from it.
struct TailCase {
  CaseText line;
  CaseText tail;
};

// A request in a directory with a desktop, and what the tool gets: the command
// line, and the arguments after its name by the Windows rules. In the
// composition the table's {cwd} and {desktop} stand for the row's own
// directory and desktop.
struct ComposeCase {
  const char* what;
  CaseText directory;
  CaseText desktop;
  CaseText tail;
  bool started; // false: the request starts nothing
  CaseText command;
  const CaseText* arguments;
  uint32_t argumentCount;
};

// The shortcut tool's command line behind its name, and the arguments that it
// reads from it on Windows.
struct ToolLineCase {
  const char* what;
  CaseText line;
  const CaseText* arguments;
  uint32_t argumentCount;
};

// A tool command line of a given length, made of a target of "t" and the name;
// started false means that nothing starts.
struct LengthCase {
  const char* what;
  uint32_t length;
  CaseText name;
  bool started;
};

extern const TailCase kTailCases[];
extern const uint32_t kTailCaseCount;
extern const ComposeCase kComposeCases[];
extern const uint32_t kComposeCaseCount;
extern const ToolLineCase kToolLineCases[];
extern const uint32_t kToolLineCaseCount;
extern const LengthCase kLengthCases[];
extern const uint32_t kLengthCaseCount;

// The fixed bytes of the tool's command line: a command of a length case has a
// target of its length less these, the directory, the desktop and the name.
extern const uint32_t kFixedCommandBytes;

#endif
