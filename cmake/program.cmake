# add_program(name source...): one of the shipped programs, on the process frame.
#
# On Windows it is a graphical-subsystem executable whose raw entry point is the
# frame's ProcessEntry, with no C or C++ runtime and WINMAIN as its undecorated
# export. Elsewhere it is a native program whose main() comes from the platform
# layer and which needs no C++ runtime library when it runs.

if(WIN32)
  add_compile_options(-Os -fno-asynchronous-unwind-tables -fno-tree-loop-distribute-patterns
                      -fno-threadsafe-statics -fno-stack-protector)
  set(PROGRAM_LINK_OPTIONS
      -mwindows -nostdlib -nostartfiles -s
      -Wl,-e,_ProcessEntry -Wl,--kill-at
      -Wl,--dynamicbase -Wl,--nxcompat)
else()
  set(PROGRAM_LINK_OPTIONS -static-libstdc++ -static-libgcc -Wl,--as-needed)
endif()

# add_program(name [DESCRIPTION text] source...). On Windows the executable
# carries an asInvoker manifest and a version record with the description.
function(add_program name)
  cmake_parse_arguments(P "" "DESCRIPTION" "" ${ARGN})
  if(WIN32)
    set(PROGRAM_NAME ${name})
    set(PROGRAM_DESCRIPTION ${P_DESCRIPTION})
    if(NOT PROGRAM_DESCRIPTION)
      set(PROGRAM_DESCRIPTION ${name})
    endif()
    set(PROGRAM_MANIFEST ${PROJECT_SOURCE_DIR}/cmake/program.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc
                   @ONLY)
    add_executable(${name} WIN32 ${P_UNPARSED_ARGUMENTS} ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}.rc PROPERTIES
                                OBJECT_DEPENDS ${PROGRAM_MANIFEST})
  else()
    add_executable(${name} ${P_UNPARSED_ARGUMENTS} $<TARGET_OBJECTS:platform_main>)
  endif()
  target_link_libraries(${name} PRIVATE frame platform)
  target_link_options(${name} PRIVATE ${PROGRAM_LINK_OPTIONS})
endfunction()
