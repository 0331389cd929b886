# SPDX-License-Identifier: Zlib
# Run by CPack's External generator for the win32 and static Linux packages:
# the staged files become one .zip or .tar.gz with a SHA256SUMS beside them.
#
# Before the sums are taken, with CPACK_SIGN_PKCS12 set, each .exe is signed
# (sign.cmake), so that the sums are those of the signed files. The archive
# itself is written by archive.py with fixed times, owners and order.
set(staged ${CPACK_TEMPORARY_DIRECTORY})
set(output ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}${CPACK_ARCHIVE_EXTENSION})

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

set(sums "")
foreach(file ${programs})
  file(SHA256 ${staged}/${file} hash)
  string(APPEND sums "${hash}  ${file}\n")
endforeach()
file(WRITE ${staged}/SHA256SUMS "${sums}")

execute_process(COMMAND ${CPACK_PYTHON} ${CPACK_PACKAGE_SCRIPTS}/archive.py ${output} ${staged}
                        "${CPACK_ARCHIVE_TOP}" ${CPACK_SOURCE_DATE_EPOCH}
                COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_EXTERNAL_BUILT_PACKAGES ${output})
