# SPDX-License-Identifier: Zlib
# Signs one PE image in place with osslsigncode: an Authenticode signature
# over SHA-256, without a time stamp unless TIMESTAMP_URL names a server.
#
#   cmake -DIMAGE=x.exe -DPRODUCT=name -DPKCS12=key.p12 -DPASSWORD_FILE=pass [-DTIMESTAMP_URL=url] -P sign.cmake
#
# osslsigncode appends the signature, points the header's certificate entry at
# it and recomputes the header checksum; no other byte of the image changes,
# so removing the signature gives the unsigned image back.
foreach(input IMAGE PRODUCT PKCS12 PASSWORD_FILE)
  if(NOT ${input})
    message(FATAL_ERROR "sign.cmake: ${input} is not given")
  endif()
endforeach()
find_program(OSSLSIGNCODE osslsigncode REQUIRED)
set(timestamp "")
if(TIMESTAMP_URL)
  set(timestamp -ts ${TIMESTAMP_URL})
endif()
get_filename_component(name ${IMAGE} NAME_WE)
execute_process(COMMAND ${OSSLSIGNCODE} sign -pkcs12 ${PKCS12} -readpass ${PASSWORD_FILE} -h sha256
                        -n "${PRODUCT}: ${name}" ${timestamp} -in ${IMAGE} -out ${IMAGE}.signed
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
# osslsigncode writes a new file with the modes the umask leaves; it gets
# 0755, the mode the install gives a program, before it replaces the image.
file(CHMOD ${IMAGE}.signed PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                        WORLD_READ WORLD_EXECUTE)
file(RENAME ${IMAGE}.signed ${IMAGE})
