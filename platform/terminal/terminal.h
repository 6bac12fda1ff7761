#pragma once

#include <cstddef>

// The terminal the program runs on, and every change it makes to it. Whatever ends
// the run, the terminal's modes, cursor, line wrap and main screen come back.

// The keyboard: standard input when it is a terminal, else the controlling terminal; -1 without one.
int terminal_keyboard();
// Where the graphics screen is drawn: standard output when it is a terminal, else the keyboard's terminal.
int terminal_screen();

// The graphics terminal's size in character cells; false when there is none.
bool terminal_size(int &cols, int &rows);

// Non-canonical, no echo, Ctrl-C still a signal; switched without flushing type-ahead.
void terminal_raw();
void terminal_cooked();

// Alternate screen, cursor hidden, no line wrap.
void terminal_enter_graphics();
// Back to the main screen, blank, cursor top left and shown, modes restored.
void terminal_text_mode();

// Writes a whole frame; signals wait until it is out, so no escape sequence is cut.
void terminal_write(const char *data, size_t size);

// True once after the graphics screen was re-entered (resumed after Ctrl-Z): redraw it all.
bool terminal_take_redraw();

// Async-signal-safe: puts the terminal back before the process ends.
void terminal_restore_for_exit() noexcept;
