# SPDX-License-Identifier: Zlib
# Run by cpack after it has installed the .deb's files into its staging tree,
# before the DEB generator packs them: every folder 0755, every program (a file
# its owner may run) 0755, every other file 0644. The generator packs the modes
# it finds, and cpack makes the staging folders with the caller's umask.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(run OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(read OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
foreach(entry ${entries})
  if(IS_SYMLINK ${entry})
    continue()
  elseif(IS_DIRECTORY ${entry})
    file(CHMOD ${entry} PERMISSIONS ${run})
  else()
    execute_process(COMMAND test -x ${entry} RESULT_VARIABLE not_a_program)
    if(not_a_program)
      file(CHMOD ${entry} PERMISSIONS ${read})
    else()
      file(CHMOD ${entry} PERMISSIONS ${run})
    endif()
  endif()
endforeach()
