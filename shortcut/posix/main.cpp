// SPDX-License-Identifier: Zlib
// The tool's entry on Linux: an ordinary program, whose report goes to stderr.
#include <stdio.h>

#include "shortcut/tool.h"

int main(int argc, char** argv) {
  static shortcut::Message report;
  const int code = shortcut::Run(argc - 1, argv + 1, &report);
  if (code != shortcut::kDone) {
    fputs(report.text, stderr);
    fputc('\n', stderr);
  }
  return code;
}
