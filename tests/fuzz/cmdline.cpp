// SPDX-License-Identifier: Zlib
// Fuzz target: the platform layer's splitting of command lines into arguments.
//
// Any input, up to its first zero, is split: that never fails, ends the list
// with a null, and gives arguments that, quoted back and split again, come out
// the same. The input cut at its zero bytes is also a list of arguments: quoted
// behind a program name, they split back into exactly themselves. The Windows
// tool's reading (frame/quotes.h) gives the same arguments as the layer's
// split wherever the standard rules close every group, which quoting by those
// rules always does. Every buffer is as long as asked for, so an overrun shows.
#include "platform/posix/cmdline.h"
#include "frame/quotes.h"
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

// The tool's arguments from the text behind its name.
std::vector<std::string> ToolArguments(const std::string& tail) {
  const int most = static_cast<int>(tail.size() / 2 + 1);
  std::vector<char*> args(static_cast<size_t>(most));
  char* out = new char[tail.size() + static_cast<size_t>(most)];
  const int count =
      ReadArguments(Text{tail.data(), static_cast<uint32_t>(tail.size())}, out, args.data(), most);
  FUZZ_CHECK(count >= 0);
  std::vector<std::string> arguments(args.data(), args.data() + count);
  delete[] out;
  return arguments;
}

// Where the standard rules leave no group open, the tool reads what the
// layer's split gives behind the program's name.
void CheckToolReading(const std::string& tail) {
  if (GroupLeftOpen(Text{tail.data(), static_cast<uint32_t>(tail.size())}, false)) return;
  std::vector<std::string> split = Split("prog " + tail);
  FUZZ_CHECK(ToolArguments(tail) == std::vector<std::string>(split.begin() + 1, split.end()));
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

  CheckToolReading(raw.c_str());
  const std::string quoted = Line(arguments).substr(sizeof "prog" - 1);
  FUZZ_CHECK(!GroupLeftOpen(Text{quoted.data(), static_cast<uint32_t>(quoted.size())}, false));
  FUZZ_CHECK(ToolArguments(quoted) == arguments);
  return 0;
}
