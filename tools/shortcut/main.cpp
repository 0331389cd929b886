// shortcut /A:C /T:target /F:file: creates the shortcut file, or replaces the
// one that is there, pointing at the target. Exit code 0 when the shortcut
// stands; otherwise one line on stderr and exit code 1 for a request that is
// not understood, 2 for one that could not be carried out.
#include <cstdio>
#include <string>

#include "tools/shortcut/link.h"
#include "tools/shortcut/request.h"

namespace {

// The report is one line, also when a value it quotes holds a line end.
int Report(std::string error, int code) {
  for (char& c : error) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "shortcut: %s\n", error.c_str());
  return code;
}

} // namespace

int main(int argc, char** argv) {
  shortcut::Request request;
  std::string error;
  if (!shortcut::ParseRequest(argc - 1, argv + 1, &request, &error)) return Report(error, 1);
  if (!shortcut::WriteLink(request, &error)) return Report(error, 2);
  return 0;
}
