# SPDX-License-Identifier: Zlib
# Run by cpack after the DEB generator has made the package, before it is
# copied out: the members' modes set to 0644 (deb_member_modes.py), so that
# the package does not depend on the umask of whoever ran cpack.
foreach(package ${CPACK_PACKAGE_FILES})
  execute_process(COMMAND ${CPACK_PYTHON} ${CPACK_PACKAGE_SCRIPTS}/deb_member_modes.py ${package}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
