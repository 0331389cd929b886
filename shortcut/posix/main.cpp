// SPDX-License-Identifier: Zlib
// The tool's entry on Linux: an ordinary program, whose report goes to stderr.
#include <cstdio>

#include "shortcut/tool.h"

int main(int argc, char** argv) {
  static shortcut::Message report;
  const int code = shortcut::Run(argc - 1, argv + 1, &report);
  if (code != shortcut::kDone) {
    std::fputs(report.text, stderr);
    std::fputc('\n', stderr);
  }
  return code;
}
