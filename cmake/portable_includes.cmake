# The program's own rooms (model/, orbit/, extended/) and the platform hall's own files
# (platform/*.h, platform/*.cpp) are the same on every platform: they include no POSIX,
# Linux, X11, SDL, Windows or emscripten header, and nothing of a platform's folder.
# Run as a script at every build: cmake -DSOURCE_DIR=<dir> -DSTAMP=<file> -P <this file>.
set(not_portable
  "^(unistd|termios|signal|poll|fcntl|pthread|dlfcn|langinfo|iconv|fpu_control|windows|emscripten)\\.h$"
  "^(sys|X11|emscripten)/"
  "^SDL"
  "^platform/(linux|native|web|windows)/")

file(GLOB sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/model/* ${SOURCE_DIR}/orbit/* ${SOURCE_DIR}/extended/*
  ${SOURCE_DIR}/platform/*.h ${SOURCE_DIR}/platform/*.cpp)
set(found)
foreach(source ${sources})
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" header "${line}")
    foreach(pattern ${not_portable})
      if(header MATCHES "${pattern}")
        list(APPEND found "${source}: ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " found)
  message(FATAL_ERROR "Platform headers in the program's own rooms or the platform hall "
    "(docs/porting.md):\n  ${found}")
endif()
file(TOUCH ${STAMP})
