// SPDX-License-Identifier: Zlib
// A "shortcut" tool that does nothing at all, for timing what starts it: no C
// library, no dynamic loader, only the exit (this file calls the kernel
// directly). Both pinlink and its floor start this same tool.
#if defined(__x86_64__)
void _start(void) {
  for (;;)
    __asm__ volatile("syscall" : : "a"(231), "D"(0) : "rcx", "r11", "memory");
}
#elif defined(__aarch64__)
void _start(void) {
  register long number __asm__("x8") = 94;
  register long code __asm__("x0") = 0;
  for (;;)
    __asm__ volatile("svc #0" : : "r"(number), "r"(code) : "memory");
}
#else
#error "the do-nothing tool knows the exit call of x86-64 and AArch64 only"
#endif
