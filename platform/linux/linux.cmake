# The program on Linux: graphics in an SDL window or the terminal, keys from both, the
# terminal put back however a run ends, the x87's traps; with the hall's number entry,
# command line and start-up. Its files:
#   startup_entry.cpp      glibc's way into the hall's start-up, from .init_array
#   console.cpp            clrscr; standard output unbuffered
#   keyboard.cpp           the terminal's keys for kbhit and getch (the rest in native/keyboard.cpp)
#   graphics.cpp           initgraph, closegraph: the screens tried in turn (the rest in native/graphics.cpp)
#   run_end.h              how a run ends from anywhere: the terminal put back, a signal's death
#   signal_hold.h          the signals from outside, held while the terminal's state changes
#   signal_hold.cpp        the screen thread started without them
#   fpu/settings.cpp       the run's floating-point settings; a trapped fault ends the run
#   fpu/faults.h           a trap's kind from its code; the flags looked at where nothing traps
#   terminal/terminal.cpp  the terminal's modes and screen, with signals and job control: put back always
#   terminal/input.cpp     its keys, taken whole, type-ahead and the terminal's replies told apart (replies.cpp)
#   terminal/key_reader.cpp  what one key is in the terminal's bytes: sequences, UTF-8
#   terminal/internal.h    what its keys and its modes need of each other
#   terminal/device.cpp    which descriptors are the terminal, whose it is now, bounded writes
#   terminal/charset.cpp   the terminal's character set, from LC_CTYPE
#   terminal/line_end.cpp  a line the program's output left open on the terminal, ended at the exit
#   terminal/cell_screen.cpp  the graphics screen in the terminal's character cells
#   terminal/cells.cpp     the cell frames, cells.h: 2 x 4 pixels a braille cell, or 1 x 2 in ASCII
#   terminal/image_screen.cpp  the 640 x 480 screen in a terminal that shows images: asked, sized, framed
#   terminal/sixel.cpp, kitty.cpp, image.h  that screen's frames in sixel and the kitty protocol
#   terminal/image_scale.cpp, image_reduce.cpp  its size, and its pixels where it is drawn smaller
#   terminal/detect.cpp    what the terminal can show, from its answers to the queries
#   terminal/replies.cpp   the terminal's replies told from keys by their timing
#   window/sdl.cpp         the graphics screen in a desktop window (window/none.cpp without SDL2)
set(linux_dir ${CMAKE_CURRENT_LIST_DIR})

# The one answer to "is the window built": everything below asks this variable.
set(window_built OFF)
if(POPULATIONSDYNAMIK_WINDOW)
  find_package(SDL2 QUIET)
  if(SDL2_FOUND)
    set(window_built ON)
  else()
    message(STATUS "SDL2 not found: the terminal is the only graphics screen")
  endif()
endif()
if(window_built)
  set(window_source ${linux_dir}/window/sdl.cpp)
else()
  set(window_source ${linux_dir}/window/none.cpp)
endif()

if(window_built)
  target_compile_definitions(build_features INTERFACE POPULATIONSDYNAMIK_HAVE_WINDOW=1)
endif()

# Parts of the platform that their tests link on their own: the terminal's protocols
# without its device (the image encoders, the answers to the queries, the replies told
# from keys, what one key is), its cell frames, and the window's thread.
find_package(ZLIB REQUIRED)
add_library(terminal_protocols STATIC ${linux_dir}/terminal/detect.cpp ${linux_dir}/terminal/image_reduce.cpp
  ${linux_dir}/terminal/image_scale.cpp
  ${linux_dir}/terminal/key_reader.cpp
  ${linux_dir}/terminal/kitty.cpp ${linux_dir}/terminal/replies.cpp ${linux_dir}/terminal/sixel.cpp)
target_include_directories(terminal_protocols PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(terminal_protocols PUBLIC ZLIB::ZLIB)
add_library(terminal_cells STATIC ${linux_dir}/terminal/cells.cpp)
target_include_directories(terminal_cells PUBLIC ${PROJECT_SOURCE_DIR})
find_package(Threads REQUIRED)
add_library(screen_thread STATIC ${PROJECT_SOURCE_DIR}/platform/native/screen_thread.cpp ${linux_dir}/signal_hold.cpp)
target_include_directories(screen_thread PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(screen_thread PUBLIC Threads::Threads)

# An object library, linked whole: the start-up is entered from .init_array, which nothing calls.
add_library(platform OBJECT
  ${PROJECT_SOURCE_DIR}/platform/startup.cpp
  ${linux_dir}/startup_entry.cpp
  ${PROJECT_SOURCE_DIR}/platform/command_line.cpp
  ${linux_dir}/console.cpp
  ${PROJECT_SOURCE_DIR}/platform/checked_scanf.cpp
  ${linux_dir}/fpu/settings.cpp
  ${PROJECT_SOURCE_DIR}/platform/native/graphics.cpp
  ${linux_dir}/graphics.cpp
  ${PROJECT_SOURCE_DIR}/platform/native/keyboard.cpp
  ${linux_dir}/keyboard.cpp
  ${linux_dir}/terminal/cell_screen.cpp
  ${linux_dir}/terminal/charset.cpp
  ${linux_dir}/terminal/device.cpp
  ${linux_dir}/terminal/image_screen.cpp
  ${linux_dir}/terminal/input.cpp
  ${linux_dir}/terminal/line_end.cpp
  ${linux_dir}/terminal/terminal.cpp
  ${window_source})
target_include_directories(platform PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(platform PUBLIC build_features terminal_protocols terminal_cells extended)
# The program's scanf calls reach the checked entry in checked_scanf.cpp.
target_link_options(platform INTERFACE -Wl,--wrap=__isoc99_scanf)
if(window_built)
  target_link_libraries(platform PUBLIC screen_thread SDL2::SDL2 ${CMAKE_DL_LIBS})
endif()
