// SPDX-License-Identifier: Zlib
// Reading the tool's switches into a request.
#include "shortcut/request.h"

#include <string.h>

namespace shortcut {
namespace {

bool HasQuotationMark(const char* value) {
  for (; *value != 0; ++value) {
    if (*value == '"') return true;
  }
  return false;
}

// Whether Windows forbids the byte in a file name, the separators aside: the
// control characters and " * : < > ? |.
bool IsForbidden(char c) {
  const char kForbidden[] = "\"*:<>?|";
  return static_cast<unsigned char>(c) < 0x20 ||
         memchr(kForbidden, c, sizeof kForbidden - 1) != nullptr;
}

bool IsAsciiLetter(char c) {
  return AsciiUpper(c) >= 'A' && AsciiUpper(c) <= 'Z';
}

// Whether the text is the word, in any ASCII case.
bool SameInAnyCase(const char* text, const char* word) {
  while (*word != 0 && AsciiUpper(*text) == AsciiUpper(*word)) {
    ++text;
    ++word;
  }
  return *text == 0 && *word == 0;
}

bool Same(const char* a, const char* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// Whether a Windows target can name a file: no control character, none of
// < > | ? *, and a colon only right after a drive's letter, after a leading
// "\\?\". The quotation mark is the parser's to refuse. The test is on
// bytes, as CheckShortcutName's is.
bool CanBeFile(const char* target) {
  const char* path = target;
  while (path - target < 4 && *path == "\\\\?\\"[path - target])
    ++path;
  if (path - target < 4) path = target;
  for (size_t i = 0; path[i] != 0; ++i) {
    const char c = path[i];
    const bool refused = c == ':' ? i != 1 || !IsAsciiLetter(path[0]) : IsForbidden(c) && c != '"';
    if (refused) return false;
  }
  return true;
}

// The questions about the tool itself, in the forms that Windows and Linux
// users type.
bool AsksFor(const char* arg, Action* action) {
  if (Same(arg, "/?") || Same(arg, "-h") || Same(arg, "--help"))
    *action = Action::kHelp;
  else if (Same(arg, "--version"))
    *action = Action::kVersion;
  else
    return false;
  return true;
}

} // namespace

const char* ShortcutName(const char* file, Paths paths) {
  const bool windows = paths == Paths::kWindows;
  const char* name = file;
  for (const char* p = file; *p != 0; ++p) {
    if (*p == '/' || (windows && *p == '\\')) name = p + 1;
  }
  return name;
}

bool CheckShortcutName(const char* name, Message* error) {
  // A file that ends in a separator names a folder, not a shortcut.
  const char* why = *name == 0 ? "the shortcut file has no name" : nullptr;
  for (const char* p = name; *p != 0; ++p) {
    if (IsForbidden(*p)) why = "the shortcut's name holds a character Windows forbids";
  }
  // ".lnk" alone, in any case, would give a shortcut with no name.
  if (SameInAnyCase(name, ".lnk")) why = "the shortcut's name is only the ending .lnk";
  // "D:Tool.lnk" is relative to a folder that Windows keeps for drive D out of
  // sight (behind a folder, the stream of a file D): no place that the caller
  // can have meant. Natively the colon alone refuses it; the line is the same.
  if (IsAsciiLetter(name[0]) && name[1] == ':') why = "the shortcut's name is drive-relative";
  return why == nullptr || Fail(error, why, ": ", name);
}

size_t KeptLength(const char* name, Paths paths) {
  size_t length = strlen(name);
  while (paths == Paths::kWindows && length > 0 &&
         (name[length - 1] == '.' || name[length - 1] == ' '))
    --length;
  return length;
}

bool EndsInLinkEnding(const char* name, size_t length) {
  const size_t ending = sizeof kLinkEnding - 1;
  if (length < ending) return false;
  for (size_t i = 0; i < ending; ++i) {
    if (AsciiUpper(name[length - ending + i]) != AsciiUpper(kLinkEnding[i])) return false;
  }
  return true;
}

bool CheckRequestPaths(const Request& request, Paths paths, Message* error) {
  const char* name = ShortcutName(request.file, paths);
  if (!CheckShortcutName(name, error)) return false;
  if (paths != Paths::kWindows) return true;
  // The name as the system will use it; the lines are those of the name as given.
  const size_t kept = KeptLength(name, paths);
  if (kept == 0) return Fail(error, "the shortcut file has no name", ": ", request.file);
  if (kept == sizeof kLinkEnding - 1 && EndsInLinkEnding(name, kept))
    return Fail(error, "the shortcut's name is only the ending .lnk", ": ", request.file);
  return CanBeFile(request.target) ||
         Fail(error, "cannot make a shortcut to ", request.target, ": it can never be a file");
}

bool ParseRequest(int count, const char* const* args, Paths paths, Request* request,
                  Message* error) {
  // One slot per known switch; a switch given twice is refused rather than
  // letting the later one win silently.
  const char* action = nullptr;
  const char* target = nullptr;
  const char* file = nullptr;
  for (int i = 0; i < count; ++i) {
    if (AsksFor(args[i], &request->action)) return true;
  }
  for (int i = 0; i < count; ++i) {
    const char* arg = args[i];
    if (arg[0] != '/' || arg[1] == 0 || arg[2] != ':')
      return Fail(error, "unexpected argument \"", arg,
                  "\" (switches are /A:, /T: and /F:; --help tells more)");
    const char letter = AsciiUpper(arg[1]);
    const char** slot = letter == 'A'   ? &action
                        : letter == 'T' ? &target
                        : letter == 'F' ? &file
                                        : nullptr;
    // The line names the switch by its letter in upper case, as it names
    // the known ones, however it was given.
    const char name[] = {letter, 0};
    if (slot == nullptr) return Fail(error, "unknown switch /", name, ":");
    if (*slot != nullptr) return Fail(error, "switch /", name, ": given twice");
    *slot = arg + 3;
  }

  if (action == nullptr) return Fail(error, "missing ", "/A:C or /A:D (the action)");
  const char verb = AsciiUpper(action[0]);
  if ((verb != 'C' && verb != 'D') || action[1] != 0)
    return Fail(error, "unknown action /A:", action, " (/A:C creates, /A:D removes)");
  // No Windows path holds a quotation mark. One in a value means that a single
  // backslash stood right before a closing quotation mark on the command line
  // ("C:\dir\"), which the command-line rules read as a literal quotation mark:
  // the value then runs on past its end, may swallow the next switch, and would
  // name the wrong file. Callers double such a backslash ("C:\dir\\"). A Linux
  // name may hold one, which callers pass as \".
  const char* const values[] = {target, file};
  for (const char* value : values) {
    if (paths == Paths::kWindows && value != nullptr && HasQuotationMark(value))
      return Fail(error, "a path may not hold a quotation mark", ": ", value);
  }
  if (target == nullptr || *target == 0) return Fail(error, "missing ", "/T: (the target)");
  if (file == nullptr || *file == 0) return Fail(error, "missing ", "/F: (the shortcut file)");

  request->action = verb == 'C' ? Action::kCreate : Action::kRemove;
  request->target = target;
  request->file = file;
  return true;
}

} // namespace shortcut
