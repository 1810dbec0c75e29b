# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows programs as a player gets them: each with the icon, its
# version information and its manifest as resources; one folder holding the
# programs, the fonts the kit reads at run time, COPYING and README.txt; and
# the two downloads CPack makes of it (cpack in the build folder, which
# scripts/build-windows.sh runs): vor2-VERSION-win64.zip and the NSIS
# installer vor2-VERSION-win64-setup.exe. Included from the top-level
# CMakeLists.txt when building for Windows.
enable_language(RC)

# The icon is drawn by the same code as the window's and the Linux build's,
# by a tool built for the build machine.
set(make_windows_icon ${CMAKE_BINARY_DIR}/tools/make_windows_icon)
set(VOR2_ICON_FILE ${CMAKE_BINARY_DIR}/windows/vor2.ico)
add_custom_command(OUTPUT ${make_windows_icon}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tools
  COMMAND ${VOR2_BUILD_CXX} -std=c++20 -O2 -I${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tools/make_windows_icon.cpp
          ${CMAKE_SOURCE_DIR}/host/icon.cpp -o ${make_windows_icon}
  DEPENDS tools/make_windows_icon.cpp host/icon.cpp host/icon.h
  COMMENT "Building the icon tool for the build machine")
add_custom_command(OUTPUT ${VOR2_ICON_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/windows
  COMMAND ${make_windows_icon} ${VOR2_ICON_FILE}
  DEPENDS ${make_windows_icon}
  COMMENT "Drawing the Windows icon")
add_custom_target(windows_icon DEPENDS ${VOR2_ICON_FILE})

set(VOR2_MANIFEST_FILE ${CMAKE_SOURCE_DIR}/dist/windows/vor2.manifest)
function(vor2_windows_resources target description)
  get_target_property(VOR2_RC_NAME ${target} OUTPUT_NAME)
  set(VOR2_RC_DESCRIPTION ${description})
  set(rc ${CMAKE_BINARY_DIR}/windows/${VOR2_RC_NAME}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/dist/windows/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${VOR2_ICON_FILE};${VOR2_MANIFEST_FILE}")
  add_dependencies(${target} windows_icon)
endfunction()
vor2_windows_resources(setup "vor2 sound set-up")
vor2_windows_resources(opening "vor2 opening")
vor2_windows_resources(play "vor2")
vor2_windows_resources(gamekit "vor2 data kit")

# The kit's fonts (which the build copies beside the programs) and their
# licences go in the fonts folder of the downloads.
install(FILES ${VOR2_KIT_FONTS} DESTINATION fonts)
foreach(package unifont fonts-arphic-uming fonts-dejavu-core)
  install(FILES /usr/share/doc/${package}/copyright DESTINATION fonts RENAME ${package}-copyright.txt)
endforeach()

# The install folder: the programs at its top, as Explorer shows them.
install(TARGETS setup opening play gamekit RUNTIME DESTINATION .)
install(FILES COPYING dist/windows/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME vor2)
set(CPACK_PACKAGE_VENDOR vor2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "start-up programs of a 1990s DOS game, native")
set(CPACK_PACKAGE_FILE_NAME vor2-${PROJECT_VERSION}-win64)
# The installer's name differs from the zip's: set per generator.
configure_file(${CMAKE_SOURCE_DIR}/cmake/windows-cpack.cmake.in ${CMAKE_BINARY_DIR}/windows/cpack-options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/windows/cpack-options.cmake)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/COPYING)
set(CPACK_PACKAGE_INSTALL_DIRECTORY vor2)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME vor2)
set(CPACK_NSIS_DISPLAY_NAME vor2)
set(CPACK_NSIS_MUI_ICON ${VOR2_ICON_FILE})
set(CPACK_NSIS_MUI_UNIICON ${VOR2_ICON_FILE})
set(CPACK_NSIS_INSTALLED_ICON_NAME vor2-play.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# Debian's NSIS makes 32-bit installers unless told otherwise: a 64-bit one
# runs where the programs do (a 64-bit Wine has no 32-bit side).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
# Start-menu entries, the same two as the Linux desktop entries; the
# programs sit at the top of the install folder.
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_PACKAGE_EXECUTABLES vor2-play vor2 vor2-setup "vor2 sound set-up")
include(CPack)
