# SPDX-License-Identifier: Zlib
# add_program(name source...): one of the shipped programs, on the process frame.
#
# On Windows it is a graphical-subsystem executable whose raw entry point is the
# frame's ProcessEntry, with no C or C++ runtime and WINMAIN as its undecorated
# export. Elsewhere it is a native program whose main() comes from the platform
# layer and which needs no C++ runtime library when it runs.

# The manifest and the resource template stand beside this file, wherever the
# project that includes it lives.
set(PROGRAM_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
# The product the programs belong to, as version records and packages name it.
set(PROGRAM_PRODUCT "pinlink and kovra")
# The version records' copyright: the first line of the licence and its name.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../LICENSE PROGRAM_COPYRIGHT LIMIT_COUNT 1)
string(APPEND PROGRAM_COPYRIGHT ". zlib licence.")

if(WIN32)
  # Link-time optimisation inlines across the frame, the programs' own files
  # and their libraries, and leaves out what no program calls; without frame
  # pointers each function is shorter still. Together they take a quarter off
  # the code of each program. strlen and memchr are no built-ins here: a call
  # stays a call to the platform layer's (platform/win/runtime.cpp) that the
  # linker sees, where a built-in would become a call only after link-time
  # optimisation had left the layer's out.
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
  add_compile_options(-Os -fomit-frame-pointer -fno-asynchronous-unwind-tables
                      -fno-tree-loop-distribute-patterns -fno-builtin-strlen -fno-builtin-memchr
                      $<$<COMPILE_LANGUAGE:CXX>:-fno-threadsafe-statics> -fno-stack-protector)
  # The oldest system the manifest lists as supported is Windows Vista, 6.0:
  # the subsystem and OS versions say the same. The programs are terminal
  # server aware: they keep no per-user INI file or registry of their own, so
  # a terminal server need not redirect their view of the system folders.
  # With --gc-sections the linker leaves out what nothing refers to, the
  # import library's jump stubs among them: every call goes through the import
  # address table directly, so the stubs (8 bytes for each imported function)
  # were dead code.
  set(PROGRAM_LINK_OPTIONS
      -mwindows -nostdlib -nostartfiles -s
      -Wl,-e,_ProcessEntry -Wl,--kill-at -Wl,--gc-sections
      -Wl,--dynamicbase -Wl,--nxcompat -Wl,--tsaware
      -Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,0
      -Wl,--major-os-version,6 -Wl,--minor-os-version,0)
  # GNU ld makes every section named .rsrc writable; this step after the link
  # makes it read-only and writes the project's version as the image version
  # (and recomputes the image checksum). CMake's link rule takes the image
  # version from the target's VERSION property only, which on a Linux host
  # also renames the executable (pinlink.exe-1.1 and a link to it), so the
  # rule is left as CMake has it and the version comes here.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(PROGRAM_FINISH ${Python3_EXECUTABLE} ${PROGRAM_CMAKE_DIR}/pe_finish.py)
  # The linker script puts the export table, the constants and the import
  # tables in one section (see program.ld.in): one script for the programs,
  # which export WINMAIN, one for BARE programs, which export nothing.
  set(PROGRAM_READONLY_SECTION .edata)
  configure_file(${PROGRAM_CMAKE_DIR}/program.ld.in ${CMAKE_BINARY_DIR}/program.ld @ONLY)
  set(PROGRAM_READONLY_SECTION .rdata)
  configure_file(${PROGRAM_CMAKE_DIR}/program.ld.in ${CMAKE_BINARY_DIR}/program-bare.ld @ONLY)
  unset(PROGRAM_READONLY_SECTION)
  # The manifest as the executables carry it: without comments and without
  # the blanks between elements, which take a tenth of a kilobyte of the
  # resources and mean nothing to the loader.
  file(READ ${PROGRAM_CMAKE_DIR}/program.manifest manifest)
  string(REGEX REPLACE "<!--([^-]|-[^-])*-->" "" manifest "${manifest}")
  string(REGEX REPLACE ">[ \t\r\n]+" ">" manifest "${manifest}")
  string(REGEX REPLACE "^[ \t\r\n]+" "" manifest "${manifest}")
  set(PROGRAM_MANIFEST ${CMAKE_BINARY_DIR}/program.manifest)
  file(GENERATE OUTPUT ${PROGRAM_MANIFEST} CONTENT "${manifest}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROGRAM_CMAKE_DIR}/program.manifest)
  unset(manifest)
else()
  # Each function and object in a section of its own, so that the linker can
  # leave out what a program never calls: kovra links the layer's process
  # calls, pinlink its file calls, and neither needs them. Fewer functions
  # also mean fewer symbols for the dynamic loader to bind.
  add_compile_options(-ffunction-sections -fdata-sections)
  # Link-time optimisation, as on Windows: the layer's small calls (the error
  # mode and last-error code around each guarded call, the arena's blocks)
  # are inlined into the frame and the programs. Sanitizer builds go without,
  # so that what they report names the functions of the source.
  if(NOT SANITIZE)
    include(CheckIPOSupported)
    check_ipo_supported(RESULT PROGRAM_IPO LANGUAGES C CXX)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ${PROGRAM_IPO})
  endif()
  set(PROGRAM_LINK_OPTIONS -static-libstdc++ -static-libgcc -Wl,--as-needed -Wl,--gc-sections)
endif()

# The manifest the Windows programs carry, unless one is named already. A
# directory may name another in PROGRAM_MANIFEST for the programs it adds (a
# test's variant of a program).
if(NOT DEFINED PROGRAM_MANIFEST)
  set(PROGRAM_MANIFEST ${PROGRAM_CMAKE_DIR}/program.manifest)
endif()

# add_program(name [DESCRIPTION text] [BARE] source...). On Windows the
# executable carries an asInvoker manifest and a version record with the
# description. A BARE program links neither the frame nor the platform layer
# and exports nothing: the benchmark's floor programs, which call the system
# directly, are built so, with every other flag and resource of the shipped
# programs; so is the shortcut tool, which defines the raw entry ProcessEntry
# itself and links the platform layer on its own.
function(add_program name)
  cmake_parse_arguments(P "BARE" "DESCRIPTION" "" ${ARGN})
  if(WIN32)
    set(PROGRAM_NAME ${name})
    set(PROGRAM_DESCRIPTION ${P_DESCRIPTION})
    if(NOT PROGRAM_DESCRIPTION)
      set(PROGRAM_DESCRIPTION ${name})
    endif()
    # The version record gives all four numbers, the tweak 0 when the project
    # names none, alike in its binary and text fields.
    set(PROGRAM_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
    if(PROJECT_VERSION_TWEAK)
      string(APPEND PROGRAM_VERSION .${PROJECT_VERSION_TWEAK})
    else()
      string(APPEND PROGRAM_VERSION .0)
    endif()
    string(REPLACE "." "," PROGRAM_VERSION_FIELDS ${PROGRAM_VERSION})
    configure_file(${PROGRAM_CMAKE_DIR}/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc @ONLY)
    add_executable(${name} WIN32 ${P_UNPARSED_ARGUMENTS} ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}.rc PROPERTIES
                                OBJECT_DEPENDS ${PROGRAM_MANIFEST})
  elseif(P_BARE)
    add_executable(${name} ${P_UNPARSED_ARGUMENTS})
  else()
    add_executable(${name} ${P_UNPARSED_ARGUMENTS} $<TARGET_OBJECTS:platform_main>)
  endif()
  if(NOT P_BARE)
    target_link_libraries(${name} PRIVATE frame platform)
  endif()
  target_link_options(${name} PRIVATE ${PROGRAM_LINK_OPTIONS})
  if(WIN32)
    if(P_BARE)
      set(script ${CMAKE_BINARY_DIR}/program-bare.ld)
    else()
      set(script ${CMAKE_BINARY_DIR}/program.ld)
    endif()
    target_link_options(${name} PRIVATE -Wl,-T,${script})
    set_target_properties(${name} PROPERTIES LINK_DEPENDS ${script})
    add_custom_command(TARGET ${name} POST_BUILD
                       COMMAND ${PROGRAM_FINISH} $<TARGET_FILE:${name}> ${PROJECT_VERSION_MAJOR}
                               ${PROJECT_VERSION_MINOR}
                       VERBATIM)
  endif()
endfunction()
