// SPDX-License-Identifier: Zlib
// POSIX side: splitting and quoting Windows command lines. Pure text work.
#include "platform/posix/cmdline.h"

#include "platform/posix/internal.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

namespace {

bool IsDelimiter(char c) {
  return c == ' ' || c == '\t';
}

// The bytes before the next quotation mark, or before end when none follows.
size_t RunBeforeQuote(const char* s, const char* end) {
  const void* quote = memchr(s, '"', static_cast<size_t>(end - s));
  return static_cast<size_t>((quote != nullptr ? static_cast<const char*>(quote) : end) - s);
}

// Parses one argument after the program name from *p, which lies before end,
// into out, which has room for it; returns the length written and moves *p
// behind the argument.
size_t ParseArgument(const char** p, const char* end, char* out) {
  const char* s = *p;
  size_t n = 0;
  bool quoted = false;
  while (s < end && (quoted || !IsDelimiter(*s))) {
    // Up to the next quotation mark, and outside a quoted part up to the next
    // blank or tab, every byte means itself, a backslash too, and the run is
    // copied whole: most of a command line is such runs.
    size_t run = quoted ? RunBeforeQuote(s, end) : strcspn(s, " \t\"");
    CopyBytes(out + n, s, run);
    n += run;
    s += run;
    if (s == end || *s != '"') break;
    // The backslashes right before the mark, the last of the run: 2n of them
    // give n and the mark still groups, 2n+1 give n and a literal mark.
    size_t backslashes = 0;
    while (backslashes < run && s[-1 - static_cast<ptrdiff_t>(backslashes)] == '\\')
      backslashes++;
    n -= backslashes - backslashes / 2;
    if (backslashes % 2 == 1) {
      out[n++] = '"';
      s++;
    } else if (quoted && s + 1 < end && s[1] == '"') {
      // Inside a quoted part a doubled mark is one literal mark and ends the
      // part, as CommandLineToArgvW reads it: "x"" y" is x" and y.
      out[n++] = '"';
      s += 2;
      quoted = false;
    } else {
      quoted = !quoted;
      s++;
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
  CopyBytes(out, s, n);
  s += n;
  if (quoted && *s == '"') s++;
  *p = s;
  return n;
}

} // namespace

bool SplitCommandLine(const char* line, ArgumentList* out) {
  return SplitCommandLine(line, strlen(line), out);
}

bool SplitCommandLine(const char* line, size_t length, ArgumentList* out) {
  // No argument is longer than the line, and there are at most half as many
  // arguments as bytes, plus the program name: one block holds them all.
  size_t slots = length / 2 + 2;
  char** argv = static_cast<char**>(LayerAlloc(slots * sizeof(char*) + 2 * length + slots, false));
  if (argv == nullptr) return false;
  char* text = reinterpret_cast<char*>(argv + slots);
  const char* p = line;
  const char* const end = line + length;
  int count = 0;
  argv[count++] = text;
  text += ParseProgram(&p, text);
  *text++ = 0;
  for (;;) {
    while (IsDelimiter(*p))
      p++;
    if (*p == 0) break;
    argv[count++] = text;
    text += ParseArgument(&p, end, text);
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
