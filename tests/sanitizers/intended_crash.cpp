// SPDX-License-Identifier: Zlib
// Linked into the test fixtures that crash on purpose, in sanitizer builds only.
// A sanitizer would otherwise catch the fault, print a report and exit with a
// code of its own; the tests need the crash to stay a crash, as on Windows.
extern "C" const char* __asan_default_options() {
  return "handle_segv=0";
}

extern "C" const char* __tsan_default_options() {
  return "handle_segv=0";
}
