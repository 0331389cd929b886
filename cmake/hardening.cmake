# SPDX-License-Identifier: Zlib
# The hardening flags that Debian's dpkg-buildflags gives a package built with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all, for the native programs of the
# presets native and static (HARDEN=ON): fortified C library calls, a stack
# protector, a read-only relocation table bound at start (relro, BIND_NOW).
# The compiler already makes position-independent executables by default. The
# sanitizer and fuzz builds leave them out: they instrument the code their own
# way. The Windows programs link no C library, so there is nothing to fortify.
option(HARDEN "build the native programs with the distribution's hardening flags" OFF)
if(HARDEN AND NOT WIN32)
  add_compile_options(-D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
