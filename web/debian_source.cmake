# SPDX-License-Identifier: GPL-2.0-or-later
# Fetches Debian's source package PACKAGE into DIR (cmake -P): the download
# step of a sound library of the web page (web/CMakeLists.txt).
set(work ${DIR}.fetch)
file(REMOVE_RECURSE ${work} ${DIR})
file(MAKE_DIRECTORY ${work})
execute_process(COMMAND apt-get source -qq ${PACKAGE} WORKING_DIRECTORY ${work}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "apt-get source ${PACKAGE} failed (scripts/setup.sh adds Debian's source entries): ${error}")
endif()
file(GLOB found LIST_DIRECTORIES true ${work}/${PACKAGE}-*)
list(FILTER found INCLUDE REGEX "/${PACKAGE}-[0-9][^/]*$")
list(LENGTH found n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "apt-get source ${PACKAGE} left ${n} source folders in ${work}")
endif()
file(RENAME ${found} ${DIR})
file(REMOVE_RECURSE ${work})
