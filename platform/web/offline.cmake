# Writes the service worker of the page in DIR (offline.js) from TEMPLATE: the names of
# the page's files and, as its version, a digest of their names and contents, so that a
# build that changes any file gives a worker of its own, which replaces the last one's
# cache.   cmake -DDIR=<dir> -DTEMPLATE=<offline.js.in> -P offline.cmake
file(GLOB names RELATIVE ${DIR} ${DIR}/*)
list(REMOVE_ITEM names offline.js)
list(SORT names)
set(digests "")
set(files "")
foreach(name ${names})
  if(IS_DIRECTORY ${DIR}/${name})
    continue()
  endif()
  file(SHA256 ${DIR}/${name} digest)
  string(APPEND digests "${name} ${digest}\n")
  string(APPEND files "'${name}', ")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 version)
string(REGEX REPLACE ", $" "" files "${files}")
configure_file(${TEMPLATE} ${DIR}/offline.js @ONLY)
