# SPDX-License-Identifier: Zlib
# What `cmake --install` puts where, and the packages CPack makes of it:
#
#   win32           pinlink-kovra-<version>-win32.zip: the three .exe, the NSIS
#                   include pinlink.nsh, README.txt, LICENSE.txt (the texts
#                   with CRLF line ends) and SHA256SUMS in one folder, each
#                   .exe signed first when SIGN_PKCS12 is set
#   native          pinlink-kovra_<version>_<arch>.deb: the three programs in
#                   /usr/libexec/pinlink-kovra/, pinlink and kovra linked into
#                   /usr/bin, the manual pages, copyright and changelog
#   native, STATIC  pinlink-kovra-<version>-linux-x86_64.tar.gz: the three
#                   programs, README.txt, LICENSE and SHA256SUMS in one folder
#
# Build the programs, then run `cpack` in the build tree (or
# `cmake --build <tree> --target package`).
set(PACKAGE_NAME pinlink-kovra)

# The documents of the packages, written when the tree is configured from
# their homes in the tree (package_docs.py says how): the README.txt written
# for each package, the licence, and for Debian the copyright file, the
# changelog and the manual pages, compressed as gzip -9n does.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(package_docs ${CMAKE_BINARY_DIR}/package/docs)
file(MAKE_DIRECTORY ${package_docs})
# package_doc(COMMAND INPUT OUTPUT ARGS...): one document from one input.
function(package_doc command input output)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/package_docs.py
                          ${command} ${input} ${package_docs}/${output} ${ARGN}
                  COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
endfunction()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/package_docs.py)
set(PACKAGE_CONTACT "The ${PROGRAM_PRODUCT} developers")
if(WIN32)
  package_doc(readme ${CMAKE_SOURCE_DIR}/docs/package/README-windows.txt README.txt
              "${PROGRAM_PRODUCT}" ${PROJECT_VERSION} crlf)
  package_doc(text ${CMAKE_SOURCE_DIR}/LICENSE LICENSE.txt crlf)
  # The include for NSIS installers, beside the programs it installs.
  package_doc(text ${CMAKE_SOURCE_DIR}/nsis/pinlink.nsh pinlink.nsh crlf)
  set(package_files ${package_docs}/README.txt ${package_docs}/LICENSE.txt
      ${package_docs}/pinlink.nsh)
elseif(STATIC)
  package_doc(readme ${CMAKE_SOURCE_DIR}/docs/package/README-linux.txt README.txt
              "${PROGRAM_PRODUCT}" ${PROJECT_VERSION} lf)
  package_doc(text ${CMAKE_SOURCE_DIR}/LICENSE LICENSE lf)
  set(package_files ${package_docs}/README.txt ${package_docs}/LICENSE)
else()
  package_doc(copyright ${CMAKE_SOURCE_DIR}/LICENSE copyright ${PACKAGE_NAME})
  package_doc(changelog ${CMAKE_SOURCE_DIR}/CHANGELOG.md changelog.gz ${PACKAGE_NAME}
              ${PROJECT_VERSION} "${PACKAGE_CONTACT}")
  # The tool's page bears the package's prefix: the tool is not on PATH, and
  # a page named shortcut(1) could be another package's.
  set(manual_pages "")
  foreach(page pinlink kovra pinlink-shortcut)
    package_doc(manpage ${CMAKE_SOURCE_DIR}/docs/man/${page}.1 ${page}.1.gz "${PROGRAM_PRODUCT}"
                ${PROJECT_VERSION} ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
    list(APPEND manual_pages ${package_docs}/${page}.1.gz)
  endforeach()
endif()

set(CPACK_PACKAGE_NAME ${PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop shortcut launcher and marker file writer for installer scripts")
set(CPACK_PACKAGE_CONTACT "${PACKAGE_CONTACT}")
set(CPACK_PRODUCT ${PROGRAM_PRODUCT})
set(CPACK_SOURCE_DATE_EPOCH ${SOURCE_DATE_EPOCH})
set(CPACK_PACKAGE_SCRIPTS ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# Read by cpack before it packs: the time stamp for the DEB generator, which
# takes it from the environment.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_config.cmake)

if(WIN32 OR STATIC)
  # One folder of files, named as the package, packed by package_archive.cmake
  # with tar and zip through CPack's External generator: CPack's own TGZ and
  # ZIP generators pack the files in the order the file system lists them,
  # which differs between file systems (ext4 and tmpfs, measured with CMake
  # 3.25), with the modes the umask left.
  if(WIN32)
    set(CPACK_PACKAGE_FILE_NAME ${PACKAGE_NAME}-${PROJECT_VERSION}-win32)
    set(CPACK_ARCHIVE_EXTENSION .zip)
  else()
    set(CPACK_PACKAGE_FILE_NAME ${PACKAGE_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
    set(CPACK_ARCHIVE_EXTENSION .tar.gz)
  endif()
  install(TARGETS pinlink kovra shortcut RUNTIME DESTINATION .)
  install(FILES ${package_files} DESTINATION .)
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
  # Debian: private programs in /usr/libexec/<package>/ (programs that other
  # programs run, as current policy places them), where pinlink finds shortcut
  # beside itself, and relative links to the two commands in /usr/bin, as
  # policy asks for links within /usr.
  set(private_dir libexec/${PACKAGE_NAME})
  install(TARGETS pinlink kovra shortcut RUNTIME DESTINATION ${private_dir})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package/bin)
  foreach(command pinlink kovra)
    file(CREATE_LINK ../${private_dir}/${command} ${CMAKE_BINARY_DIR}/package/bin/${command} SYMBOLIC)
    install(FILES ${CMAKE_BINARY_DIR}/package/bin/${command} DESTINATION bin)
  endforeach()
  install(FILES ${package_docs}/copyright ${package_docs}/changelog.gz
          DESTINATION share/doc/${PACKAGE_NAME})
  install(FILES ${manual_pages} DESTINATION share/man/man1)
  set(CPACK_GENERATOR DEB)
  # The members of the .deb get a fixed mode, not the caller's umask
  # (package_deb.cmake); the files inside have theirs from the install.
  set(CPACK_PYTHON ${Python3_EXECUTABLE})
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_deb.cmake)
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
