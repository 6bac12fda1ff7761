# Debian's hardening flags (stack protector, fortified functions, read-only relocations
# bound at start), taken from dpkg-buildflags as a Debian package is built with them.
# They go before the build type's and the project's own options, so that -O3 and
# -ffp-contract=off still decide optimisation and floating-point arithmetic.
option(POPULATIONSDYNAMIK_HARDEN "Build with the hardening flags of dpkg-buildflags" OFF)
if(NOT POPULATIONSDYNAMIK_HARDEN)
  return()
endif()

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(FATAL_ERROR "POPULATIONSDYNAMIK_HARDEN needs dpkg-buildflags (Debian's dpkg-dev)")
endif()
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE hardening_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE buildflags_failed)
  if(buildflags_failed)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
endforeach()
string(APPEND CMAKE_CXX_FLAGS " ${hardening_CPPFLAGS} ${hardening_CXXFLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${hardening_LDFLAGS}")
