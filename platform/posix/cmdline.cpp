// SPDX-License-Identifier: Zlib
// POSIX side: splitting and quoting Windows command lines. Pure text work.
#include "platform/posix/cmdline.h"

#include "platform/posix/internal.h"

#include <stdlib.h>
#include <string.h>

namespace {

bool IsDelimiter(char c) {
  return c == ' ' || c == '\t';
}

// Parses one argument after the program name from *p into out, which has room
// for it; returns the length written and moves *p behind the argument.
size_t ParseArgument(const char** p, char* out) {
  const char* s = *p;
  size_t n = 0;
  bool quoted = false;
  while (*s != 0 && (quoted || !IsDelimiter(*s))) {
    // A run of bytes that mean only themselves is copied in one go: most of a
    // command line is such runs, and the C library scans them fastest.
    size_t plain = strcspn(s, quoted ? "\\\"" : " \t\\\"");
    if (plain != 0) {
      memcpy(out + n, s, plain);
      n += plain;
      s += plain;
      continue;
    }
    if (*s == '\\') {
      size_t run = 0;
      while (s[run] == '\\')
        run++;
      if (s[run] == '"') {
        for (size_t i = 0; i < run / 2; i++)
          out[n++] = '\\';
        if (run % 2 == 1) {
          out[n++] = '"';
          s += run + 1;
        } else {
          s += run;
        }
      } else {
        for (size_t i = 0; i < run; i++)
          out[n++] = '\\';
        s += run;
      }
    } else if (*s == '"') {
      // Inside a quoted part a doubled mark is one literal mark and ends the
      // part, as CommandLineToArgvW reads it: "x"" y" is x" and y.
      if (quoted && s[1] == '"') {
        out[n++] = '"';
        s += 2;
        quoted = false;
      } else {
        quoted = !quoted;
        s++;
      }
    } else {
      out[n++] = *s++;
    }
  }
  *p = s;
  return n;
}

// The program name; moves *p behind it.
size_t ParseProgram(const char** p, char* out) {
  const char* s = *p;
  bool quoted = *s == '"';
  if (quoted) s++;
  size_t n = strcspn(s, quoted ? "\"" : " \t");
  memcpy(out, s, n);
  s += n;
  if (quoted && *s == '"') s++;
  *p = s;
  return n;
}

} // namespace

bool SplitCommandLine(const char* line, ArgumentList* out) {
  // No argument is longer than the line, and there are at most half as many
  // arguments as bytes, plus the program name: one block holds them all.
  size_t length = strlen(line);
  size_t slots = length / 2 + 2;
  char** argv = static_cast<char**>(LayerAlloc(slots * sizeof(char*) + 2 * length + slots, false));
  if (argv == nullptr) return false;
  char* text = reinterpret_cast<char*>(argv + slots);
  const char* p = line;
  int count = 0;
  argv[count++] = text;
  text += ParseProgram(&p, text);
  *text++ = 0;
  for (;;) {
    while (IsDelimiter(*p))
      p++;
    if (*p == 0) break;
    argv[count++] = text;
    text += ParseArgument(&p, text);
    *text++ = 0;
  }
  argv[count] = nullptr;
  out->argv = argv;
  out->count = count;
  return true;
}

void FreeArguments(ArgumentList* list) {
  LayerFree(list->argv);
  list->argv = nullptr;
  list->count = 0;
}

size_t QuoteArgument(const char* argument, char* out) {
  size_t n = 0;
  auto put = [&](char c) {
    if (out != nullptr) out[n] = c;
    n++;
  };
  if (argument[0] != 0 && strpbrk(argument, " \t\"") == nullptr) {
    for (const char* s = argument; *s != 0; s++)
      put(*s);
    return n;
  }
  put('"');
  for (const char* s = argument;; s++) {
    size_t run = 0;
    while (s[run] == '\\')
      run++;
    // Backslashes double only where a quotation mark follows them: one of the
    // argument's own, or the closing one.
    if (s[run] == 0 || s[run] == '"') {
      for (size_t i = 0; i < 2 * run; i++)
        put('\\');
      s += run;
      if (*s == 0) break;
      put('\\');
      put('"');
    } else {
      for (size_t i = 0; i < run; i++)
        put('\\');
      s += run;
      put(*s);
    }
  }
  put('"');
  return n;
}
