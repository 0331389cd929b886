# SPDX-License-Identifier: Zlib
# The hardening flags that Debian's dpkg-buildflags gives a package built with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all, for the native programs of the
# presets native and static (HARDEN=ON): fortified C library calls, a stack
# protector, a read-only relocation table bound at start (relro, BIND_NOW).
# The compiler already makes position-independent executables by default. The
# sanitizer and fuzz builds leave them out: they instrument the code their own
# way. The Windows programs link no C library, so there is nothing to fortify.
# -Werror=format-security is one of those flags, not the warnings policy: a
# format string that is not a literal fails the build even where warnings
# are not errors, as in Debian's own builds.
option(HARDEN "build the native programs with the distribution's hardening flags" OFF)
# BIND_NOW is on with HARDEN; the benchmark turns it off in a build of its own
# to measure what binding at start costs (docs/performance.md).
option(HARDEN_BIND_NOW "with HARDEN, bind every symbol at start (-z now)" ON)
if(HARDEN AND NOT WIN32)
  add_compile_options(-D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security)
  add_link_options(-Wl,-z,relro)
  if(HARDEN_BIND_NOW)
    add_link_options(-Wl,-z,now)
  endif()
endif()
