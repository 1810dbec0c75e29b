# SPDX-License-Identifier: GPL-2.0-or-later
# What the native build and the web module share: the source lists of the
# machine and of both programs, the host pieces that need no window, encoder
# or picture library, and the project's warning flags with their gate.
# Included with VOR2_ROOT set to the top of the tree.

# The platform layer: what every system shares, and the implementation of
# the system built for (the web page's is the POSIX one).
if(WIN32)
  set(VOR2_PLATFORM_SYSTEM windows)
else()
  set(VOR2_PLATFORM_SYSTEM posix)
endif()
file(GLOB VOR2_PLATFORM_SOURCES CONFIGURE_DEPENDS ${VOR2_ROOT}/platform/*_${VOR2_PLATFORM_SYSTEM}.cpp)
list(APPEND VOR2_PLATFORM_SOURCES ${VOR2_ROOT}/platform/host_files.cpp)
file(GLOB VOR2_PC_SOURCES CONFIGURE_DEPENDS ${VOR2_ROOT}/pc/*.cpp)
file(GLOB_RECURSE VOR2_SETUP_SOURCES CONFIGURE_DEPENDS ${VOR2_ROOT}/setup/*.cpp)
list(FILTER VOR2_SETUP_SOURCES EXCLUDE REGEX ".*/setup/main\\.cpp$")
file(GLOB_RECURSE VOR2_OPENING_SOURCES CONFIGURE_DEPENDS ${VOR2_ROOT}/opening/*.cpp)
list(FILTER VOR2_OPENING_SOURCES EXCLUDE REGEX ".*/opening/main\\.cpp$")
# The table of the programs that PLAY.BAT may name, for play and the web page.
# The programs as the front ends run them (play/program_table.h).
set(VOR2_PLAY_SOURCES)
foreach(name program_table programs setup_program opening_program)
  list(APPEND VOR2_PLAY_SOURCES ${VOR2_ROOT}/play/${name}.cpp)
endforeach()
# The host pieces every front end uses: input scripts, options, the
# real-time core, the report, the console's code page, the hints after a
# program's message about a file. The rest of host/ needs SDL, libpng,
# giflib or FFmpeg and is native only.
set(VOR2_HOST_COMMON_SOURCES)
foreach(name atomic_file headless hints input_script options realtime report tap_hold terminal)
  list(APPEND VOR2_HOST_COMMON_SOURCES ${VOR2_ROOT}/host/${name}.cpp)
endforeach()

# The project's warnings; CI turns them into errors (VOR2_WERROR=ON).
option(VOR2_WERROR "Treat the project's warnings as errors" OFF)
set(VOR2_WARNINGS -Wall -Wextra -Wshadow -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports bounds, overlap and over-read faults inside libstdc++'s
  # own <vector> and <string> code that are not there (false positives of
  # its optimiser, seen in vector::insert and string copies).
  list(APPEND VOR2_WARNINGS -Wno-array-bounds -Wno-restrict -Wno-stringop-overread)
endif()
if(VOR2_WERROR)
  list(APPEND VOR2_WARNINGS -Werror)
endif()
# Narrowing conversions are faults in the machine and the programs (in the
# kit's float painting and in the tests they are noise). GCC leaves sign
# changes out of -Wconversion for C++; Clang is told to do the same.
set(VOR2_CONVERSION_WARNINGS -Wconversion)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND VOR2_CONVERSION_WARNINGS -Wno-sign-conversion)
endif()
