# SPDX-License-Identifier: Zlib
# Run by CPack's External generator for the win32 and static Linux packages:
# the staged files become one .zip or .tar.gz with a SHA256SUMS beside them.
#
# Before the sums are taken, with CPACK_SIGN_PKCS12 set, each .exe is signed
# (sign.cmake), so that the sums are those of the signed files. The archive is
# written by GNU tar and gzip or by Info-ZIP's zip from a copy of the files
# whose modes, times and order the packaging sets: whoever runs cpack, under
# any umask, the same files give the same bytes.
set(staged ${CPACK_TEMPORARY_DIRECTORY})
set(output ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}${CPACK_ARCHIVE_EXTENSION})
set(top ${CPACK_PACKAGE_FILE_NAME})

file(GLOB programs RELATIVE ${staged} ${staged}/*)
list(REMOVE_ITEM programs SHA256SUMS)
list(SORT programs)

if(CPACK_SIGN_PKCS12)
  foreach(file ${programs})
    if(file MATCHES "\\.exe$")
      execute_process(COMMAND ${CMAKE_COMMAND} -DIMAGE=${staged}/${file}
                              "-DPRODUCT=${CPACK_PRODUCT}" -DPKCS12=${CPACK_SIGN_PKCS12} -DPASSWORD_FILE=${CPACK_SIGN_PASSWORD_FILE}
                              "-DTIMESTAMP_URL=${CPACK_SIGN_TIMESTAMP_URL}"
                              -P ${CPACK_PACKAGE_SCRIPTS}/sign.cmake
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
endif()

# The sums in the line ends of the package's other texts: CRLF in the zip, as
# Windows' own tools read them (GNU sha256sum --check reads both).
if(CPACK_ARCHIVE_EXTENSION STREQUAL ".zip")
  set(line_end "\r\n")
else()
  set(line_end "\n")
endif()
set(sums "")
foreach(file ${programs})
  file(SHA256 ${staged}/${file} hash)
  string(APPEND sums "${hash}  ${file}${line_end}")
endforeach()
file(WRITE ${staged}/SHA256SUMS "${sums}")

# The folder as it is packed: every entry 0755 if a directory or executable,
# else 0644, whatever the umask left; every time the build's time stamp (in a
# zip at least 1980, where DOS times begin).
set(stamp ${CPACK_SOURCE_DATE_EPOCH})
if(CPACK_ARCHIVE_EXTENSION STREQUAL ".zip" AND stamp LESS 315532800)
  set(stamp 315532800)
endif()
set(pack ${CPACK_TOPLEVEL_DIRECTORY}/archive)
file(REMOVE_RECURSE ${pack})
file(MAKE_DIRECTORY ${pack})
file(COPY ${staged}/ DESTINATION ${pack}/${top})
execute_process(COMMAND chmod -R u=rwX,go=rX ${pack}/${top} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND find ${top} -exec touch -h -d @${stamp} {} +
                WORKING_DIRECTORY ${pack} COMMAND_ERROR_IS_FATAL ANY)

file(REMOVE ${output})
if(CPACK_ARCHIVE_EXTENSION STREQUAL ".zip")
  # Entries in the order listed, the folder first; -X leaves out the owners
  # and the extra time fields, so each entry keeps only its DOS time, which
  # zip takes in local time: in UTC here.
  file(GLOB_RECURSE entries RELATIVE ${pack} ${pack}/${top}/*)
  list(SORT entries)
  list(PREPEND entries ${top}/)
  list(JOIN entries "\n" listing)
  file(WRITE ${CPACK_TOPLEVEL_DIRECTORY}/archive.list "${listing}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -q -X -9 ${output} -@
                  WORKING_DIRECTORY ${pack} INPUT_FILE ${CPACK_TOPLEVEL_DIRECTORY}/archive.list
                  COMMAND_ERROR_IS_FATAL ANY)
else()
  # Entries sorted by name, owned by 0:0 without names; gzip -n stores no
  # name and no time.
  execute_process(COMMAND tar --format=ustar --sort=name --owner=0 --group=0 --numeric-owner
                              -cf - ${top}
                  COMMAND gzip -9n
                  WORKING_DIRECTORY ${pack} OUTPUT_FILE ${output} COMMAND_ERROR_IS_FATAL ANY)
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${output})
