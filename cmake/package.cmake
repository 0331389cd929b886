# SPDX-License-Identifier: Zlib
# What `cmake --install` puts where, and the packages CPack makes of it:
#
#   win32           pinlink-kovra-<version>-win32.zip: the three .exe, README.txt
#                   and SHA256SUMS, each .exe signed first when SIGN_PKCS12 is set
#   native          pinlink-kovra_<version>_<arch>.deb: the three programs in
#                   /usr/lib/pinlink-kovra/, pinlink and kovra linked into /usr/bin
#   native, STATIC  pinlink-kovra-<version>-linux-x86_64.tar.gz: the three
#                   programs, README.txt and SHA256SUMS in one folder
#
# Build the programs, then run `cpack` in the build tree (or
# `cmake --build <tree> --target package`).
set(PACKAGE_NAME pinlink-kovra)

# The README's account of what the programs do and how they are called, from
# its first paragraph after the set-up commands to the list of further pages.
file(READ ${CMAKE_SOURCE_DIR}/README.md readme)
string(FIND "${readme}" "Two tiny Windows programs" usage_start)
string(FIND "${readme}" "## More" usage_end)
if(usage_start LESS 0 OR usage_end LESS usage_start)
  message(FATAL_ERROR "README.md: the usage part is no longer where package.cmake looks for it")
endif()
math(EXPR usage_length "${usage_end} - ${usage_start}")
string(SUBSTRING "${readme}" ${usage_start} ${usage_length} usage)
string(STRIP "${usage}" usage)
file(WRITE ${CMAKE_BINARY_DIR}/package/README.txt
     "${PROGRAM_PRODUCT} ${PROJECT_VERSION}\n\n${usage}\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/README.md)

set(CPACK_PACKAGE_NAME ${PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop shortcut launcher and marker file writer for installer scripts")
set(CPACK_PACKAGE_CONTACT "The ${PROGRAM_PRODUCT} developers")
set(CPACK_PRODUCT ${PROGRAM_PRODUCT})
set(CPACK_SOURCE_DATE_EPOCH ${SOURCE_DATE_EPOCH})
set(CPACK_PACKAGE_SCRIPTS ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# Read by cpack before it packs: the time stamp for the DEB generator, which
# takes it from the environment.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_config.cmake)

if(WIN32 OR STATIC)
  # One folder of files, packed by package_archive.cmake through CPack's
  # External generator: CPack's own archive generators write the build's file
  # times, owners and (gzip) the packing time into the archive.
  if(WIN32)
    set(CPACK_PACKAGE_FILE_NAME ${PACKAGE_NAME}-${PROJECT_VERSION}-win32)
    set(CPACK_ARCHIVE_EXTENSION .zip)
    set(CPACK_ARCHIVE_TOP "")
  else()
    set(CPACK_PACKAGE_FILE_NAME ${PACKAGE_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
    set(CPACK_ARCHIVE_EXTENSION .tar.gz)
    set(CPACK_ARCHIVE_TOP ${CPACK_PACKAGE_FILE_NAME})
  endif()
  install(TARGETS pinlink kovra shortcut RUNTIME DESTINATION .)
  install(FILES ${CMAKE_BINARY_DIR}/package/README.txt DESTINATION .)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(CPACK_PYTHON ${Python3_EXECUTABLE})
  set(CPACK_GENERATOR External)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/package_archive.cmake)
  if(WIN32)
    # The .exe are linked stripped; strip would rewrite their headers.
    # Optional Authenticode signing of each .exe before it is packed.
    set(SIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 file with the key and certificate to sign the .exe with")
    set(SIGN_PASSWORD_FILE "" CACHE FILEPATH "file holding the PKCS#12 file's password")
    set(SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp server for the signatures, none by default")
    if(SIGN_PKCS12 AND NOT SIGN_PASSWORD_FILE)
      message(FATAL_ERROR "SIGN_PKCS12 needs SIGN_PASSWORD_FILE, the file with its password")
    endif()
    set(CPACK_SIGN_PKCS12 ${SIGN_PKCS12})
    set(CPACK_SIGN_PASSWORD_FILE ${SIGN_PASSWORD_FILE})
    set(CPACK_SIGN_TIMESTAMP_URL ${SIGN_TIMESTAMP_URL})
  else()
    set(CPACK_STRIP_FILES ON)
  endif()
else()
  # Debian: private programs in /usr/lib/<package>/, where pinlink finds
  # shortcut beside itself, and relative links to the two commands in
  # /usr/bin, as policy asks for links within /usr.
  set(private_dir lib/${PACKAGE_NAME})
  install(TARGETS pinlink kovra shortcut RUNTIME DESTINATION ${private_dir})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package/bin)
  foreach(command pinlink kovra)
    file(CREATE_LINK ../${private_dir}/${command} ${CMAKE_BINARY_DIR}/package/bin/${command} SYMBOLIC)
    install(FILES ${CMAKE_BINARY_DIR}/package/bin/${command} DESTINATION bin)
  endforeach()
  set(CPACK_GENERATOR DEB)
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
      GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "pinlink puts a shortcut on the user's desktop through the shortcut tool,\n kovra leaves the marker file kovra.flg; both are silent and end with code 0.")
endif()
include(CPack)
