# The program as a web page, built with emscripten into WEB_OUTPUT_DIR: the module (run
# in a worker), the page's own files, the terminal (xterm.js from node_modules) and the
# service worker that keeps them all for offline use, plain static files.
set(WEB_OUTPUT_DIR ${CMAKE_BINARY_DIR}/site CACHE PATH "Where the page is put together")
set(WEB_BENCH_OUTPUT_DIR ${CMAKE_BINARY_DIR}/bench-site CACHE PATH "Where the benchmark's page is put together")
set(web_dir ${CMAKE_CURRENT_LIST_DIR})

# Only the paths that wait for the page are instrumented for suspending (suspending.txt):
# the number entry (the checked scanf down to the read, through the FILE's read
# pointer), the key test and the key take; the drawing loop calls nothing else that
# waits. The names are what the optimiser leaves: orbit2, orbit, the map, the key test
# with its look at the page, the pixel and getch are inlined into main, vscanf, vfscanf
# and __floatscan into __wrap_scanf, __uflow into __shgetc (a name it no longer finds is
# warned of).
set(web_link_options
  -sASYNCIFY
  "-sASYNCIFY_IMPORTS=[\"wasi_snapshot_preview1.fd_read\",\"page_yield\",\"page_take_key\"]"
  -sASYNCIFY_ONLY=@${web_dir}/suspending.txt
  -sMODULARIZE -sEXPORT_ES6 -sEXPORT_NAME=createProgram
  -sINVOKE_RUN=0 "-sEXPORTED_RUNTIME_METHODS=[\"ccall\"]"
  -sENVIRONMENT=worker -sFILESYSTEM=0
  -Wl,--wrap=scanf
  --js-library ${web_dir}/library.js)

set(xterm_dir ${CMAKE_CURRENT_SOURCE_DIR}/node_modules/@xterm/xterm)
set(icons ${PROJECT_SOURCE_DIR}/dist/icons) # the favicon, and the installed page's icons
if(NOT EXISTS ${xterm_dir}/lib/xterm.mjs)
  message(FATAL_ERROR "xterm.js is missing: run npm ci in ${CMAKE_CURRENT_SOURCE_DIR}")
endif()

# web_page(<target> <dir>): the module <target> (sources given by the caller) as
# populationsdynamik.js in <dir>, beside the page that runs it; <target>_site builds it
# all and writes the service worker for what was built.
function(web_page target dir)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_options(${target} PRIVATE ${web_link_options})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME populationsdynamik
    RUNTIME_OUTPUT_DIRECTORY ${dir}
    LINK_DEPENDS "${web_dir}/library.js;${web_dir}/suspending.txt")
  set(sources ${web_dir}/index.html ${web_dir}/page.css ${web_dir}/page.js ${web_dir}/line.js
    ${web_dir}/worker.js ${web_dir}/input.js ${web_dir}/orbit.js ${web_dir}/why.js ${web_dir}/round.js ${web_dir}/reduce.js
    ${web_dir}/register.js ${web_dir}/gallery.js
    ${web_dir}/manifest.webmanifest ${xterm_dir}/lib/xterm.mjs ${xterm_dir}/css/xterm.css)
  set(copies ${dir}/xterm-LICENSE ${dir}/icon.png ${dir}/icon-192.png ${dir}/icon-512.png)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME)
    list(APPEND copies ${dir}/${name})
  endforeach()
  add_custom_command(OUTPUT ${copies}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${sources} ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${xterm_dir}/LICENSE ${dir}/xterm-LICENSE
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${icons}/48x48.png ${dir}/icon.png
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${icons}/192x192.png ${dir}/icon-192.png
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${icons}/512x512.png ${dir}/icon-512.png
    DEPENDS ${sources} ${xterm_dir}/LICENSE ${icons}/48x48.png ${icons}/192x192.png ${icons}/512x512.png
    VERBATIM)
  add_custom_target(${target}_files DEPENDS ${copies})
  add_dependencies(${target} ${target}_files)
  add_custom_command(OUTPUT ${dir}/offline.js
    COMMAND ${CMAKE_COMMAND} -DDIR=${dir} -DTEMPLATE=${web_dir}/offline.js.in -P ${web_dir}/offline.cmake
    DEPENDS ${target} ${copies} ${web_dir}/offline.js.in ${web_dir}/offline.cmake
    VERBATIM)
  add_custom_target(${target}_site DEPENDS ${dir}/offline.js)
endfunction()

set(web_platform ${web_dir}/canvas.cpp ${web_dir}/console.cpp ${web_dir}/keys.cpp
  ${PROJECT_SOURCE_DIR}/platform/checked_scanf.cpp)
add_executable(populationsdynamik model/main.cpp ${web_platform})
target_link_libraries(populationsdynamik PRIVATE model orbit)
web_page(populationsdynamik ${WEB_OUTPUT_DIR})
