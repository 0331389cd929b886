// SPDX-License-Identifier: Zlib
// The request on the tool's command line: shortcut /A:C|D /T:target /F:file,
// or a question about the tool itself (--help, /?, -h, --version).
//
// Each argument is one switch: a slash, a letter in either case, a colon and
// the value, directly joined. The quotation marks that callers put around the
// values are gone by the time the arguments arrive (the Windows command-line
// rules remove them, and turn the doubled backslashes before a closing
// quotation mark back into single ones), so a value is taken exactly as it
// stands in its argument.
#ifndef SHORTCUT_REQUEST_H
#define SHORTCUT_REQUEST_H

#include "shortcut/message.h"

namespace shortcut {

// What a request asks for: /A:C creates or updates the shortcut, /A:D removes
// it when it is ours to the target (the one rule of docs/shortcut-tool.md,
// "Which shortcut is ours", which each side's writer applies); the other two
// print a text.
enum class Action { kCreate, kRemove, kHelp, kVersion };

// How a side reads the paths in a request. On Windows a backslash and a slash
// both separate a path's steps, a drive may stand at a name's start, and no
// path holds a quotation mark; on Linux only a slash separates steps, and a
// backslash and a quotation mark are ordinary characters of a name. Both are
// here, so that each rule is tested on every build.
enum class Paths { kWindows, kLinux };

// The rules of the side that the tool is built for, defined by its writer.
extern const Paths kSidePaths;

// The values point into the arguments they came from.
struct Request {
  const char* target; // what the shortcut points to
  const char* file;   // the shortcut file to create, replace or remove
  Action action;      // kCreate unless said otherwise
};

// Reads the arguments that follow the program's name. Returns true and fills
// `request` when they form a complete, known request; otherwise returns false
// and puts one line saying what is wrong in `error`. Any argument that asks
// for help or the version makes the request that question, whatever else
// stands beside it. The paths are CheckRequestPaths's to judge.
bool ParseRequest(int count, const char* const* args, Paths paths, Request* request,
                  Message* error);

// The shortcut's own name in a /F: value: what follows its last separator, or
// the whole value without one (a drive at its start included: "C:Tool.lnk",
// which CheckShortcutName refuses).
const char* ShortcutName(const char* file, Paths paths);

// Whether a shortcut's name is one that a user can have meant. Refused, with
// one line in `error`: an empty name (a file that ends in a separator, which names a folder); a
// name that begins with a drive ("D:Tool.lnk", drive-relative); a name that holds a
// character Windows forbids in a file name (: < > " | ? * and the control characters 0x01 to 0x1F),
// where a colon would make the file a hidden stream of another; and a name that is nothing but the
// ".lnk" ending (in any case), which would give a shortcut with no name. The test is on bytes: the
// bytes of a UTF-8 character are all 0x80 or more, so a name's other characters pass.
bool CheckShortcutName(const char* name, Message* error);

// The shortcut ending of Windows, which the tool appends to a name without it
// and natively turns into ".desktop".
constexpr char kLinkEnding[] = ".lnk";

// How many bytes of a shortcut's name the system keeps: Windows drops the dots
// and blanks at the end of a path's last step ("Tool.lnk. " is Tool.lnk);
// Linux keeps every byte.
size_t KeptLength(const char* name, Paths paths);

// Whether the first `length` bytes of a name end in kLinkEnding, in any case.
bool EndsInLinkEnding(const char* name, size_t length);

// The rules of a request's paths beyond the parser's, for the side's paths,
// with one line in `error` for the first one broken: the shortcut's name
// (CheckShortcutName); on Windows also that name as the system keeps it, which
// must still be a name and not the ending alone ("...", ".lnk." and "." are
// refused), and a target that can be a file at all: none of the control
// characters and < > | ? *, and no colon but one right after a drive's letter
// ("http://host", "file:///C:/x" and a stream "app.exe:s" are refused), after
// the prefix \\?\ of a path taken as it is.
bool CheckRequestPaths(const Request& request, Paths paths, Message* error);

// The letter in upper case when it is one of a to z, else the byte itself: the
// fold of the switches and of the endings of names. Paths are not folded by
// it: each side compares them by its own rule of which shortcut is ours.
inline char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace shortcut

#endif
