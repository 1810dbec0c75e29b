# SPDX-License-Identifier: GPL-2.0-or-later
# Lays out the web page's site (cmake -P, from web/CMakeLists.txt): the
# page's files (PAGE), the module (MODULE: pcmachine.js beside its .wasm),
# the demo folder (DEMO) and its file list demo.json, with precompressed
# copies; made in SITE.new and put in place of SITE whole.
set(new ${SITE}.new)
file(REMOVE_RECURSE ${new})
file(MAKE_DIRECTORY ${new})
file(GLOB page_files ${PAGE}/*)
file(COPY ${page_files} DESTINATION ${new})
get_filename_component(module_dir ${MODULE} DIRECTORY)
file(COPY ${MODULE} ${module_dir}/pcmachine.wasm DESTINATION ${new})
file(COPY ${DEMO}/ DESTINATION ${new}/demo)
# The demo folder's file list, for the page to fetch: sorted by byte.
file(GLOB_RECURSE demo_files RELATIVE ${new}/demo LIST_DIRECTORIES false ${new}/demo/*)
list(SORT demo_files)
list(TRANSFORM demo_files PREPEND "\"")
list(TRANSFORM demo_files APPEND "\"")
list(JOIN demo_files "," joined)
file(WRITE ${new}/demo.json "[${joined}]\n")
# Precompressed copies (.br, .gz) that web/serve.js, or a static host set up
# the same way, sends with their Content-Encoding.
execute_process(COMMAND ${NODE} ${SERVE} --precompress ${new} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "precompressing the site failed")
endif()
file(REMOVE_RECURSE ${SITE})
file(RENAME ${new} ${SITE})
