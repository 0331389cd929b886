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

function(add_program name)
  if(WIN32)
    add_executable(${name} WIN32 ${ARGN})
  else()
    add_executable(${name} ${ARGN} $<TARGET_OBJECTS:platform_main>)
  endif()
  target_link_libraries(${name} PRIVATE frame platform)
  target_link_options(${name} PRIVATE ${PROGRAM_LINK_OPTIONS})
endfunction()
