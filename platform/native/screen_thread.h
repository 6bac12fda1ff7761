#pragma once

#include <chrono>
#include <memory>

#include "platform/native/screen.h"

// Opens a screen on fb, which it sizes; nullptr where it can't.
using ScreenOpener = std::unique_ptr<Screen> (*)(Framebuffer &fb);

// The screen that open gives, run on a thread of its own: opened, shown, asked for its
// events and closed there, with traps masked and no signal from outside taken. Its
// present() is a copy of the frame, its pump() hands over the keys the thread has seen:
// the drawing never waits for a display server. Nor does anything else for longer than
// patience: a screen that takes longer to open is given up (nullptr, as where the screen
// can't start), one that takes longer to close is left to close on its thread whenever
// it can, and a thread that never gets there ends with the process. nullptr where the
// screen or the thread can't start.
std::unique_ptr<Screen> open_on_own_thread(ScreenOpener open, Framebuffer &fb, std::chrono::milliseconds patience);

// Ends the run; never returns.
using RunEnd = void (*)() noexcept;

// For a screen whose display is gone, on its thread: the program's thread ends the run
// with end() the next time it looks at the screen, and this thread waits for that. The
// terminal is the program's thread's alone.
[[noreturn]] void end_run_on_program_thread(RunEnd end);
