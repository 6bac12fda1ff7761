# The program as a web page, built with emscripten into WEB_OUTPUT_DIR: the module, the
# page's own files and the terminal (xterm.js from node_modules), plain static files.
set(WEB_OUTPUT_DIR ${CMAKE_BINARY_DIR}/site CACHE PATH "Where the page is put together")
set(web_dir ${CMAKE_CURRENT_LIST_DIR})

# Only the paths that wait for the page are instrumented for suspending (suspending.txt):
# the number entry (scanf down to the read, through the FILE's read pointer), the key
# test and the key take; the drawing loop calls nothing else that waits. The names are
# what the optimiser leaves: orbit2, orbit and getch are inlined into main, vfscanf and
# __floatscan into scanf, __uflow into __shgetc (a name it no longer finds is warned of).
set(web_link_options
  -sASYNCIFY
  "-sASYNCIFY_IMPORTS=[\"wasi_snapshot_preview1.fd_read\",\"page_yield\",\"page_take_key\"]"
  -sASYNCIFY_ONLY=@${web_dir}/suspending.txt
  -sMODULARIZE -sEXPORT_ES6 -sEXPORT_NAME=createProgram
  -sINVOKE_RUN=0 "-sEXPORTED_RUNTIME_METHODS=[\"ccall\"]"
  -sENVIRONMENT=web -sFILESYSTEM=0
  --js-library ${web_dir}/library.js)

add_executable(populationsdynamik model/main.cpp
  platform/web/canvas.cpp platform/web/console.cpp platform/web/keys.cpp)
target_link_libraries(populationsdynamik PRIVATE model orbit)
target_include_directories(populationsdynamik PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_options(populationsdynamik PRIVATE ${web_link_options})
set_target_properties(populationsdynamik PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${WEB_OUTPUT_DIR}
  LINK_DEPENDS "${web_dir}/library.js;${web_dir}/suspending.txt")

set(xterm_dir ${CMAKE_CURRENT_SOURCE_DIR}/node_modules/@xterm/xterm)
if(NOT EXISTS ${xterm_dir}/lib/xterm.mjs)
  message(FATAL_ERROR "xterm.js is missing: run npm ci in ${CMAKE_CURRENT_SOURCE_DIR}")
endif()
add_custom_command(TARGET populationsdynamik POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
    ${web_dir}/index.html ${web_dir}/page.css ${web_dir}/page.js ${web_dir}/line.js
    ${xterm_dir}/lib/xterm.mjs ${xterm_dir}/css/xterm.css ${WEB_OUTPUT_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${xterm_dir}/LICENSE ${WEB_OUTPUT_DIR}/xterm-LICENSE
  VERBATIM)
