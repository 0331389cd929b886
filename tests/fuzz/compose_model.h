// SPDX-License-Identifier: Zlib
// The model of pinlink's command for a request, natively (bytes are
// characters, "/" joins): what the compose fuzz target holds the launcher to,
// and what the unit tests hold to the command-line table.
#ifndef TESTS_FUZZ_COMPOSE_MODEL_H
#define TESTS_FUZZ_COMPOSE_MODEL_H

#include "launcher/pinlink.h"

#include <string>

// Whether the standard rules leave a group open at the end of the text: a mark
// behind an even run of backslashes groups, one behind an odd run is literal,
// and "" inside a group is one literal mark that ends it.
inline bool ModelGroupLeftOpen(const std::string& text) {
  bool group = false;
  size_t run = 0;
  for (size_t i = 0; i < text.size(); i++) {
    const char c = text[i];
    if (c != '"') {
      run = c == '\\' ? run + 1 : 0;
      continue;
    }
    if (run % 2 == 0 && group && i + 1 < text.size() && text[i + 1] == '"') {
      group = false;
      i++;
    } else if (run % 2 == 0) {
      group = !group;
    }
    run = 0;
  }
  return group;
}

// A piece read with every mark dropped: n backslashes of 2n or 2n+1 before a
// mark, or of 2n+1 the n+1 where the request's group is left open.
inline std::string ModelRead(const std::string& piece, bool leftOpen) {
  std::string out;
  size_t run = 0;
  for (char c : piece) {
    if (c == '\\') {
      run++;
      continue;
    }
    out += std::string(c == '"' ? (run + (leftOpen ? 1 : 0)) / 2 : run, '\\');
    run = 0;
    if (c != '"') out += c;
  }
  return out + std::string(run, '\\');
}

// A quoted path, by the Windows rules: in quotation marks, each run of
// backslashes doubled where a quotation mark or the closing one follows it,
// and each quotation mark of the path behind one more backslash.
inline std::string ModelQuoted(const std::string& path) {
  std::string out = "\"";
  size_t run = 0;
  for (char c : path) {
    if (c == '"') out += std::string(run + 1, '\\');
    run = c == '\\' ? run + 1 : 0;
    out += c;
  }
  return out + std::string(run, '\\') + "\"";
}

struct ModelPaths {
  std::string target; // the joined target
  std::string link;   // the joined name
};

// A piece that begins with "/" is whole; any other goes behind its folder and "/".
inline ModelPaths ModelPathsOf(const CommandParts& parts) {
  const std::string target(parts.target.bytes, parts.target.length);
  const std::string name(parts.name.bytes, parts.name.length);
  const bool open = ModelGroupLeftOpen(target + ";" + name);
  const std::string readTarget = ModelRead(target, open);
  const std::string readName = ModelRead(name, open);
  const std::string directory(parts.directory.bytes, parts.directory.length);
  const std::string desktop(parts.desktop.bytes, parts.desktop.length);
  return {!readTarget.empty() && readTarget[0] == '/' ? readTarget : directory + "/" + readTarget,
          !readName.empty() && readName[0] == '/' ? readName : desktop + "/" + readName};
}

inline std::string ModelCommand(const ModelPaths& paths) {
  return "shortcut /A:C /T:" + ModelQuoted(paths.target) + " /F:" + ModelQuoted(paths.link);
}

#endif
