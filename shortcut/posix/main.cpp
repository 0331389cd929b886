// SPDX-License-Identifier: Zlib
// The tool's entry on Linux: an ordinary program, whose report goes to stderr
// and whose help and version go to stdout.
#include <signal.h>
#include <stdio.h>

#include "shortcut/tool.h"

int main(int argc, char** argv) {
  static shortcut::Message report;
  static shortcut::Message output;
  // A file-size limit makes a write fail, which the tool reports, rather than
  // kill it.
  signal(SIGXFSZ, SIG_IGN);
  const int code = shortcut::Run(argc - 1, argv + 1, &report, &output);
  fputs(output.text, stdout);
  if (code != shortcut::kDone) {
    fputs(report.text, stderr);
    fputc('\n', stderr);
  }
  return code;
}
