// SPDX-License-Identifier: Zlib
// Fuzz target: the platform layer's splitting of command lines into arguments.
//
// Any input, up to its first zero, is split: that never fails, ends the list
// with a null, and gives arguments that, quoted back and split again, come out
// the same. The input cut at its zero bytes is also a list of arguments: quoted
// behind a program name, they split back into exactly themselves. Every buffer
// is as long as asked for, so an overrun shows.
#include "platform/posix/cmdline.h"
#include "tests/fuzz/check.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Split(const std::string& line) {
  ArgumentList list = {nullptr, 0};
  FUZZ_CHECK(SplitCommandLine(line.c_str(), &list));
  FUZZ_CHECK(list.count >= 1 && list.argv[list.count] == nullptr);
  std::vector<std::string> args;
  size_t total = 0;
  for (int i = 0; i < list.count; i++) {
    args.emplace_back(list.argv[i]);
    total += args.back().size();
  }
  // Splitting only removes bytes: quotation marks and escaping backslashes.
  FUZZ_CHECK(total <= line.size());
  FreeArguments(&list);
  return args;
}

std::string Quote(const std::string& argument) {
  size_t length = QuoteArgument(argument.c_str(), nullptr);
  char* out = new char[length == 0 ? 1 : length];
  FUZZ_CHECK(QuoteArgument(argument.c_str(), out) == length);
  std::string quoted(out, length);
  delete[] out;
  return quoted;
}

// The program name is taken without escapes; one without blanks, tabs and
// quotation marks stands for itself.
std::string Line(const std::vector<std::string>& arguments) {
  std::string line = "prog";
  for (const std::string& argument : arguments)
    line += " " + Quote(argument);
  return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string raw(reinterpret_cast<const char*>(data), size);

  // Any bytes split; what comes out survives a second round.
  std::vector<std::string> once = Split(raw.c_str());
  std::vector<std::string> rest(once.begin() + 1, once.end());
  std::vector<std::string> twice = Split(Line(rest));
  FUZZ_CHECK(twice.size() == once.size());
  for (size_t i = 1; i < once.size(); i++)
    FUZZ_CHECK(twice[i] == once[i]);

  // Any arguments (no zero byte can be part of one) come back unchanged.
  std::vector<std::string> arguments;
  size_t start = 0;
  for (size_t i = 0; i <= size; i++) {
    if (i == size || data[i] == 0) {
      arguments.emplace_back(raw, start, i - start);
      start = i + 1;
    }
  }
  std::vector<std::string> back = Split(Line(arguments));
  FUZZ_CHECK(back.size() == arguments.size() + 1 && back[0] == "prog");
  for (size_t i = 0; i < arguments.size(); i++)
    FUZZ_CHECK(back[i + 1] == arguments[i]);
  return 0;
}
