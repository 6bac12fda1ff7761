# The program on Windows: text and keys through the console, the drawing in a GDI window
# on a thread of its own, the x87's settings and its traps as Windows exceptions; with the
# hall's number entry, command line and start-up, and native/'s framebuffer and window
# thread. No SDL, zlib or terminal library is needed. Its files:
#   startup_entry.cpp  the C runtime's way into the hall's start-up, from a constructor
#   console.cpp        clrscr; standard output unbuffered, printf's text on the console as UTF-16; Ctrl-C
#   own_console.cpp   a console of the program's own (a double-click) kept open at the end until a key
#   keyboard.cpp       the console's key-down events for kbhit and getch (the rest in native/keyboard.cpp)
#   graphics.cpp       initgraph, closegraph: the window, or the classic screen shown nowhere without a desktop
#   window.cpp         the graphics screen in a window: a DIB stretched by GDI
#   thread_signals.cpp the window's thread started as any other
#   fpu.cpp            the run's floating-point settings; a trapped fault ends the run
#   resources.rc.in    the program's icon and version; icon.sh makes the icon of the PNGs
#   wine.sh            runs what is built under wine: ctest's emulator
set(windows_dir ${CMAKE_CURRENT_LIST_DIR})
enable_language(RC)

if(NOT arithmetic STREQUAL "x87")
  message(FATAL_ERROR "the Windows build has the x87's arithmetic")
endif()
set(window_built OFF)

# The icon of the program's PNG icons, and the resources that carry it and the version.
set(icon ${PROJECT_BINARY_DIR}/populationsdynamik.ico)
set(icon_images ${PROJECT_SOURCE_DIR}/dist/icons/256x256.png ${PROJECT_SOURCE_DIR}/dist/icons/48x48.png)
add_custom_command(OUTPUT ${icon}
  COMMAND ${windows_dir}/icon.sh ${icon} ${icon_images}
  DEPENDS ${windows_dir}/icon.sh ${icon_images}
  COMMENT "Making the program's icon")
configure_file(${windows_dir}/resources.rc.in ${PROJECT_BINARY_DIR}/resources.rc @ONLY)
set_source_files_properties(${PROJECT_BINARY_DIR}/resources.rc PROPERTIES OBJECT_DEPENDS ${icon})

# An object library, linked whole: the start-up is entered from a constructor, which nothing calls.
add_library(platform OBJECT
  ${PROJECT_SOURCE_DIR}/platform/startup.cpp
  ${windows_dir}/startup_entry.cpp
  ${PROJECT_SOURCE_DIR}/platform/command_line.cpp
  ${windows_dir}/console.cpp
  ${windows_dir}/own_console.cpp
  ${PROJECT_SOURCE_DIR}/platform/checked_scanf.cpp
  ${windows_dir}/fpu.cpp
  ${PROJECT_SOURCE_DIR}/platform/native/graphics.cpp
  ${PROJECT_SOURCE_DIR}/platform/native/screen_thread.cpp
  ${windows_dir}/graphics.cpp
  ${windows_dir}/window.cpp
  ${windows_dir}/thread_signals.cpp
  ${PROJECT_SOURCE_DIR}/platform/native/keyboard.cpp
  ${windows_dir}/keyboard.cpp
  ${PROJECT_BINARY_DIR}/resources.rc)
target_include_directories(platform PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(platform PUBLIC build_features extended gdi32)
# The program's scanf and printf calls reach the checked entry (checked_scanf.cpp) and
# the console (console.cpp), its _exit the wait of a console of its own (own_console.cpp).
target_link_options(platform INTERFACE -Wl,--wrap=__mingw_vfscanf -Wl,--wrap=__mingw_vfprintf -Wl,--wrap=_exit)

# Under wine a test binary starts slowly: its cases are listed as ctest runs it, not
# within the build's five seconds.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
