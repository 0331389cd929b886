# SPDX-License-Identifier: Zlib
# Byte-identical outputs from the same commit, wherever the tree is and
# whenever it is built.
#
# SOURCE_DATE_EPOCH is the one time stamp that reaches an output: the PE header
# and export table times of the Windows programs (GNU ld reads it from the
# environment of the link) and the file times in the packages. It comes from
# -DSOURCE_DATE_EPOCH=..., else the environment, else the time of the last
# commit, else 0 outside git; it is taken when the tree is configured, which a
# new commit makes happen again.
if(NOT DEFINED SOURCE_DATE_EPOCH)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
  else()
    execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_result ERROR_QUIET)
    if(NOT git_result EQUAL 0 OR NOT SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
      set(SOURCE_DATE_EPOCH 0)
    else()
      # A commit or checkout writes HEAD's log: the tree is configured again
      # and takes the new commit's time.
      execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} rev-parse --path-format=absolute --git-path logs/HEAD
                      OUTPUT_VARIABLE head_log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(EXISTS "${head_log}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${head_log})
      endif()
    endif()
  endif()
endif()
if(NOT SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be seconds since 1970, not '${SOURCE_DATE_EPOCH}'")
endif()

# No path of the build machine reaches a binary: source and build trees are
# named . and build in file names, debug information and macros. The build
# tree's map comes last so that it wins where it lies inside the source tree.
set(prefix_maps -ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
add_compile_options(${prefix_maps})
# With link-time optimisation the code is compiled again at the link, in the
# build tree, whose path the debug information would otherwise name.
add_link_options(${prefix_maps})

# Every link runs with the time stamp in its environment.
foreach(lang C CXX)
  set(CMAKE_${lang}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH})
endforeach()
