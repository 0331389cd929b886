// The request on the tool's command line: shortcut /A:C /T:target /F:file.
//
// Each argument is one switch: a slash, a letter in either case, a colon and
// the value, directly joined. The quotation marks that callers put around the
// values are gone by the time the arguments arrive (the Windows command-line
// rules remove them), so a value is taken exactly as it stands in its argument.
#ifndef TOOLS_SHORTCUT_REQUEST_H
#define TOOLS_SHORTCUT_REQUEST_H

#include <string>

namespace shortcut {

struct Request {
  std::string target; // what the shortcut points to
  std::string file;   // the shortcut file to create or replace
};

// Reads the arguments that follow the program's name. Returns true and fills
// `request` when they form a complete, known request; otherwise returns false
// and puts one line (without its line end) saying what is wrong in `error`.
bool ParseRequest(int count, const char* const* args, Request* request, std::string* error);

// Puts the one line that says what failed into error; returns false, so that a
// failing step can end with `return Fail(error, "...")`.
bool Fail(std::string* error, const std::string& line);

} // namespace shortcut

#endif
