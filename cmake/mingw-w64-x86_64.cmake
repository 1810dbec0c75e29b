# SPDX-License-Identifier: GPL-2.0-or-later
# Cross-builds 64-bit Windows programs with Debian's MinGW-w64 GCC, the posix
# thread model (GCC 12's std::thread needs it). Headers and libraries come
# from MinGW's own tree and from VOR2_WINDOWS_PREFIX, where
# scripts/windows-deps.sh installs the static dependencies (default
# build/windows/deps/prefix); everything links static, so a program is one
# .exe. Programs built here run under Wine (scripts/wine-run), which CTest
# uses as the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VOR2_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VOR2_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VOR2_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VOR2_MINGW_TRIPLE}-windres)

if(NOT VOR2_WINDOWS_PREFIX)
  if(DEFINED ENV{VOR2_WINDOWS_PREFIX})
    set(VOR2_WINDOWS_PREFIX $ENV{VOR2_WINDOWS_PREFIX})
  else()
    get_filename_component(VOR2_WINDOWS_PREFIX ${CMAKE_CURRENT_LIST_DIR}/../build/windows/deps/prefix ABSOLUTE)
  endif()
endif()
set(VOR2_WINDOWS_PREFIX ${VOR2_WINDOWS_PREFIX} CACHE PATH "Where the Windows dependencies are installed")
# The configure checks' own projects read this file again: they get the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VOR2_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${VOR2_MINGW_TRIPLE} ${VOR2_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config sees only the Windows libraries, with what their static forms need.
set(ENV{PKG_CONFIG_LIBDIR} ${VOR2_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${VOR2_MINGW_TRIPLE}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# zlib's static library, not the import library of a DLL the programs would not find.
set(ZLIB_LIBRARY /usr/${VOR2_MINGW_TRIPLE}/lib/libz.a CACHE FILEPATH "zlib for Windows")
set(ZLIB_INCLUDE_DIR /usr/${VOR2_MINGW_TRIPLE}/include CACHE PATH "zlib's headers for Windows")
get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run ABSOLUTE)
